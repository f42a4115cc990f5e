// The video payload types a client plays, as the stream description, the
// push header and record files give them; each has its own decoder and its
// own depacketisation. Also the bounds of what a stream may announce.
#pragma once

#include <cstdint>

namespace vimra::vidlink {

inline constexpr int32_t kPayloadJpeg = 26;
inline constexpr int32_t kPayloadH264 = 96;
inline constexpr int32_t kPayloadMpeg4 = 99;

// Picture sides a stream may have (server banner, push header, MPEG-4
// volume header, record file): a larger announcement is refused rather
// than given the memory it asks for.
inline constexpr int64_t kMinPictureSide = 16;
inline constexpr int64_t kMaxPictureSide = 4096;
inline constexpr bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width >= kMinPictureSide && width <= kMaxPictureSide && height >= kMinPictureSide && height <= kMaxPictureSide;
}

// The largest frame rate setting a stream may announce.
inline constexpr int64_t kMaxFrameRateSetting = 1000;

}  // namespace vimra::vidlink
