// The record file, byte for byte (all numbers little-endian):
//
//   0    11 bytes   maker tag "Lumivarenta"
//   11   28 bytes   stream header (RecordStreamValues)
//   39   frames     each a 12-byte frame header (RecordFrame.h) and its payload
//   then "BEGININDEX", N 16-byte index entries (one per key frame, in the
//        order written), N as 32 bits, "ENDINDEX"; the file ends there.
//
// Older files the player still reads: the "Lumivarenta video server record
// format" text at 0 with 8-byte frame headers and 8-byte index entries, and a
// RIFF file marked "LumiVarenta" at 336 (RecordFile.h).
#pragma once

#include <cstdint>

namespace vimra::vidlink {

inline constexpr char kRecordMakerTag[] = "Lumivarenta";
inline constexpr int32_t kRecordMakerTagSize = 11;
inline constexpr int32_t kRecordStreamHeaderSize = 28;
inline constexpr int64_t kRecordFramesStart = kRecordMakerTagSize + kRecordStreamHeaderSize;  // 39
inline constexpr char kRecordBeginIndex[] = "BEGININDEX";
inline constexpr int32_t kRecordBeginIndexSize = 10;
inline constexpr char kRecordEndIndex[] = "ENDINDEX";
inline constexpr int32_t kRecordEndIndexSize = 8;
inline constexpr int32_t kRecordIndexEntrySize = 16;
// "BEGININDEX", the count and "ENDINDEX" around the entries.
inline constexpr int32_t kRecordIndexFrameSize = kRecordBeginIndexSize + 4 + kRecordEndIndexSize;

// The older formats.
inline constexpr char kOldRecordText[] = "Lumivarenta video server record format";
inline constexpr int32_t kOldRecordTextSize = 38;
inline constexpr int32_t kOldFrameHeaderSize = 8;
inline constexpr int32_t kOldIndexEntrySize = 8;
inline constexpr char kRiffMark[] = "LumiVarenta";
inline constexpr int64_t kRiffMarkOffset = 336;

// The values of the 28-byte stream header.
struct RecordStreamValues {
  uint8_t payloadType = 0;  // 26 JPEG, 96 H.264, 99 MPEG-4
  uint8_t audioCodec = 0;   // 0 when none is set
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t banner = 0;      // 1: the device sent the versioned server banner
  uint8_t frameRate = 30;  // 1..30
};

void PutRecordStreamHeader(uint8_t* p, const RecordStreamValues& values);
RecordStreamValues GetRecordStreamHeader(const uint8_t* p);

// The header's frame rate byte for a client's frame rate setting: its low
// byte, 30 when that is 0 or above 30.
uint8_t RecordFrameRateByte(int32_t setting);

// A key frame: where its frame header lies in the file and its tick.
struct RecordIndexEntry {
  int64_t offset = 0;
  uint32_t tick = 0;
  bool operator==(const RecordIndexEntry&) const = default;
};

// 16 bytes: the offset (signed 64 bits), the tick, a zero word.
void PutRecordIndexEntry(uint8_t* p, const RecordIndexEntry& entry);

}  // namespace vimra::vidlink
