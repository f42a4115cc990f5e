// Record files played through the whole replay client into a window, and
// snapshots served by the display thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DisplayFixture.h"
#include "FakeWindow.h"
#include "JpegDecode.h"
#include "RecordKit.h"
#include "TestSupport.h"

using namespace vimra::test;
using vimra::FakeWindow;

namespace {

// The file once it holds a whole JPEG (the display writes it while the
// test polls), or what it holds when the wait gives up. libjpeg decodes a
// file cut short with a warning and grey rows, so a whole one is also one
// that ends with its end-of-image marker.
std::string WaitForJpeg(const std::string& path) {
  std::string jpeg;
  WaitUntil([&] {
    jpeg = ReadFile(path);
    const bool ended = jpeg.size() >= 2 && jpeg.compare(jpeg.size() - 2, 2, "\xFF\xD9") == 0;
    return ended && DecodeJpeg(jpeg.data(), jpeg.size()).ok;
  });
  return jpeg;
}

// The H.264 sample (4 s, a key frame each second) as a record at 25 fps.
std::string SampleRecord() {
  RecordBuilder b = RecordBuilder::Current(96, 0, 704, 576, 25);
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  for (size_t i = 0; i < frames.size(); ++i) {
    const bool key = i % 25 == 0;
    b.Video(key ? 7 : 1, frames[i], 100000 + static_cast<uint32_t>(i) * 40);
  }
  b.Index();
  return b.bytes;
}

}  // namespace

TEST(Playback, PausedStepsSeeksAndPlaysToTheEnd) {
  TempDir dir;
  const std::string path = dir.file("rec.dat");
  WriteFile(path, SampleRecord());
  ReplayClient p(path, true);
  ASSERT_NE(p.handle, nullptr);
  EXPECT_EQ(OVNET_ReplayTotalTime(p.handle), 3);

  // Paused: one picture, held.
  ASSERT_TRUE(p.window->WaitForPresents(1, 20000));
  EXPECT_EQ(p.HeldPresents(), 1);
  EXPECT_EQ(OVNET_ReplayCurTime(p.handle), 0);

  // A step shows one more picture each time.
  for (int i = 2; i <= 4; ++i) {
    ASSERT_EQ(OVNET_ReplayStepByStep(p.handle), 1);
    ASSERT_TRUE(p.window->WaitForPresents(i, 20000));
    EXPECT_EQ(p.HeldPresents(), i);
  }

  // A seek while paused shows the picture at the new place, then holds it.
  ASSERT_EQ(OVNET_ReplayPause(p.handle), 1);
  const int before = p.HeldPresents();
  ASSERT_EQ(OVNET_ReplaySeek(p.handle, 1), 1);
  ASSERT_TRUE(p.window->WaitForPresents(before + 1, 20000));
  EXPECT_EQ(p.HeldPresents(), before + 1);
  EXPECT_EQ(OVNET_ReplayCurTime(p.handle), 2);  // the key frame after second 1

  // Played on at four times the speed (the pace of each speed code is
  // checked against the pacing clock's own tests): the last two seconds
  // take at least their half second.
  ASSERT_EQ(OVNET_SpeedFast(p.handle), 1);
  ASSERT_EQ(OVNET_SpeedFast(p.handle), 1);
  EXPECT_EQ(static_cast<vimra::vidlink::ClientContext*>(p.handle)->replaySpeed.load(), 2);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(OVNET_ReplayContinue(p.handle), 1);
  ASSERT_TRUE(p.log.WaitForClass(OVNET_EVT_REPLAY, 1, 20000));
  EXPECT_GT(MsSince(start), 250);
  // The display shows the frames still queued, the last one in second 3.
  EXPECT_TRUE(WaitUntil([&] { return OVNET_ReplayCurTime(p.handle) == 3; }));
  EXPECT_FALSE(p.log.WaitForClass(OVNET_EVT_REPLAY, 2, 300));  // the end is told once
  EXPECT_EQ(p.EndOfFileNotices(), 1u);
}

TEST(Playback, SnapshotOfAPausedReplayIsTheShownPicture) {
  TempDir dir;
  const std::string path = dir.file("rec.dat");
  WriteFile(path, SampleRecord());
  ReplayClient p(path, true);
  ASSERT_NE(p.handle, nullptr);
  ASSERT_TRUE(p.window->WaitForPresents(1, 20000));
  const std::string shot = dir.file("shots/one.jpg");
  ASSERT_EQ(OVNET_ClientCapturePicture(p.handle, shot.c_str()), 1);
  const std::string jpeg = WaitForJpeg(shot);
  const DecodedJpeg d = DecodeJpeg(jpeg.data(), jpeg.size());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 704);
  EXPECT_EQ(d.height, 576);
  EXPECT_EQ(OVNET_ClientCapturePicture(p.handle, ""), 0);
  EXPECT_EQ(OVNET_ClientCapturePicture(p.handle, "relative.jpg"), 0);
  EXPECT_EQ(OVNET_ClientCapturePicture(nullptr, shot.c_str()), 0);
}

TEST(Playback, SnapshotOfAJpegStreamIsTheReceivedFrame) {
  TempDir dir;
  const std::vector<std::string> frames = SampleFrames("rtpjpeg_352x288_420.mjpeg");
  ASSERT_GE(frames.size(), 4u);
  DisplayRig rig(26);
  ASSERT_TRUE(rig.Start());
  const std::string path = dir.file("a/b/shot.jpg");
  ASSERT_TRUE(rig.display->RequestSnapshot(path.c_str()));
  rig.Write(frames[1]);
  ASSERT_TRUE(rig.window->WaitForPresents(1, 20000));
  EXPECT_TRUE(WaitForJpeg(path) == frames[1]);
  // Served once: the next frame leaves the file alone (once the one after
  // it is shown, the display is done with it).
  rig.Write(frames[2]);
  rig.Write(frames[3]);
  ASSERT_TRUE(rig.window->WaitForPresents(3, 20000));
  EXPECT_TRUE(ReadFile(path) == frames[1]);
}

TEST(Playback, SnapshotWaitsForTheViewAndMatchesTheDecodedPicture) {
  TempDir dir;
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  std::string reference;
  ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", DataFile("h264_704x576.h264"), "-frames:v", "1", "-f",
                        "rawvideo", "-pix_fmt", "yuv420p", "-"},
                       &reference),
            0);
  ASSERT_EQ(reference.size(), 704u * 576 * 3 / 2);
  DisplayRig rig(96, 704, 576);
  rig.ctx->SetView(0);
  ASSERT_TRUE(rig.Start());
  const std::string path = dir.file("shot.jpg");
  ASSERT_TRUE(rig.display->RequestSnapshot(path.c_str()));
  // Not while the view is off: once the display took the second frame,
  // it is done with the first.
  rig.Write(frames[0]);
  ASSERT_TRUE(rig.WaitDrained(20000));
  rig.Write(frames[1]);
  // The display takes one frame at a time, so once it took this access unit
  // delimiter it is done with the second frame, which a view switched on
  // while it was still being taken could otherwise show. The delimiter
  // itself is no frame to start from, so it is skipped either way.
  rig.Write(std::string("\x00\x00\x00\x01\x09\x10", 6));
  ASSERT_TRUE(rig.WaitDrained(20000));
  EXPECT_FALSE(FileExists(path));

  rig.ctx->SetView(1);
  rig.Write(frames[0]);  // the view resumes at a sequence parameter set
  ASSERT_TRUE(rig.WaitDrained(20000));
  const std::string jpeg = WaitForJpeg(path);
  const DecodedJpeg d = DecodeJpeg(jpeg.data(), jpeg.size(), JCS_YCbCr);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.width, 704);
  ASSERT_EQ(d.height, 576);
  double sum = 0;
  for (size_t i = 0; i < 704u * 576; ++i) {
    const double e = static_cast<uint8_t>(d.samples[i * 3]) - static_cast<uint8_t>(reference[i]);
    sum += e * e;
  }
  EXPECT_GE(10 * std::log10(255.0 * 255.0 / (sum / (704.0 * 576))), 30.0);
}
