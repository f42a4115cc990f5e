// Reading record files: which of the four variants a file is, its stream
// values, its key-frame index (from the end of the file, or found by a scan
// when the file was cut before it), and its frames one by one.
//
// Record files are outside input (the record player downloads them): every
// length and offset is checked against the file, the index's entry count
// against the file's size in 64 bits, and nothing a file says can make a
// reader allocate more than the file holds.
//
// Variants:
//   3  "Lumivarenta" at 0, payload type 26 (JPEG): 12-byte frame headers
//   2  "Lumivarenta" at 0, another payload type: 12-byte frame headers
//   0  "Lumivarenta video server record format" at 0, frame rate byte at 38:
//      8-byte frame headers (descriptor, tick), 8-byte index entries
//   1  "RIFF" at 0 and "LumiVarenta" at 336: frames through the RIFF index
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RecordFormat.h"

namespace vimra::vidlink {

// An open file read at 64-bit positions.
class RecordInput {
 public:
  RecordInput() = default;
  ~RecordInput();
  RecordInput(const RecordInput&) = delete;
  RecordInput& operator=(const RecordInput&) = delete;

  // Regular files only.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The size when it was opened; offsets are checked against it.
  int64_t Size() const { return size_; }
  // Exactly `length` bytes at `offset`, or false.
  bool ReadAt(int64_t offset, void* buffer, int64_t length) const;

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

enum class RecordVariant : int32_t { kOld = 0, kRiff = 1, kCurrent = 2, kJpeg = 3 };

// A frame header of variants 0, 2 and 3.
struct RecordFrameInfo {
  uint32_t kind = 0;    // 0 video, 1 audio (2 and 3 are skipped)
  uint32_t type = 0;    // video: frame type (0 and 7 are key frames); audio: codec
  uint32_t length = 0;  // payload bytes after the header
  uint32_t tick = 0;    // video: the millisecond tick
};

struct RecordFileInfo {
  RecordVariant variant = RecordVariant::kCurrent;
  RecordStreamValues stream;     // variants 2 and 3; variant 0 only has a frame rate
  int32_t frameRate = 30;        // the frame rate setting for playback
  int32_t frameHeaderSize = 12;  // 8 in variant 0
  std::vector<RecordIndexEntry> index;
  bool indexFromFile = false;  // false: found by the scan
  uint32_t firstIndexTick = 0;
  int32_t totalSeconds = 0;

  // RIFF: where the 16-byte index entries lie.
  int64_t riffIndexStart = 0;
  int64_t riffIndexEnd = 0;
};

enum class RecordOpenResult { kOk, kNotRecord, kEmptyIndex };

// Identifies the file and loads or builds its index.
RecordOpenResult ReadRecordFileInfo(const RecordInput& in, RecordFileInfo* info);

// The frame header at `offset` (variants 0, 2, 3); false when it cannot be
// read whole.
bool ReadRecordFrameHeader(const RecordInput& in, const RecordFileInfo& info, int64_t offset, RecordFrameInfo* frame);

// The payload type to decode a variant 0 file with, from its first video
// frame: those files do not say.
uint8_t GuessOldRecordPayloadType(const uint8_t* payload, int32_t length);

// RIFF index entries: 16 bytes each, id, a word not used, the data's
// offset (the data lies 8 bytes after it) and length.
inline constexpr int32_t kRiffIndexEntrySize = 16;
inline constexpr int32_t kRiffIndexBytesPerSecond = 1200;
struct RiffIndexEntry {
  char id[4] = {};
  uint32_t flags = 0;
  int64_t dataOffset = 0;  // offset + 8
  uint32_t length = 0;
  bool Is(const char* fourcc) const;
};
bool ReadRiffIndexEntry(const RecordInput& in, int64_t position, RiffIndexEntry* entry);

}  // namespace vimra::vidlink
