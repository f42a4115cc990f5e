// The recorder: the files it writes, byte for byte, through the writer the
// receivers use (RecordFeed), and how records start, stop and fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CRecorder.h"
#include "Clock.h"
#include "CreateFullPath.h"
#include "DiagLog.h"
#include "RecordFeed.h"
#include "RecordFile.h"
#include "RecordKit.h"
#include "Snapshot.h"
#include "TestSupport.h"
#include "Util.h"

using namespace vimra::test;
using vimra::vidlink::ClientContext;
using vimra::vidlink::CreateFullPath;
using vimra::vidlink::CRecorder;
using vimra::vidlink::RecordFeed;

namespace {

// A live client's context and recorder without a connection; the test is
// the receiving thread.
struct Recording {
  // Sets up a client as if its stream banner had arrived: payload type 96, audio codec 2 and a 704
  // x 576 picture, the values the header checks expect back. The record buffers are allocated here
  // and freed in the destructor, so each Recording pairs the two calls.
  Recording() {
    StartLibrary();
    ctx.self = &ctx;
    // The recorder's notices reach log through this user value, and the tests read them back from
    // log.Events() as (class, code) pairs.
    ctx.info.userValue = reinterpret_cast<uintptr_t>(&log);
    ctx.videoPayloadType = 96;
    ctx.audioCodec = 2;
    ctx.width = 704;
    ctx.height = 576;
    ctx.bannerSeen = 1;
    EXPECT_TRUE(recorder.AllocateRecordBuffers());
  }
  // Runs before any member is destroyed. A record still open is stopped and its file closed while
  // dir, which is declared earlier and so destroyed later, still exists.
  ~Recording() {
    if (recorder.IsRecording()) recorder.StopRecord();
    if (recorder.IsAlarmRecording()) recorder.StopAlarmRecord();
    recorder.FreeRecordBuffers();
  }
  // Returns true only when StartRecord reports 1. The start tick is taken here because the
  // record's time limit is measured from it, as TimeLimitsEndTheRecords shows.
  bool Start(const std::string& path, uint32_t limitMs = 0) {
    std::snprintf(ctx.recordPath, sizeof ctx.recordPath, "%s", path.c_str());
    ctx.recordStartTick = vimra::TickMs();
    ctx.recordLimitMs = limitMs;
    return recorder.StartRecord() == 1;
  }
  // Works like Start but for the alarm record. The alarm record has its own path, start tick and
  // limit, and it runs beside the normal one.
  bool StartAlarm(const std::string& path, uint32_t limitMs) {
    std::snprintf(ctx.alarmRecordPath, sizeof ctx.alarmRecordPath, "%s", path.c_str());
    ctx.alarmRecordStartTick = vimra::TickMs();
    ctx.alarmRecordLimitMs = limitMs;
    return recorder.StartAlarmRecord() == 1;
  }
  // A key frame as the receivers see it: the records start, then the frame.
  void Key(const std::string& payload) {
    // Starts any record still waiting for a key frame. Frames sent before this are not written, so
    // a record fed only non-key frames leaves no file behind.
    feed.StartPendingRecords();
    // 7 is the frame type that key frames carry in the file. Video defaults to type 1.
    feed.WriteVideo(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()), 7);
  }
  void Video(const std::string& payload, uint32_t type = 1) {
    feed.WriteVideo(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()), type);
  }

  TempHome home;  // the diagnostic log
  TempDir dir;
  NotifyLog log;
  ClientContext ctx;
  // recorder and feed are built after ctx, so both start from a live context. feed writes through
  // recorder, the same way the receivers do.
  CRecorder recorder{&ctx};
  RecordFeed feed{&recorder, &ctx};
};

using Events = std::vector<std::pair<int32_t, int32_t>>;

// Produces deterministic bytes from the position and the seed. A payload can then be compared byte
// for byte after the file is read back, and payloads made with different seeds differ.
std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 7) >> 3);
  return s;
}

}  // namespace

// Checks the frame-rate byte written to the stream header. 25 stays 25, 0 and 60 both become 30,
// and 268 comes out as 12, which is its low byte.
TEST(Recorder, OneKeyFrameMakesTheSmallestFile) {
  const struct {
    int32_t frameRate;
    uint8_t written;
  } cases[] = {{25, 25}, {0, 30}, {60, 30}, {256 + 12, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frameRate);
    Recording r;
    r.ctx.frameRateSetting = c.frameRate;
    // The nested path also checks that starting a record makes the missing folders a and a/b.
    const std::string path = r.dir.file("a/b/rec.dat");
    ASSERT_TRUE(r.Start(path));
    const std::string frame = kStartCode + "\x65" + Pattern(200, 1);
    const uint32_t before = vimra::TickMs();
    r.Key(frame);
    EXPECT_EQ(r.recorder.StopRecord(), 1);

    const std::string file = ReadFile(path);
    // 11 + 28 bytes come before the first frame, which is why its index offset is 39. Then comes a
    // 12-byte frame header and the payload. The last 10 + 16 + 4 + 8 bytes follow the frame and
    // hold what ParseRecord reads as the single index entry.
    ASSERT_EQ(file.size(), 11u + 28 + 12 + frame.size() + 10 + 16 + 4 + 8);
    const ParsedRecord p = ParseRecord(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.streamHeader, StreamHeaderBytes(96, 2, 704, 576, 1, c.written));
    ASSERT_EQ(p.frames.size(), 1u);
    EXPECT_EQ(p.frames[0].type, 7u);
    // The frame's second field packs the width into the low 16 bits and the height into the high
    // 16: 704 | 576 << 16.
    EXPECT_EQ(p.frames[0].second, 704u | (576u << 16));
    EXPECT_EQ(p.frames[0].payload, frame);
    // The frame is stamped with the recorder's tick at write time, which falls within a second of
    // the tick read just before it.
    EXPECT_LE(p.frames[0].tick - before, 1000u);
    ASSERT_EQ(p.index.size(), 1u);
    EXPECT_EQ(p.index[0], std::make_pair(int64_t{39}, p.frames[0].tick));
    // Code 0 is reported when the normal record really begins at the key frame, and code 1 when it
    // stops.
    EXPECT_EQ(r.log.Events(), (Events{{6, 0}, {6, 1}}));
  }
}

TEST(Recorder, FramesAcrossBufferBlocksStayWholeAndIndexed) {
  Recording r;
  const std::string path = r.dir.file("rec.dat");
  ASSERT_TRUE(r.Start(path));
  // Non-key video that arrives before the first key frame is dropped, so the parsed file begins
  // with frames[0].
  r.Video("before the first key frame: never written");
  std::vector<std::string> frames;
  for (int i = 0; i < 7; ++i) {
    // 300 KB frames: most cross a 512 KiB block boundary.
    frames.push_back(kStartCode + Pattern(300000 + static_cast<size_t>(i), i));
    // Frames 0, 3 and 6 are key frames, which gives the three index entries checked at the end.
    if (i % 3 == 0) {
      r.Key(frames.back());
    } else {
      r.Video(frames.back());
    }
    const std::string voice = std::string("\x00\x01\x50\x00", 4) + Pattern(160, i);
    // Each picture is followed by a voice frame. The last argument becomes its tick, 1234, and in
    // the file it carries type 2, which matches the client's audio codec.
    r.feed.WriteAudio(reinterpret_cast<const uint8_t*>(voice.data()), static_cast<int32_t>(voice.size()), 1234);
  }
  r.recorder.StopRecord();

  const ParsedRecord p = ParseRecord(ReadFile(path));
  ASSERT_TRUE(p.ok);
  // 7 pictures and 7 voice frames alternate, which explains the count of 14 and the 2 * i and 2 *
  // i + 1 indexing.
  ASSERT_EQ(p.frames.size(), 14u);
  std::vector<std::pair<int64_t, uint32_t>> keys;
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& v = p.frames[2 * i];
    EXPECT_EQ(v.kind, 0u);
    EXPECT_TRUE(v.payload == frames[i]) << "frame " << i;
    if (v.type == 7) keys.emplace_back(v.offset, v.tick);
    const auto& a = p.frames[2 * i + 1];
    EXPECT_EQ(a.kind, 1u);
    EXPECT_EQ(a.type, 2u);
    EXPECT_EQ(a.tick, 1234u);
  }
  EXPECT_EQ(keys.size(), 3u);
  // The index holds exactly the key frames, in order, each with its file offset and tick.
  EXPECT_EQ(p.index, keys);
}

TEST(Recorder, BufferGoesToTheFileOnceASecond) {
  // The recorder's ticks are driven by hand here, so the one-second boundary is hit exactly.
  FakeTicks ticks;
  Recording r;
  const std::string path = r.dir.file("rec.dat");
  ASSERT_TRUE(r.Start(path));
  const std::string key = kStartCode + "\x65" + Pattern(100, 1);
  r.Key(key);
  ticks.Advance(999);
  r.Video(kStartCode + "\x41p1");
  // 999 ms after the key frame nothing has been written yet, not even the file header.
  EXPECT_EQ(ReadFile(path).size(), 0u);  // buffered
  ticks.Advance(1);
  // Whole frames: the one that finds the buffer a second old goes after them.
  r.Video(kStartCode + "\x41p2");
  // At 1000 ms the header, the key frame (12-byte header plus payload) and p1 (12 + 7 bytes) reach
  // the file. p2, the frame that found the buffer old, stays in the buffer.
  EXPECT_EQ(ReadFile(path).size(), 11u + 28 + 12 + key.size() + 12 + 7);
  ticks.Advance(999);
  r.Video(kStartCode + "\x41p3");
  // Only 999 ms have passed since the flush at 1000 ms, so the file does not grow.
  EXPECT_EQ(ReadFile(path).size(), 11u + 28 + 12 + key.size() + 12 + 7);
  r.recorder.StopRecord();
  const ParsedRecord p = ParseRecord(ReadFile(path));
  ASSERT_TRUE(p.ok);
  // StopRecord writes out the rest, so the file holds four frames: the key frame, p1, p2 and p3.
  EXPECT_EQ(p.frames.size(), 4u);
}

TEST(Recorder, StopBeforeAKeyFrameLeavesNoFile) {
  Recording r;
  const std::string path = r.dir.file("normal.dat");
  const std::string alarmPath = r.dir.file("alarm.dat");
  ASSERT_TRUE(r.Start(path));
  ASSERT_TRUE(r.StartAlarm(alarmPath, 60000));
  // Both records start, but neither gets a key frame.
  r.Video("no key frame yet");
  // The file already exists after Start, and stopping without a key frame removes it again. Only
  // the stop codes 1 and 3 are reported, with no start codes.
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(r.recorder.StopRecord(), 1);
  EXPECT_EQ(r.recorder.StopAlarmRecord(), 1);
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(FileExists(alarmPath));
  EXPECT_EQ(r.log.Events(), (Events{{6, 1}, {6, 3}}));
}

TEST(Recorder, TimeLimitsEndTheRecords) {
  FakeTicks ticks;
  Recording r;
  ASSERT_TRUE(r.Start(r.dir.file("normal.dat"), 100000));
  ASSERT_TRUE(r.StartAlarm(r.dir.file("alarm.dat"), 150));
  r.Key(kStartCode + "\x65key");
  // The alarm limit is 150 ms. At 149 ms the alarm record still runs. The frame that arrives at
  // 150 ms is written and then ends the record, so the alarm file holds the key frame, p1 and p2.
  ticks.Advance(149);
  r.Video(kStartCode + "\x41p1");
  EXPECT_EQ(r.recorder.IsAlarmRecording(), 1);
  ticks.Advance(1);
  r.Video(kStartCode + "\x41p2");
  EXPECT_EQ(r.recorder.IsAlarmRecording(), 0);
  EXPECT_EQ(r.recorder.IsRecording(), 1);
  // Lowering the normal limit to 100 ms ends that record on p3, leaving four frames. An ended
  // alarm reports 3 and then 5, and an ended normal record reports 1 and then 4, after the start
  // codes 0 and 2.
  r.ctx.recordLimitMs = 100;
  r.Video(kStartCode + "\x41p3");
  EXPECT_EQ(r.recorder.IsRecording(), 0);
  EXPECT_EQ(r.log.Events(), (Events{{6, 0}, {6, 2}, {6, 3}, {6, 5}, {6, 1}, {6, 4}}));
  const ParsedRecord alarm = ParseRecord(ReadFile(r.dir.file("alarm.dat")));
  ASSERT_TRUE(alarm.ok);
  EXPECT_EQ(alarm.frames.size(), 3u);  // the frame that reached the limit is the last
  const ParsedRecord normal = ParseRecord(ReadFile(r.dir.file("normal.dat")));
  ASSERT_TRUE(normal.ok);
  EXPECT_EQ(normal.frames.size(), 4u);
}

TEST(Recorder, FileBeingWrittenIsLockedAgainstDeletionAndSecondWriters) {
  Recording r;
  const std::string path = r.dir.file("rec.dat");
  ASSERT_TRUE(r.Start(path));
  r.Key(kStartCode + "\x65" + Pattern(100, 3));
  // With a gap of 0 this only moves the buffered bytes to disk, so there is content to compare
  // against later.
  r.recorder.SkipRecordForTest(0);  // flushes the header and frame
  const std::string written = ReadFile(path);
  ASSERT_FALSE(written.empty());
  // While the record is open, DeleteFileUnlessLocked refuses to delete its file.
  EXPECT_FALSE(vimra::DeleteFileUnlessLocked(path));

  // Another client recording into the same path fails, and says so, rather
  // than cutting the file short.
  Recording other;
  EXPECT_FALSE(other.Start(path));
  EXPECT_EQ(ReadFile(path), written);
  // Error 11 is errno EAGAIN on Linux. The unchanged bytes checked just before show that the
  // failed second open did not truncate the file.
  EXPECT_NE(ReadFile(vimra::vidlink::DiagLogPath()).find("Open Record file failed!error : 11\n"), std::string::npos);

  r.recorder.StopRecord();
  // Stopping the record releases the lock, so the file can now be deleted.
  EXPECT_TRUE(vimra::DeleteFileUnlessLocked(path));
}

TEST(Recorder, FailedWriteIsLoggedAndEndsTheRecord) {
  Recording r;
  const std::string path = r.dir.file("rec.dat");
  ASSERT_TRUE(r.Start(path));
  // A disk that fills up: the file may not grow past 100 KB.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // SIGXFSZ is ignored so that going past the file-size limit makes write fail with EFBIG (errno
  // 27) instead of killing the process. The old handler and the old limit are put back after the
  // writes.
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  r.Key(kStartCode + "\x65" + Pattern(300000, 1));
  // The two 300 KB frames fill a 512 KiB buffer block, and writing that block runs into the
  // 100,000-byte limit.
  r.Video(kStartCode + "\x41" + Pattern(300000, 2));  // the first block write fails
  // Read while the limit still holds. The third frame, sent after the failure, starts nothing: the
  // events show only one start and one stop.
  const bool stopped = r.recorder.IsRecording() == 0;
  r.Video(kStartCode + "\x41" + Pattern(300000, 3));
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_TRUE(stopped);
  // A failed write ends the record with the same stop code 1 that StopRecord gives, and no other
  // code.
  EXPECT_EQ(r.log.Events(), (Events{{6, 0}, {6, 1}}));
  EXPECT_NE(ReadFile(vimra::vidlink::DiagLogPath()).find("Write Record file failed!error : 27\n"), std::string::npos);
  // What reached the disk stays, for the player to scan.
  EXPECT_EQ(ReadFile(path).size(), 100000u);
  // The failure also released the file's lock.
  EXPECT_TRUE(vimra::DeleteFileUnlessLocked(path));
}

TEST(Recorder, RecordsPast2GiBKeepTheirOffsets) {
  // A hole of 3 GiB after the first key frame stands for hours of video;
  // the file system keeps it sparse.
  StartLibrary();
  Recording r;
  const std::string path = r.dir.file("big.dat");
  ASSERT_TRUE(r.Start(path));
  r.Key(kStartCode + "\x65" + "first");
  // The later frames need a later tick than the first one's for the seek
  // below; the first frame's tick is at most the one read after it.
  const uint32_t afterFirst = vimra::TickMs();
  ASSERT_TRUE(WaitUntil([&] { return vimra::TickMs() != afterFirst; }));
  // 3 << 30 bytes is 3 GiB, more than a signed 32-bit offset can hold, so every later offset
  // checks 64-bit handling.
  const int64_t hole = 3LL << 30;
  ASSERT_TRUE(r.recorder.SkipRecordForTest(hole));
  const std::vector<std::string> late = {kStartCode + "\x65" + "late key", kStartCode + "\x41" + "late p",
                                         kStartCode + "\x65" + "last key"};
  r.Key(late[0]);
  r.Video(late[1]);
  r.Key(late[2]);
  r.recorder.StopRecord();

  vimra::vidlink::RecordInput in;
  ASSERT_TRUE(in.Open(path.c_str()));
  vimra::vidlink::RecordFileInfo info;
  ASSERT_EQ(vimra::vidlink::ReadRecordFileInfo(in, &info), vimra::vidlink::RecordOpenResult::kOk);
  ASSERT_TRUE(info.indexFromFile);
  ASSERT_EQ(info.index.size(), 3u);
  // The "first" frame's payload is 4 start-code bytes + 1 + 5 = 10 bytes, after its 12-byte header
  // at offset 39.
  const int64_t firstFrameEnd = 39 + 12 + 10;
  EXPECT_EQ(info.index[0].offset, 39);
  EXPECT_EQ(info.index[1].offset, firstFrameEnd + hole);
  // After the hole come "late key" (12 + 13 bytes) and "late p" (12 + 11 bytes), so the last key
  // frame sits 2 * 12 + 13 + 11 bytes further on.
  EXPECT_EQ(info.index[2].offset, firstFrameEnd + hole + 2 * 12 + 13 + 11);
  vimra::vidlink::RecordFrameInfo frame;
  // Reading a frame header straight from the indexed offset shows that the offset lands on a real
  // frame.
  ASSERT_TRUE(vimra::vidlink::ReadRecordFrameHeader(in, info, info.index[2].offset, &frame));
  EXPECT_EQ(frame.type, 7u);
  EXPECT_EQ(frame.tick, info.index[2].tick);

  // A seek to the start goes to the key frame after the first one, 3 GiB
  // into the file.
  ReplayHarness replay(path);
  replay.ctx.noSoundDevice = 1;
  // The seek to second 0 is set before Start, so the reader begins with it.
  replay.ctx.seekTarget = 0;
  replay.ctx.seekRequest = 1;
  ASSERT_TRUE(replay.Start());
  const auto got = replay.Take(3);
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < late.size(); ++i) EXPECT_EQ(got[i].bytes, late[i]) << "frame " << i;
}

TEST(Recorder, StartFailuresAreLogged) {
  Recording r;
  WriteFile(r.dir.file("file"), "x");
  const struct {
    std::string path;
    const char* line;
  } cases[] = {
      {"relative/rec.dat", "CreateFullPath failed!error : 22\n"},
      {r.dir.file("file/rec.dat"), "CreateFullPath failed!error : 20\n"},
      {r.dir.path(), "Open Record file failed!error : 21\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case fails at a different step. 22 (EINVAL) is for a relative path. 20 (ENOTDIR) is
    // when a folder in the path is a regular file. 21 (EISDIR) is when the path itself is a
    // folder: that path passes CreateFullPath and then fails at the open.
    EXPECT_FALSE(r.Start(c.path));
    EXPECT_EQ(r.recorder.IsRecording(), 0);
    EXPECT_NE(ReadFile(vimra::vidlink::DiagLogPath()).find(c.line), std::string::npos);
  }
  // No case gets far enough to send a start notice.
  EXPECT_TRUE(r.log.Events().empty());
}

TEST(Recorder, RecordsAndSnapshotsAreTheUsersOnlyAndNeverWrittenThroughALink) {
  Recording r;
  const std::string target = r.dir.file("target");
  WriteFile(target, "kept");
  // Both names are links to the same existing file.
  ASSERT_EQ(symlink(target.c_str(), r.dir.file("rec.dat").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), r.dir.file("shot.jpg").c_str()), 0);
  EXPECT_FALSE(r.Start(r.dir.file("rec.dat")));
  // Error 40 is errno ELOOP on Linux: opening the record does not go through the link.
  EXPECT_NE(ReadFile(vimra::vidlink::DiagLogPath()).find("Open Record file failed!error : 40\n"), std::string::npos);
  vimra::vidlink::CSnapshot snapshot(&r.ctx);
  // Request accepts the path. The real check is that saving the picture leaves the target
  // untouched.
  ASSERT_TRUE(snapshot.Request(r.dir.file("shot.jpg").c_str()));
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
  snapshot.SaveReceivedJpeg(jpeg, sizeof jpeg);
  EXPECT_EQ(ReadFile(target), "kept");

  // The folders a record makes and the record itself: no one else's.
  ASSERT_TRUE(r.Start(r.dir.file("day/cam/rec.dat")));
  r.Key(kStartCode + "\x65key");
  r.recorder.StopRecord();
  // Folders made for a record get mode 0700 and the record gets 0600. The mask of 07777 limits the
  // comparison to the permission, set-id and sticky bits.
  for (const auto& [name, mode] : {std::pair{"day", 0700u}, {"day/cam", 0700u}, {"day/cam/rec.dat", 0600u}}) {
    struct stat st {};
    ASSERT_EQ(stat(r.dir.file(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
  }
}

TEST(Recorder, CreateFullPathMakesTheMissingFoldersOfAnAbsolutePath) {
  TempDir dir;
  const std::string nested = dir.file("one/two/three/file.dat");
  // Only the folders are made. The file named at the end of the path is not created.
  EXPECT_TRUE(CreateFullPath(nested.c_str()));
  for (const char* folder : {"one", "one/two", "one/two/three"}) {
    struct stat st {};
    EXPECT_EQ(stat(dir.file(folder).c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
  }
  EXPECT_FALSE(FileExists(nested));
  EXPECT_TRUE(CreateFullPath(nested.c_str()));  // all there already
  // "/rootfile" needs no folder created, so the call succeeds.
  EXPECT_TRUE(CreateFullPath("/rootfile"));     // the root is never created
  // Relative paths fail, and so do empty and null ones.
  EXPECT_FALSE(CreateFullPath("file.dat"));
  EXPECT_FALSE(CreateFullPath("one/two/file.dat"));
  EXPECT_FALSE(CreateFullPath(""));
  EXPECT_FALSE(CreateFullPath(nullptr));
  WriteFile(dir.file("plain"), "x");
  // A regular file standing where a folder should be makes the call fail.
  EXPECT_FALSE(CreateFullPath(dir.file("plain/sub/file.dat").c_str()));
}
