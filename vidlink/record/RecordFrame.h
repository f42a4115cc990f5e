// The 12-byte header in front of every frame of a record file, as the
// receivers write it: a descriptor word (bits 0-1 kind, 2-5 type, 12-31
// payload length), then for video the picture width and height (16 bits
// each) and the millisecond tick, for audio a zero word and a time value of
// the writer. All little-endian.
#pragma once

#include <cstdint>

#include "ByteOrder.h"

namespace vimra::vidlink {

inline constexpr int32_t kRecordFrameHeaderSize = 12;
// The largest payload the 20-bit length field can name.
inline constexpr uint32_t kRecordFrameMaxLength = 0xFFFFF;

enum RecordFrameKind : uint32_t { kRecordVideo = 0, kRecordAudio = 1 };

// False, and nothing written, when the length does not fit its field: such
// a frame cannot be recorded without corrupting the file.
inline bool PutRecordFrameHeader(uint8_t* p, uint32_t kind, uint32_t type, uint32_t length, uint32_t second,
                                 uint32_t third) {
  if (length > kRecordFrameMaxLength) return false;
  PutLe32(p, (kind & 0x3) | ((type & 0xF) << 2) | (length << 12));
  PutLe32(p + 4, second);
  PutLe32(p + 8, third);
  return true;
}

// The second word of a video frame header.
inline uint32_t RecordPictureSize(int32_t width, int32_t height) {
  return (static_cast<uint32_t>(width) & 0xFFFF) | ((static_cast<uint32_t>(height) & 0xFFFF) << 16);
}

}  // namespace vimra::vidlink
