// Record files read back: the four variants, their index or the scan that
// replaces it, malformed files, and the replay source's frames, audio,
// seeks and end of file as the display and sound threads would take them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CRecorder.h"
#include "RecordFile.h"
#include "RecordKit.h"
#include "TestSupport.h"
#include "VoiceEngine.h"

using namespace vimra::test;
using vimra::vidlink::ReadRecordFileInfo;
using vimra::vidlink::RecordFileInfo;
using vimra::vidlink::RecordInput;
using vimra::vidlink::RecordOpenResult;
using vimra::vidlink::RecordVariant;

namespace {

// An H.264-like frame: the start code, a NAL header, a body.
std::string Nal(uint8_t header, int n) { return kStartCode + static_cast<char>(header) + "frame " + std::to_string(n); }

// A G.711 voice frame of `samples` samples.
std::string Voice(int samples, uint8_t fill = 0x55) {
  // 4 header bytes followed by one byte per sample. The header is given half the sample count, so
  // Voice(160) is 164 bytes.
  std::string f(4 + static_cast<size_t>(samples), static_cast<char>(fill));
  vimra::PutVoiceFrameHeader(reinterpret_cast<uint8_t*>(f.data()), samples / 2);
  return f;
}

// Ten seconds of a 25 fps stream with a key frame every second, starting
// at `firstTick`, and a voice frame after each picture.
RecordBuilder TenSeconds(uint32_t firstTick, std::vector<std::string>* frames = nullptr) {
  // Builds 250 pictures 40 ms apart. Every 25th picture is a key frame (type 7, NAL header 0x65),
  // which gives 10 key frames at firstTick + 0, 1000 and so on up to 9000. These are the entries
  // that Index() writes.
  RecordBuilder b = RecordBuilder::Current();
  for (int i = 0; i < 250; ++i) {
    const std::string f = Nal(i % 25 == 0 ? 0x65 : 0x41, i);
    b.Video(i % 25 == 0 ? 7 : 1, f, firstTick + static_cast<uint32_t>(i) * 40);
    b.Audio(2, Voice(160));
    if (frames) frames->push_back(f);
  }
  return b;
}

struct Opened {
  RecordOpenResult result;
  RecordFileInfo info;
};

Opened Open(const std::string& path) {
  RecordInput in;
  // A file that cannot be opened reports as kNotRecord. info is filled only when the open
  // succeeds.
  Opened o{RecordOpenResult::kNotRecord, {}};
  if (in.Open(path.c_str())) o.result = ReadRecordFileInfo(in, &o.info);
  return o;
}

}  // namespace

TEST(Replay, FilesOpenWithTheirLengthFromTheIndexOrAScan) {
  TempDir dir;
  RecordBuilder indexed = TenSeconds(5000);
  const std::string cutBeforeIndex = indexed.bytes;
  // Inside the header of the sixth key frame: five are found.
  const std::string cutInsideAFrame = cutBeforeIndex.substr(0, static_cast<size_t>(indexed.keys[5].offset) + 5);
  indexed.Index();
  RecordBuilder hugeCount = TenSeconds(5000);
  // An entry count of 0xFFFFFFFF cannot fit in the file, so the index is ignored and a scan finds
  // all 10 keys.
  hugeCount.Index(0xFFFFFFFF);
  RecordBuilder emptyIndex = TenSeconds(5000);
  emptyIndex.keys.clear();
  // An index written with no entries opens as kEmptyIndex rather than falling back to a scan.
  emptyIndex.Index();
  RecordBuilder outside = TenSeconds(5000);
  outside.keys.front().offset = 5;  // inside the file header
  // Both out-of-range entries are dropped. The other 8 are kept and still count as read from the
  // file.
  outside.keys.back().offset = 1LL << 40;
  outside.Index();
  // In a JPEG file every frame becomes an entry (40 here), and a frame rate of 0 reads as 30.
  RecordBuilder jpeg = RecordBuilder::Current(26, 0, 352, 288, 0);
  for (int i = 0; i < 40; ++i) jpeg.Video(0, "\xff\xd8jpeg" + std::to_string(i), 100000 + i * 100);
  // In the older format, key frames at 7000, 9000 and 11000 give 3 entries and 4 seconds, whether
  // or not the file has an index.
  RecordBuilder old = RecordBuilder::Old(12);
  for (int i = 0; i < 75; ++i) old.Video(i % 25 == 0 ? 7 : 1, Nal(i % 25 == 0 ? 0x67 : 0x41, i), 7000 + i * 80);
  RecordBuilder oldIndexed = old;
  oldIndexed.Index();
  // A rate of 0 reads as 30. The total of 10 equals the second argument, 300, divided by that
  // rate, just as RiffBuilder(25, 75) below gives 3.
  RiffBuilder riff(0, 300);
  riff.Chunk("00dc", Nal(0x67, 0));

  // totalSeconds is the span between the first and last index entries, in whole seconds. Keys at
  // 5000 to 14000 give 9. Dropping the first and last entries leaves 6000 to 13000, which gives 7.
  // JPEG frames at 100000 to 103900 give 3.
  const struct {
    const char* name;
    std::string bytes;
    RecordOpenResult result;
    RecordVariant variant;
    int32_t total;
    uint32_t firstTick;
    size_t entries;
    int32_t frameRate;
    bool fromFile;
  } cases[] = {
      {"indexed", indexed.bytes, RecordOpenResult::kOk, RecordVariant::kCurrent, 9, 5000, 10, 25, true},
      {"cut before its index", cutBeforeIndex, RecordOpenResult::kOk, RecordVariant::kCurrent, 9, 5000, 10, 25, false},
      {"cut inside a frame", cutInsideAFrame, RecordOpenResult::kOk, RecordVariant::kCurrent, 4, 5000, 5, 25, false},
      {"entry count larger than the file", hugeCount.bytes, RecordOpenResult::kOk, RecordVariant::kCurrent, 9, 5000, 10,
       25, false},
      {"empty index", emptyIndex.bytes, RecordOpenResult::kEmptyIndex, RecordVariant::kCurrent, 0, 0, 0, 25, false},
      {"entries outside the frames", outside.bytes, RecordOpenResult::kOk, RecordVariant::kCurrent, 7, 6000, 8, 25,
       true},
      {"JPEG cut before its index", jpeg.bytes, RecordOpenResult::kOk, RecordVariant::kJpeg, 3, 100000, 40, 30, false},
      {"older format", oldIndexed.bytes, RecordOpenResult::kOk, RecordVariant::kOld, 4, 7000, 3, 12, true},
      {"older format cut", old.bytes, RecordOpenResult::kOk, RecordVariant::kOld, 4, 7000, 3, 12, false},
      {"RIFF with frame rate 0", riff.Finish(), RecordOpenResult::kOk, RecordVariant::kRiff, 10, 0, 0, 30, false},
      {"not a record", "Lumivaren", RecordOpenResult::kNotRecord, RecordVariant::kCurrent, 0, 0, 0, 30, false},
      {"empty", "", RecordOpenResult::kNotRecord, RecordVariant::kCurrent, 0, 0, 0, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("rec.dat");
    WriteFile(path, c.bytes);
    const Opened o = Open(path);
    ASSERT_EQ(o.result, c.result);
    // For any result other than kOk, the rest of info is not checked.
    if (c.result != RecordOpenResult::kOk) continue;
    EXPECT_EQ(o.info.variant, c.variant);
    EXPECT_EQ(o.info.totalSeconds, c.total);
    EXPECT_EQ(o.info.firstIndexTick, c.firstTick);
    EXPECT_EQ(o.info.index.size(), c.entries);
    EXPECT_EQ(o.info.frameRate, c.frameRate);
    EXPECT_EQ(o.info.indexFromFile, c.fromFile);
  }
}

TEST(Replay, FramesComeBackInOrderAndTheEndIsToldOnce) {
  StartLibrary();
  TempDir dir;
  std::vector<std::string> frames;
  // frames collects the 250 picture payloads in order.
  RecordBuilder b = TenSeconds(1000, &frames);
  b.Index();
  const std::string path = dir.file("rec.dat");
  WriteFile(path, b.bytes);

  ReplayHarness r(path);
  r.ctx.noSoundDevice = 1;  // no audio to keep the reader waiting
  ASSERT_TRUE(r.Start());
  EXPECT_EQ(r.ctx.videoPayloadType.load(), 96);
  EXPECT_EQ(r.ctx.audioCodec.load(), 2);
  EXPECT_EQ(r.ctx.width.load(), 704);
  EXPECT_EQ(r.ctx.frameRateSetting.load(), 25);
  EXPECT_EQ(r.ctx.totalSeconds.load(), 9);
  const auto got = r.Take(frames.size(), 10000);
  EXPECT_EQ(r.ctx.pacing.rate.load(), 25);  // the display paces at the file's rate
  ASSERT_EQ(got.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(got[i].bytes, frames[i]) << "frame " << i;
    // A frame is closed when the next one starts; the last at the end.
    const size_t tickOf = std::min(i + 1, frames.size() - 1);
    // Tags follow the next frame's tick. Frame 0 is tagged 1040, the tick of frame 1. Frame 249
    // has no next frame, so it keeps its own tick, 10960.
    EXPECT_EQ(got[i].tag1, 1000 + tickOf * 40) << "frame " << i;
  }
  // The end comes as a notice of class OVNET_EVT_REPLAY. Waiting 300 ms for a second notice checks
  // that it is not repeated.
  ASSERT_TRUE(r.log.WaitForClass(OVNET_EVT_REPLAY, 1, 20000));
  EXPECT_FALSE(r.log.WaitForClass(OVNET_EVT_REPLAY, 2, 300));  // told once
  EXPECT_EQ(r.EndOfFileNotices(), 1u);
  // Nothing is left to take after the end.
  EXPECT_TRUE(r.Take(1, 100).empty());
}

TEST(Replay, WholeFramesOfJpegAndOlderFiles) {
  StartLibrary();
  TempDir dir;
  // JPEG frames come out whole and are tagged with their own ticks, not the next frame's.
  RecordBuilder jpeg = RecordBuilder::Current(26, 1, 352, 288, 10);
  std::vector<std::string> jpegFrames;
  for (int i = 0; i < 12; ++i) {
    jpegFrames.push_back("\xff\xd8 picture " + std::to_string(i));
    jpeg.Video(0, jpegFrames.back(), 500 + i * 100);
  }
  jpeg.Index();
  // An older file, MPEG-4, frames in pieces: a frame starts at a start code.
  RecordBuilder old = RecordBuilder::Old(15);
  const std::string vol = std::string("\0\0\1\xb0\1\0\0\1\xb5", 9);
  old.Video(7, vol + "a", 9000);
  old.Video(1, "b", 9010);
  old.Video(1, std::string("\0\0\1\xb6", 4) + "c", 9040);
  old.Video(1, std::string("\0\0\1\xb6", 4) + "d", 9080);
  // Pieces without a start code ("b" and "e") join the frame before them, so five pieces make
  // three frames. Each frame is tagged with the tick of the piece that starts the next frame, and
  // the last with its own last piece: 9040, 9080 and 9090.
  old.Video(1, "e", 9090);
  const struct {
    const char* name;
    std::string bytes;
    uint8_t payloadType;
    std::vector<std::string> frames;
    std::vector<uint32_t> tags;
  } cases[] = {
      {"JPEG", jpeg.bytes, 26, jpegFrames, {500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400, 1500, 1600}},
      {"older MPEG-4",
       old.bytes,
       99,
       {vol + "ab", std::string("\0\0\1\xb6", 4) + "c", std::string("\0\0\1\xb6", 4) + "de"},
       {9040, 9080, 9090}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("rec.dat");
    WriteFile(path, c.bytes);
    ReplayHarness r(path);
    ASSERT_TRUE(r.Start());
    EXPECT_EQ(r.ctx.videoPayloadType.load(), c.payloadType);
    const auto got = r.Take(c.frames.size());
    ASSERT_EQ(got.size(), c.frames.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bytes, c.frames[i]) << "frame " << i;
      EXPECT_EQ(got[i].tag1, c.tags[i]) << "frame " << i;
    }
    EXPECT_TRUE(r.log.WaitForClass(OVNET_EVT_REPLAY, 1, 20000));
  }
}

TEST(Replay, ReaderStaysAFewFramesAhead) {
  StartLibrary();
  TempDir dir;
  RecordBuilder jpeg = RecordBuilder::Current(26, 0, 352, 288, 25);
  for (int i = 0; i < 20; ++i) jpeg.Video(0, "\xff\xd8" + std::to_string(i), 100 + i * 40);
  const std::string path = dir.file("jpeg.dat");
  WriteFile(path, jpeg.bytes);
  WriteFile(dir.file("h264.dat"), TenSeconds(0).bytes);
  const struct {
    std::string path;
    int32_t ahead;
  } cases[] = {{path, 4}, {dir.file("h264.dat"), 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ReplayHarness r(c.path);
    r.ctx.noSoundDevice = 1;
    ASSERT_TRUE(r.Start());
    ASSERT_TRUE(WaitUntil([&] { return r.video.GetFrameCount() >= c.ahead; }));
    // And no further while nobody reads.
    EXPECT_FALSE(WaitUntil([&] { return r.video.GetFrameCount() > c.ahead; }, std::chrono::milliseconds(300)));
    EXPECT_EQ(r.video.GetFrameCount(), c.ahead);
  }
}

TEST(Replay, SeekGoesToTheFirstKeyFrameAfterTheTarget) {
  StartLibrary();
  TempDir dir;
  // 0xFFFFF000 is 4096 ms before the 32-bit tick wraps. Key frames up to second 4 (frame 100) come
  // before the wrap, and those from second 5 (frame 125) come after it.
  RecordBuilder b = TenSeconds(0xFFFFF000);  // the tick wraps after 4 s
  b.Index();
  const std::string path = dir.file("rec.dat");
  WriteFile(path, b.bytes);
  ReplayHarness r(path);
  r.ctx.noSoundDevice = 1;
  ASSERT_TRUE(r.Start());
  OVNET_HANDLE h = &r.ctx;
  // The total is 9, the span from the first key at second 0 to the last at second 9.
  ASSERT_EQ(OVNET_ReplayTotalTime(h), 9);
  ASSERT_EQ(r.Take(3).size(), 3u);

  // A target of s lands on the key frame at second s + 1, which is frame 25 * (s + 1): 0 gives 25,
  // 3 gives 100 and 4 gives 125. -5 is clamped to 0. 100 is clamped to the total of 9, and since
  // no key frame follows second 9 the reader stays where it is.
  const struct {
    int32_t second;
    int32_t current;
    int firstFrame;  // -1: the reader does not move
  } cases[] = {
      {0, 0, 25},                 // the key frame after the first: second 1
      {3, 3, 100},  {4, 4, 125},  // across the wrap of the tick
      {100, 9, -1},               // beyond the total: the total, and no key frame after it
      {-5, 0, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    r.Take(1);  // the reader is waiting on a full conduit, or at the end
    ASSERT_EQ(OVNET_ReplaySeek(h, c.second), 1);
    // CurTime reports the clamped target straight away.
    EXPECT_EQ(OVNET_ReplayCurTime(h), c.current);
    // Waits until the reader has taken the request.
    ASSERT_TRUE(WaitUntil([&] { return r.ctx.seekRequest.load() == 0; }));
    if (c.firstFrame < 0) continue;
    const auto got = r.Take(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, Nal(0x65, c.firstFrame));
    EXPECT_EQ(got[1].bytes, Nal(0x41, c.firstFrame + 1));
  }
  // After the end a seek plays again.
  ASSERT_TRUE(WaitUntil([&] {
    r.Take(1000, 50);
    return r.EndOfFileNotices() >= 1;
  }));
  // The last frame went into the conduit before the end was told.
  r.Take(1000, 50);
  ASSERT_EQ(r.video.GetFrameCount(), 0);
  // With nothing queued and the end already told, a seek to second 8 plays again from frame 225,
  // the key frame at second 9.
  ASSERT_EQ(OVNET_ReplaySeek(h, 8), 1);
  const auto got = r.Take(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, Nal(0x65, 225));
}

TEST(Replay, AudioOnlyAtNormalSpeedWithSoundOn) {
  StartLibrary();
  TempDir dir;
  // Sound comes only at normal speed (0), with audioOn set and a sound device present. Each valid
  // 160-sample voice frame gives 320 bytes of 16-bit PCM, so the two valid frames give 640.
  RecordBuilder b = RecordBuilder::Current(96, 2);
  b.Video(7, Nal(0x65, 0), 100);
  b.Audio(2, Voice(160, 0xFF));
  b.Audio(2, Voice(1024, 0xFF));  // longer than a voice frame may be: skipped
  // A 3000-byte block of 'x' gives no sound either.
  b.Audio(2, std::string(3000, 'x'));
  b.Audio(2, Voice(160, 0xFF));
  b.Index();
  const std::string path = dir.file("rec.dat");
  WriteFile(path, b.bytes);
  const struct {
    const char* name;
    int32_t speed;
    int32_t audioOn;
    int32_t noSoundDevice;
    size_t bytes;
  } cases[] = {
      {"normal speed", 0, 1, 0, 2 * 320}, {"fast", 1, 1, 0, 0}, {"slow", -2, 1, 0, 0}, {"sound off", 0, 0, 0, 0},
      {"no sound device", 0, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayHarness r(path);
    r.ctx.replaySpeed = c.speed;
    r.ctx.audioOn = c.audioOn;
    r.ctx.noSoundDevice = c.noSoundDevice;
    ASSERT_TRUE(r.Start());
    const std::string pcm = r.AudioToTheEnd();
    ASSERT_EQ(pcm.size(), c.bytes);
    // mu-law 0xFF is silence.
    EXPECT_EQ(pcm, std::string(c.bytes, '\0'));
  }
}

TEST(Replay, RiffFramesAndSoundThroughItsIndex) {
  StartLibrary();
  TempDir dir;
  RiffBuilder riff(25, 75);
  // The 0x10 flag in the RIFF index marks the first picture as a key frame. Only that picture
  // carries it, which is why the seek at the end returns to it.
  riff.Chunk("00dc", Nal(0x67, 0), 0x10);
  riff.Chunk("01wb", "pcm-bytes!");
  riff.Chunk("JUNK", "skipped");
  riff.Chunk("00dc", Nal(0x41, 1));
  riff.Chunk("01wb", std::string(4096, 'p'));  // more than the sound conduit holds
  riff.Chunk("00dc", Nal(0x41, 2));
  const std::string path = dir.file("rec.avi");
  WriteFile(path, riff.Finish());
  ReplayHarness r(path);
  ASSERT_TRUE(r.Start());
  EXPECT_EQ(r.ctx.videoPayloadType.load(), 96);
  // 75 frames at 25 fps make 3 seconds.
  EXPECT_EQ(r.ctx.totalSeconds.load(), 3);
  const auto got = r.Take(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].bytes, Nal(0x67, 0));
  EXPECT_EQ(got[1].bytes, Nal(0x41, 1));
  EXPECT_EQ(got[2].bytes, Nal(0x41, 2));
  // The oversized sound chunk is dropped whole, so only the first chunk's bytes come out.
  EXPECT_EQ(r.AudioToTheEnd(), "pcm-bytes!");
  EXPECT_FALSE(r.log.WaitForClass(OVNET_EVT_REPLAY, 2, 300));  // told once
  EXPECT_EQ(r.EndOfFileNotices(), 1u);

  // A seek starts again from the key frame at or before its place.
  ASSERT_EQ(OVNET_ReplaySeek(&r.ctx, 0), 1);
  const auto again = r.Take(1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].bytes, Nal(0x67, 0));
}

TEST(Replay, MalformedFilesEndCleanly) {
  StartLibrary();
  TempDir dir;
  RecordBuilder b = TenSeconds(0);
  std::string bytes = b.bytes;
  // A frame whose length runs past the end of the file.
  RecordBuilder longFrame = RecordBuilder::Current();
  longFrame.Video(7, Nal(0x65, 0), 0);
  // After a valid key frame, this descriptor gives a length of 0xFFFFF, which runs past the few
  // bytes that follow. Only the key frame comes out.
  longFrame.bytes += Le32(Descriptor(0, 1, 0xFFFFF)) + Le32(0) + Le32(40) + "short";
  RiffBuilder riffOutside(25, 10);
  riffOutside.Chunk("00dc", Nal(0x67, 0));
  std::string riffBytes = riffOutside.Finish();
  // Overwrites the 4 bytes starting 8 from the end of the RIFF file with an offset far beyond the
  // file.
  riffBytes.replace(riffBytes.size() - 8, 4, Le32(0x7FFFFFF0));  // data offset far outside
  const struct {
    const char* name;
    std::string bytes;
    size_t frames;
  } cases[] = {
      {"length past the end", longFrame.bytes, 1},
      {"kinds 2 and 3",
       RecordBuilder::Current().bytes + Le32(Descriptor(2, 0, 4)) + Le32(0) + Le32(0) + "abcd" +
           Le32(Descriptor(3, 0, 0)) + Le32(0) + Le32(0),
       0},
      {"RIFF data outside the file", riffBytes, 0},
      {"garbage after the tag", "Lumivarenta" + std::string(28, '\xff') + std::string(64, '\xff'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("bad.dat");
    WriteFile(path, c.bytes);
    ReplayHarness r(path);
    if (!r.Start()) continue;  // refused is as good as ended
    // The reader tells the end only after its last frame went into the
    // conduit: from then on the frames are all there, and the short wait
    // only shows that no more come.
    EXPECT_TRUE(r.log.WaitForClass(OVNET_EVT_REPLAY, 1, 20000));
    // Asking for one frame more than expected, with a 500 ms wait, shows that no extra frame
    // comes.
    EXPECT_EQ(r.Take(c.frames + 1, 500).size(), c.frames);
  }
}

TEST(Replay, ControlExportsFollowTheirLimits) {
  vimra::vidlink::ClientContext ctx;
  OVNET_HANDLE h = &ctx;
  // Each call to Fast raises replaySpeed by one, up to 4, and after that it returns 0. Normal sets
  // the speed back to 0. Slow then goes down to -4 the same way.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(OVNET_SpeedFast(h), 1);
  EXPECT_EQ(OVNET_SpeedFast(h), 0);
  EXPECT_EQ(ctx.replaySpeed.load(), 4);
  EXPECT_EQ(OVNET_SpeedNormal(h), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(OVNET_SpeedSlow(h), 1);
  EXPECT_EQ(OVNET_SpeedSlow(h), 0);
  EXPECT_EQ(ctx.replaySpeed.load(), -4);

  // Seek needs totalSeconds. While that is 0, Seek returns 0 and sets no request.
  EXPECT_EQ(OVNET_ReplaySeek(h, 3), 0);  // no length known
  EXPECT_EQ(ctx.seekRequest.load(), 0);
  ctx.totalSeconds = 60;
  EXPECT_EQ(OVNET_ReplayPause(h), 1);
  EXPECT_EQ(ctx.replayMode.load(), 1);
  // 75 is clamped to the 60-second total. In pause mode (replayMode 1) a seek also asks to show
  // one frame.
  EXPECT_EQ(OVNET_ReplaySeek(h, 75), 1);
  EXPECT_EQ(ctx.seekTarget.load(), 60);
  EXPECT_EQ(ctx.seekRequest.load(), 1);
  EXPECT_EQ(ctx.showOneFrameRequest.load(), 1);
  ctx.currentSecond = 90;
  // CurTime clamps currentSecond, here 90, to the total of 60.
  EXPECT_EQ(OVNET_ReplayCurTime(h), 60);
  EXPECT_EQ(OVNET_ReplayStepByStep(h), 1);
  EXPECT_EQ(ctx.replayMode.load(), 2);
  EXPECT_EQ(ctx.stepRequest.load(), 1);
  EXPECT_EQ(OVNET_ReplayContinue(h), 1);
  EXPECT_EQ(ctx.replayMode.load(), 0);
  ctx.showOneFrameRequest = 0;
  EXPECT_EQ(OVNET_ReplaySeek(h, 10), 1);
  EXPECT_EQ(ctx.showOneFrameRequest.load(), 0);  // only in pause mode

  // Every control returns 0 when given a null handle.
  for (auto* call : {&OVNET_SpeedFast, &OVNET_SpeedSlow, &OVNET_SpeedNormal, &OVNET_ReplayPause, &OVNET_ReplayContinue,
                     &OVNET_ReplayStepByStep, &OVNET_ReplayTotalTime, &OVNET_ReplayCurTime})
    EXPECT_EQ(call(nullptr), 0);
  EXPECT_EQ(OVNET_ReplaySeek(nullptr, 1), 0);
}

TEST(Replay, OpenFileRefusesWhatItCannotPlay) {
  StartLibrary();
  TempDir dir;
  // OpenFile refuses a file with payload type 33. It also refuses an empty index, plain text, a
  // missing file, a folder, a 300-character path, null and an empty string.
  RecordBuilder noDecoder = RecordBuilder::Current(33);
  noDecoder.Video(7, "x", 1);
  noDecoder.Index();
  RecordBuilder empty = TenSeconds(0);
  empty.keys.clear();
  empty.Index();
  WriteFile(dir.file("nodecoder.dat"), noDecoder.bytes);
  WriteFile(dir.file("empty.dat"), empty.bytes);
  WriteFile(dir.file("text.txt"), "hello");
  for (const std::string& p : {dir.file("nodecoder.dat"), dir.file("empty.dat"), dir.file("text.txt"),
                               dir.file("missing.dat"), dir.path(), std::string(300, 'x')}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(OVNET_OpenFile(p.c_str(), nullptr, 0), nullptr);
  }
  EXPECT_EQ(OVNET_OpenFile(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(OVNET_OpenFile("", nullptr, 0), nullptr);

  WriteFile(dir.file("good.dat"), [] {
    RecordBuilder b = TenSeconds(0);
    b.Index();
    return b.bytes;
  }());
  OVNET_HANDLE h = OVNET_OpenFile(dir.file("good.dat").c_str(), nullptr, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OVNET_GetClientState(h), 0);
  EXPECT_EQ(OVNET_ReplayTotalTime(h), 9);
  OVNET_ClientParam p{};
  // The width and frame rate come back as written in the file's stream header.
  ASSERT_EQ(OVNET_GetClientParam(h, &p), 1);
  EXPECT_EQ(p.width, 704);
  EXPECT_EQ(p.frameRate, 25);
  EXPECT_EQ(p.bitRate, 2048u);
  EXPECT_EQ(OVNET_ClientStartRecord(h, dir.file("again.dat").c_str(), 0), 0);  // replay clients do not record
  // CloseFile returns 1 for the handle that OpenFile gave.
  EXPECT_EQ(OVNET_CloseFile(h), 1);
}
