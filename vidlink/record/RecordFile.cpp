#include "RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ByteOrder.h"
#include "PayloadTypes.h"
#include "RecordFrame.h"

namespace vimra::vidlink {

namespace {
constexpr int32_t kFrameRateOffsetRiff = 132;
constexpr int32_t kFrameCountOffsetRiff = 48;
constexpr int64_t kRiffFirstList = 12;  // after "RIFF", its size and the form type

bool Matches(const RecordInput& in, int64_t offset, const char* text, int32_t length) {
  char got[64];
  return length <= static_cast<int32_t>(sizeof got) && in.ReadAt(offset, got, length) &&
         std::memcmp(got, text, static_cast<size_t>(length)) == 0;
}

bool ReadLe32(const RecordInput& in, int64_t offset, uint32_t* value) {
  uint8_t b[4];
  if (!in.ReadAt(offset, b, 4)) return false;
  *value = GetLe32(b);
  return true;
}

int32_t FrameRateSetting(uint32_t value) { return value >= 1 && value <= 30 ? static_cast<int32_t>(value) : 30; }

// The RIFF index: three chunks after the header are skipped by their size
// words, the fourth is the index. An index that does not fit the file ends
// where the file does.
void LocateRiffIndex(const RecordInput& in, RecordFileInfo* info) {
  int64_t pos = kRiffFirstList;
  for (int i = 0; i < 3; ++i) {
    uint32_t size = 0;
    if (!ReadLe32(in, pos + 4, &size)) return;
    pos += 8 + static_cast<int64_t>(size);
  }
  uint32_t size = 0;
  if (!ReadLe32(in, pos + 4, &size)) return;
  info->riffIndexStart = pos + 8;
  info->riffIndexEnd = std::min<int64_t>(info->riffIndexStart + size, in.Size());
}

// The index at the end of the file, when one is there and fits it. Entries
// that point outside the frames are left out.
void LoadIndex(const RecordInput& in, RecordFileInfo* info, int64_t entrySize, bool* emptyIndex) {
  const int64_t size = in.Size();
  if (size < kRecordFramesStart + kRecordIndexFrameSize ||
      !Matches(in, size - kRecordEndIndexSize, kRecordEndIndex, kRecordEndIndexSize))
    return;
  uint32_t count = 0;
  if (!ReadLe32(in, size - kRecordEndIndexSize - 4, &count)) return;
  if (count == 0) {
    *emptyIndex = true;
    return;
  }
  const int64_t indexBytes = static_cast<int64_t>(count) * entrySize + kRecordIndexFrameSize;
  if (indexBytes > size - kRecordFramesStart) return;  // a count the file cannot hold
  const int64_t begin = size - indexBytes;
  if (!Matches(in, begin, kRecordBeginIndex, kRecordBeginIndexSize)) return;

  const int64_t lastFrame = begin - info->frameHeaderSize;
  uint8_t chunk[4096];
  const int64_t perChunk = static_cast<int64_t>(sizeof chunk) / entrySize;
  int64_t pos = begin + kRecordBeginIndexSize;
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min(left, perChunk);
    if (!in.ReadAt(pos, chunk, n * entrySize)) return;
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* e = chunk + i * entrySize;
      RecordIndexEntry entry;
      if (entrySize == kRecordIndexEntrySize) {
        entry.offset = static_cast<int64_t>(GetLe64(e));
        entry.tick = GetLe32(e + 8);
      } else {
        entry.offset = GetLe32(e);
        entry.tick = GetLe32(e + 4);
      }
      if (entry.offset >= kRecordFramesStart && entry.offset <= lastFrame) info->index.push_back(entry);
    }
    pos += n * entrySize;
    left -= n;
  }
  info->indexFromFile = !info->index.empty();
}

// Walks the frames from the start; every key frame becomes an entry.
void ScanIndex(const RecordInput& in, RecordFileInfo* info) {
  info->index.clear();
  RecordFrameInfo frame;
  for (int64_t pos = kRecordFramesStart; ReadRecordFrameHeader(in, *info, pos, &frame);
       pos += info->frameHeaderSize + static_cast<int64_t>(frame.length)) {
    if (frame.kind != 0) continue;
    // JPEG frames are all key frames: the writer indexes each one, and so
    // does the scan, or a cut JPEG record would have no length at all.
    const bool key = frame.type == 7 || (frame.type == 0 && info->variant == RecordVariant::kJpeg);
    if (key) info->index.push_back(RecordIndexEntry{pos, frame.tick});
  }
}
}  // namespace

RecordInput::~RecordInput() { Close(); }

bool RecordInput::Open(const char* path) {
  Close();
  if (!path) return false;
  fd_ = open(path, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  size_ = st.st_size;
  return true;
}

void RecordInput::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool RecordInput::ReadAt(int64_t offset, void* buffer, int64_t length) const {
  if (fd_ < 0 || offset < 0 || length < 0) return false;
  auto* dst = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    const ssize_t n = pread(fd_, dst, static_cast<size_t>(length), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dst += n;
    offset += n;
    length -= n;
  }
  return true;
}

RecordOpenResult ReadRecordFileInfo(const RecordInput& in, RecordFileInfo* info) {
  *info = RecordFileInfo{};
  if (Matches(in, 0, "RIFF", 4) && Matches(in, kRiffMarkOffset, kRiffMark, 11)) {
    info->variant = RecordVariant::kRiff;
    uint32_t rate = 0, count = 0;
    ReadLe32(in, kFrameRateOffsetRiff, &rate);
    ReadLe32(in, kFrameCountOffsetRiff, &count);
    // A rate of 0 would divide by zero; it reads as the usual 30.
    info->frameRate = rate == 0 ? 30 : static_cast<int32_t>(rate);
    info->totalSeconds = static_cast<int32_t>(count / (rate == 0 ? 30u : rate));
    info->stream.payloadType = kPayloadH264;
    LocateRiffIndex(in, info);
    return RecordOpenResult::kOk;
  }

  int64_t entrySize = kRecordIndexEntrySize;
  if (Matches(in, 0, kOldRecordText, kOldRecordTextSize)) {
    info->variant = RecordVariant::kOld;
    info->frameHeaderSize = kOldFrameHeaderSize;
    entrySize = kOldIndexEntrySize;
    uint8_t rate = 0;
    in.ReadAt(kOldRecordTextSize, &rate, 1);
    info->frameRate = FrameRateSetting(rate);
  } else if (Matches(in, 0, kRecordMakerTag, kRecordMakerTagSize)) {
    uint8_t header[kRecordStreamHeaderSize];
    if (!in.ReadAt(kRecordMakerTagSize, header, sizeof header)) return RecordOpenResult::kNotRecord;
    info->stream = GetRecordStreamHeader(header);
    info->variant = info->stream.payloadType == kPayloadJpeg ? RecordVariant::kJpeg : RecordVariant::kCurrent;
    info->frameRate = FrameRateSetting(info->stream.frameRate);
  } else {
    return RecordOpenResult::kNotRecord;
  }

  bool emptyIndex = false;
  LoadIndex(in, info, entrySize, &emptyIndex);
  if (emptyIndex) return RecordOpenResult::kEmptyIndex;
  if (info->indexFromFile) {
    info->firstIndexTick = info->index.front().tick;
    info->totalSeconds = static_cast<int32_t>((info->index.back().tick - info->firstIndexTick) / 1000);
  } else {
    ScanIndex(in, info);
    if (info->index.size() >= 2) {
      info->firstIndexTick = info->index.front().tick;
      info->totalSeconds = static_cast<int32_t>((info->index.back().tick - info->firstIndexTick) / 1000);
    }
  }
  return RecordOpenResult::kOk;
}

bool ReadRecordFrameHeader(const RecordInput& in, const RecordFileInfo& info, int64_t offset, RecordFrameInfo* frame) {
  uint8_t h[kRecordFrameHeaderSize];
  if (!in.ReadAt(offset, h, info.frameHeaderSize)) return false;
  const uint32_t descriptor = GetLe32(h);
  frame->kind = descriptor & 0x3;
  frame->type = (descriptor >> 2) & 0xF;
  frame->length = descriptor >> 12;
  frame->tick = GetLe32(h + info.frameHeaderSize - 4);
  return true;
}

uint8_t GuessOldRecordPayloadType(const uint8_t* payload, int32_t length) {
  if (length >= 2 && payload[0] == 0xFF && payload[1] == 0xD8) return kPayloadJpeg;
  bool h264 = false;
  for (int32_t i = 0; i + 3 < length; ++i) {
    if (payload[i] != 0 || payload[i + 1] != 0 || payload[i + 2] != 1) continue;
    const uint8_t code = payload[i + 3];
    // Visual object sequence, group, object and plane start codes cannot
    // begin an H.264 NAL unit (their top bit is set).
    if (code == 0xB0 || code == 0xB3 || code == 0xB5 || code == 0xB6) return kPayloadMpeg4;
    const uint8_t nalType = code & 0x1F;
    if (code < 0x80 && (code < 0x20 || code > 0x2F) && (nalType == 1 || nalType == 5 || nalType == 7)) h264 = true;
  }
  return h264 ? kPayloadH264 : kPayloadMpeg4;
}

bool RiffIndexEntry::Is(const char* fourcc) const { return std::memcmp(id, fourcc, 4) == 0; }

bool ReadRiffIndexEntry(const RecordInput& in, int64_t position, RiffIndexEntry* entry) {
  uint8_t e[kRiffIndexEntrySize];
  if (!in.ReadAt(position, e, sizeof e)) return false;
  std::memcpy(entry->id, e, 4);
  entry->flags = GetLe32(e + 4);
  entry->dataOffset = static_cast<int64_t>(GetLe32(e + 8)) + 8;
  entry->length = GetLe32(e + 12);
  return true;
}

}  // namespace vimra::vidlink
