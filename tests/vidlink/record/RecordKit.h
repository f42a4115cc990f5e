// Shared pieces of the record tests: record files built byte by byte, a
// parser of our own for the files the recorder writes (so that the writer
// is never checked by the reader it feeds), and a replay source whose
// conduits the test reads as the display thread would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ByteOrder.h"
#include "CAVSource_File.h"
#include "CBufferConduit.h"
#include "ClientContext.h"
#include "ClientFixture.h"
#include "FakeWindow.h"
#include "TestSupport.h"

namespace vimra::test {

inline std::string Le16(uint16_t v) {
  uint8_t b[2];
  PutLe16(b, v);
  return std::string(reinterpret_cast<char*>(b), 2);
}
inline std::string Le32(uint32_t v) {
  uint8_t b[4];
  PutLe32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}
inline std::string Le64(uint64_t v) {
  uint8_t b[8];
  PutLe64(b, v);
  return std::string(reinterpret_cast<char*>(b), 8);
}

inline const std::string kStartCode("\0\0\0\1", 4);

// The 28-byte stream header of a record.
inline std::string StreamHeaderBytes(uint8_t payloadType, uint8_t audioCodec, uint16_t width, uint16_t height,
                                     uint8_t banner, uint8_t frameRate) {
  std::string header(28, '\0');
  header[0] = static_cast<char>(payloadType);
  header[1] = static_cast<char>(audioCodec);
  header.replace(2, 2, Le16(width));
  header.replace(4, 2, Le16(height));
  header[6] = static_cast<char>(banner);
  header[27] = static_cast<char>(frameRate);
  return header;
}

inline uint32_t Descriptor(uint32_t kind, uint32_t type, size_t length) {
  return kind | (type << 2) | (static_cast<uint32_t>(length) << 12);
}

// A record file of the current format (or variant 0) put together by hand.
class RecordBuilder {
 public:
  // The maker tag and a stream header.
  static RecordBuilder Current(uint8_t payloadType = 96, uint8_t audioCodec = 2, uint16_t width = 704,
                               uint16_t height = 576, uint8_t frameRate = 25) {
    RecordBuilder b;
    b.bytes = "Lumivarenta" + StreamHeaderBytes(payloadType, audioCodec, width, height, 1, frameRate);
    return b;
  }
  static RecordBuilder Old(uint8_t frameRate = 25) {
    RecordBuilder b;
    b.old = true;
    b.bytes = "Lumivarenta video server record format";
    b.bytes += static_cast<char>(frameRate);
    return b;
  }

  // Appends a frame; key frames (video types 0 and 7) are remembered for
  // the index. Returns the frame header's offset.
  int64_t Video(uint32_t type, const std::string& payload, uint32_t tick) {
    const int64_t offset = static_cast<int64_t>(bytes.size());
    bytes += Le32(Descriptor(0, type, payload.size()));
    if (!old) bytes += Le32(0x02400280);
    bytes += Le32(tick);
    bytes += payload;
    if (type == 7 || type == 0) keys.push_back({offset, tick});
    return offset;
  }
  void Audio(uint32_t codec, const std::string& voiceFrame) {
    bytes += Le32(Descriptor(1, codec, voiceFrame.size()));
    if (!old) bytes += Le32(0);
    bytes += Le32(0);
    bytes += voiceFrame;
  }
  // The index of the key frames so far; `count` overrides N.
  void Index(int64_t count = -1) {
    bytes += "BEGININDEX";
    for (const auto& k : keys) {
      if (old) {
        bytes += Le32(static_cast<uint32_t>(k.offset)) + Le32(k.tick);
      } else {
        bytes += Le64(static_cast<uint64_t>(k.offset)) + Le32(k.tick) + Le32(0);
      }
    }
    bytes += Le32(static_cast<uint32_t>(count < 0 ? keys.size() : count));
    bytes += "ENDINDEX";
  }

  struct Key {
    int64_t offset;
    uint32_t tick;
  };
  std::string bytes;
  std::vector<Key> keys;
  bool old = false;
};

// A RIFF record: the three chunks before the index are a header list
// holding the frame count (48), the frame rate (132) and the mark (336), an
// empty chunk and the movie list; then the index.
class RiffBuilder {
 public:
  RiffBuilder(uint32_t frameRate, uint32_t frameCount) {
    std::string head(400, '\0');
    head.replace(0, 4, "RIFF");
    head.replace(8, 4, "AVI ");
    head.replace(12, 4, "LIST");
    head.replace(16, 4, Le32(400 - 20));
    head.replace(48, 4, Le32(frameCount));
    head.replace(132, 4, Le32(frameRate));
    head.replace(336, 11, "LumiVarenta");
    bytes_ = head + "JUNK" + Le32(0);
    movieStart_ = bytes_.size();
    bytes_ += "LIST" + Le32(0) + "movi";
  }
  void Chunk(const char* id, const std::string& data, uint32_t flags = 0) {
    entries_ += std::string(id, 4) + Le32(flags) + Le32(static_cast<uint32_t>(bytes_.size())) +
                Le32(static_cast<uint32_t>(data.size()));
    bytes_ += std::string(id, 4) + Le32(static_cast<uint32_t>(data.size())) + data;
  }
  std::string Finish() {
    std::string out = bytes_;
    out.replace(movieStart_ + 4, 4, Le32(static_cast<uint32_t>(out.size() - movieStart_ - 8)));
    out.replace(4, 4, Le32(static_cast<uint32_t>(out.size() + 8 + entries_.size() - 8)));
    return out + "idx1" + Le32(static_cast<uint32_t>(entries_.size())) + entries_;
  }

 private:
  std::string bytes_;
  std::string entries_;
  size_t movieStart_ = 0;
};

// A record file as the recorder must have written it, read by rules of
// the test's own.
struct ParsedRecord {
  struct Frame {
    int64_t offset = 0;
    uint32_t kind = 0, type = 0, second = 0, tick = 0;
    std::string payload;
  };
  bool ok = false;
  std::string streamHeader;  // the 28 bytes
  std::vector<Frame> frames;
  std::vector<std::pair<int64_t, uint32_t>> index;
};

inline ParsedRecord ParseRecord(const std::string& file) {
  ParsedRecord r;
  if (file.size() < 39 + 22 || file.compare(0, 11, "Lumivarenta") != 0) return r;
  if (file.compare(file.size() - 8, 8, "ENDINDEX") != 0) return r;
  auto at = [&](size_t p) { return reinterpret_cast<const uint8_t*>(file.data() + p); };
  const uint32_t n = GetLe32(at(file.size() - 12));
  const size_t indexStart = file.size() - 22 - static_cast<size_t>(n) * 16;
  if (file.compare(indexStart, 10, "BEGININDEX") != 0) return r;
  r.streamHeader = file.substr(11, 28);
  size_t pos = 39;
  while (pos + 12 <= indexStart) {
    ParsedRecord::Frame f;
    const uint32_t d = GetLe32(at(pos));
    f.offset = static_cast<int64_t>(pos);
    f.kind = d & 3;
    f.type = (d >> 2) & 0xF;
    f.second = GetLe32(at(pos + 4));
    f.tick = GetLe32(at(pos + 8));
    const size_t length = d >> 12;
    if (pos + 12 + length > indexStart) return r;
    f.payload = file.substr(pos + 12, length);
    r.frames.push_back(std::move(f));
    pos += 12 + length;
  }
  if (pos != indexStart) return r;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = indexStart + 10 + i * 16;
    r.index.emplace_back(static_cast<int64_t>(GetLe64(at(e))), GetLe32(at(e + 8)));
  }
  r.ok = true;
  return r;
}

// How often a replay client told that its file ended.
inline size_t CountEndOfFile(const NotifyLog& log) {
  size_t n = 0;
  for (const auto& e : log.Events())
    if (e.first == OVNET_EVT_REPLAY && e.second == 0) ++n;
  return n;
}

// A replay source on a file, its frames read by the test as the display
// thread would read them. The display and sound threads get empty conduits
// of their own.
class ReplayHarness {
 public:
  struct Frame {
    std::string bytes;
    uint32_t tag1 = 0;
  };

  explicit ReplayHarness(const std::string& path) {
    ctx.fileMode = 1;
    ctx.audioOn = 1;
    ctx.clientState = 0;
    ctx.self = &ctx;
    ctx.info.userValue = reinterpret_cast<uintptr_t>(&log);
    std::snprintf(ctx.replayFilePath, sizeof ctx.replayFilePath, "%s", path.c_str());
    video.Create(4 * 1024 * 1024, 0, 8192, 1);
    audio.Create(2048, 0, 8192, 0);
    idleVideo.Create(1024, 0, 8192, 1);
    idleAudio.Create(1024, 0, 8192, 0);
    ctx.videoConduitView = &idleVideo;
    ctx.audioConduitView = &idleAudio;
    source = std::make_unique<vidlink::CAVSource_File>(&ctx, &video, &audio);
  }
  ~ReplayHarness() { Stop(); }

  bool Start() { return source->Start() == 1 && source->StartThread() == 0; }
  void Stop() {
    if (!source) return;
    video.Wake();
    audio.Wake();
    source->Stop();
    source->Cleanup();
    source.reset();
  }

  // Takes frames until `count` came or `timeoutMs` passed.
  std::vector<Frame> Take(size_t count, int timeoutMs = 5000) {
    std::vector<Frame> out;
    std::vector<uint8_t> buffer(4 * 1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    while (out.size() < count && MsSince(start) < timeoutMs) {
      int32_t left = 0;
      vidlink::FrameRecord record;
      const int32_t n = video.ReadFrame(buffer.data(), static_cast<int32_t>(buffer.size()), &left, &record, 60);
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      out.push_back({std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(n)), record.tag1});
    }
    return out;
  }
  // Every audio byte of the file: the reader has delivered all of them
  // when it tells that the file ended.
  std::string AudioToTheEnd() {
    std::string out;
    if (!log.WaitForClass(OVNET_EVT_REPLAY, 1, 20000)) {
      ADD_FAILURE() << "the file did not end";
      return out;
    }
    char block[2];
    int32_t filled = 0;
    while (audio.Read(block, 2, &filled, 0) == 2) out.append(block, 2);
    return out;
  }
  size_t EndOfFileNotices() const { return CountEndOfFile(log); }

  NotifyLog log;
  vidlink::ClientContext ctx;
  vidlink::CBufferConduit video, audio, idleVideo, idleAudio;
  std::unique_ptr<vidlink::CAVSource_File> source;
};

// Replay clients carry no user value: their notifications are told apart
// by handle.
struct ReplayEvents {
  std::mutex mutex;
  OVNET_HANDLE handle = nullptr;
  NotifyLog* log = nullptr;
};
inline ReplayEvents& ReplayRegistry() {
  static ReplayEvents events;
  return events;
}
inline int ReplayNotification(OVNET_HANDLE h, int32_t cls, int32_t value, uintptr_t) {
  ReplayEvents& e = ReplayRegistry();
  std::lock_guard<std::mutex> lock(e.mutex);
  if (h == e.handle && e.log) e.log->Add(cls, value);
  return 0;
}

// A replay client on a file, drawing into a recording window.
struct ReplayClient {
  ReplayClient(const std::string& path, bool paused) : window(FakeWindow::Create(352, 288)) {
    OVNET_Startup(0, 0, &ReplayNotification, 0);
    std::lock_guard<std::mutex> lock(ReplayRegistry().mutex);
    handle = OVNET_OpenFile(path.c_str(), reinterpret_cast<OVNET_HWND>(window->Handle()), paused ? 1 : 0);
    ReplayRegistry().handle = handle;
    ReplayRegistry().log = &log;
  }
  ~ReplayClient() {
    OVNET_CloseFile(handle);
    std::lock_guard<std::mutex> lock(ReplayRegistry().mutex);
    ReplayRegistry().handle = nullptr;
    ReplayRegistry().log = nullptr;
  }
  size_t EndOfFileNotices() const { return CountEndOfFile(log); }
  // The presents once the display holds its picture (paused or stepping).
  // The display serves a snapshot request right after a picture or from
  // its pause and step waits, so once two requests in a row have been
  // served, a picture that was under way has been shown.
  int HeldPresents() {
    for (int i = 0; i < 2; ++i) {
      const std::string path = probes_.file("probe" + std::to_string(++probeCount_) + ".jpg");
      EXPECT_EQ(OVNET_ClientCapturePicture(handle, path.c_str()), 1);
      EXPECT_TRUE(WaitUntil([&] { return FileExists(path); })) << "no snapshot served";
    }
    return window->PresentCount();
  }

  NotifyLog log;
  std::shared_ptr<FakeWindow> window;
  OVNET_HANDLE handle = nullptr;

 private:
  TempDir probes_;
  int probeCount_ = 0;
};

}  // namespace vimra::test
