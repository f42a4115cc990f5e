// The video payload types a client plays, as the stream description, the
// push header and record files give them; each has its own decoder and its
// own depacketisation.
#pragma once

#include <cstdint>

namespace vimra::vidlink {

inline constexpr int32_t kPayloadJpeg = 26;
inline constexpr int32_t kPayloadH264 = 96;
inline constexpr int32_t kPayloadMpeg4 = 99;

}  // namespace vimra::vidlink
