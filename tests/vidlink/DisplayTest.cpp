// The display thread: decode loops into a window, the restore-frame gate,
// the restart after the view was off, and the stop-view hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DisplayFixture.h"
#include "Library.h"
#include "Vidlink.h"

using namespace vimra::test;
using vimra::vidlink::Library;

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST(Display, EveryStreamTypeFillsTheWindow) {
  // MPEG-4 announced smaller than it is coded; JPEG as RTP/JPEG carries it,
  // in both samplings (type 1 is 4:2:0, type 0 is 4:2:2), also with restart
  // markers (types 65 and 64).
  const struct {
    const char* sample;
    uint8_t payloadType;
    int announcedWidth, announcedHeight;
    int codedWidth, codedHeight;
  } cases[] = {
      {"h264_704x576.h264", 96, 704, 576, 704, 576},
      {"h264_1280x720.h264", 96, 1280, 720, 1280, 720},
      {"rtpjpeg_352x288_420.mjpeg", 26, 352, 288, 352, 288},
      {"rtpjpeg_352x288_422.mjpeg", 26, 352, 288, 352, 288},
      {"rtpjpeg_352x288_420_rst.mjpeg", 26, 352, 288, 352, 288},
      {"rtpjpeg_352x288_422_rst.mjpeg", 26, 352, 288, 352, 288},
      {"mpeg4_352x288.m4v", 99, 176, 144, 352, 288},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::vector<std::string> frames = SampleFrames(c.sample);
    ASSERT_FALSE(frames.empty());
    const int count = std::min<int>(static_cast<int>(frames.size()), 25);
    DisplayRig rig(c.payloadType, 320, 240);
    rig.ctx->width = c.announcedWidth;
    rig.ctx->height = c.announcedHeight;
    rig.ctx->frameRateSetting = 30;
    const std::string last = FfmpegPicture(c.sample, count - 1, 320, 240);
    ASSERT_TRUE(rig.Start());
    rig.WriteAll({frames.begin(), frames.begin() + count});
    // The last picture, stretched over the whole window.
    int w = 0, h = 0;
    EXPECT_TRUE(WaitUntil([&] { return MeanDifference(rig.window->LastPicture(&w, &h), last) < 6.0; }));
    rig.display->Stop();
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(rig.ctx->pictureWidth, c.codedWidth);
    EXPECT_EQ(rig.ctx->pictureHeight, c.codedHeight);
    EXPECT_EQ(rig.ctx->windowWidth, 320);
  }
}

TEST(Display, H264FrameRateIsMeasuredOverFourSeconds) {
  // The display's clock is the test's: each frame comes 40 ms after the
  // one before, as from a camera sending 25 a second, and the clock moves
  // only once a frame was shown, so the display's start (the start of the
  // measurement) falls on the first frame's time however late its thread
  // runs. The display paces at up to 30 a second, so its pace never holds
  // a frame back.
  FakeTicks ticks;
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  DisplayRig rig(96);
  rig.ctx->frameRateSetting = 30;
  ASSERT_TRUE(rig.Start());
  int frame = 0;
  for (; frame < 150 && rig.ctx->frameRate == 0; ++frame) {
    rig.Write(frames[frame % frames.size()]);
    ASSERT_TRUE(rig.window->WaitForPresents(frame + 1, 20000));
    ticks.Advance(40);
  }
  rig.display->Stop();
  // Counted once 4 s have passed since the start: frame 100, at 4000 ms,
  // makes 101 pictures in four seconds.
  EXPECT_EQ(frame, 101);
  EXPECT_EQ(rig.ctx->frameRate, 2525);
}

TEST(Display, RestoreFrameGateWaitsUntilTheQueueIsFullAgain) {
  // With the restore-frame value R, once the conduit ran dry (down to one
  // frame) nothing is shown until the queue holds R frames again (MPEG-4
  // waits for at most 50).
  const struct {
    const char* sample;
    uint8_t payloadType;
    int32_t restore;
    int waitsFor;
  } cases[] = {
      {"h264_704x576.h264", 96, 10, 10},
      {"h264_704x576.h264", 96, 80, 80},
      {"mpeg4_352x288.m4v", 99, 10, 10},
      {"mpeg4_352x288.m4v", 99, 80, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sample << " R " << c.restore);
    std::vector<std::string> frames = SampleFrames(c.sample);
    while (frames.size() < static_cast<size_t>(c.waitsFor) + 2)
      frames.insert(frames.end(), frames.begin(), frames.end());
    DisplayRig rig(c.payloadType);
    rig.ctx->restoreFrame = c.restore;
    // Queued before the display starts, so that its first look at the
    // queue finds enough to play.
    rig.WriteAll({frames.begin(), frames.begin() + 3});
    ASSERT_TRUE(rig.Start());
    // Two shown, then the gate closes on the last one: the display tells
    // the count it saw on each look.
    ASSERT_TRUE(rig.window->WaitForPresents(2, 20000));
    ASSERT_TRUE(WaitUntil([&] { return rig.ctx->conduitFrameCount == 1; }));
    const int shown = rig.window->PresentCount();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(rig.conduit->GetFrameCount(), 1);
    // One short of the restore value: the display looks and waits on.
    rig.WriteAll({frames.begin() + 3, frames.begin() + 1 + c.waitsFor});
    ASSERT_TRUE(WaitUntil([&] { return rig.ctx->conduitFrameCount == c.waitsFor - 1; }));
    EXPECT_EQ(rig.window->PresentCount(), shown);
    EXPECT_EQ(rig.conduit->GetFrameCount(), c.waitsFor - 1);
    rig.Write(frames[1 + c.waitsFor]);
    EXPECT_TRUE(rig.window->WaitForPresents(shown + 1, 20000));
  }
}

TEST(Display, ResumesAtAFrameTheDecoderCanStartFromAfterTheViewWasOff) {
  // H.264: the next frame that begins with a sequence parameter set (the
  // decoder is kept and flushed). MPEG-4: the next frame that begins with
  // its stream headers (the decoder was dropped and needs a volume header).
  const struct {
    const char* sample;
    uint8_t payloadType;
  } cases[] = {{"h264_704x576.h264", 96}, {"mpeg4_352x288.m4v", 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::vector<std::string> frames = SampleFrames(c.sample);
    ASSERT_GE(frames.size(), 26u);
    DisplayRig rig(c.payloadType);
    rig.ctx->frameRateSetting = 30;
    ASSERT_TRUE(rig.Start());
    rig.WriteAll({frames.begin(), frames.begin() + 3});
    ASSERT_TRUE(rig.window->WaitForPresents(3, 20000));

    ASSERT_EQ(OVNET_ClientStopView(rig.ctx.get()), 1);
    rig.WriteAll({frames.begin() + 3, frames.begin() + 6});
    ASSERT_TRUE(rig.WaitDrained(20000));
    ASSERT_EQ(OVNET_ClientStartView(rig.ctx.get()), 1);
    // Predicted frames only: nothing can be shown from them. Once the
    // display took the last, it is done with those before it.
    rig.WriteAll({frames.begin() + 6, frames.begin() + 21});
    ASSERT_TRUE(rig.WaitDrained(20000));
    EXPECT_EQ(rig.window->PresentCount(), 3);
    rig.Write(frames[25]);  // the next key frame, after its headers
    EXPECT_TRUE(rig.window->WaitForPresents(4, 20000));
  }
}

namespace {
std::atomic<bool> g_drawing{false};
int SlowDraw(OVNET_HANDLE, OVNET_HDC, void*) {
  g_drawing = true;
  SleepMs(150);
  g_drawing = false;
  return 0;
}
}  // namespace

TEST(Display, StopViewReturnsOnlyOnceThePictureIsDrawn) {
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  Library().drawCallback = &SlowDraw;
  DisplayRig rig(96);
  Library().drawCallback = nullptr;
  ASSERT_TRUE(rig.Start());
  rig.Write(frames[0]);
  ASSERT_TRUE(WaitUntil([] { return g_drawing.load(); }));
  EXPECT_EQ(OVNET_ClientStopView(rig.ctx.get()), 1);
  EXPECT_FALSE(g_drawing.load());
  // Nothing more is drawn while the view is off (once the display took
  // the third frame, it is done with the second).
  const int presents = rig.window->PresentCount();
  rig.Write(frames[1]);
  rig.Write(frames[2]);
  ASSERT_TRUE(rig.WaitDrained(20000));
  EXPECT_EQ(rig.window->PresentCount(), presents);
}

TEST(Display, AHiddenOrMissingWindowGetsNoPicturesButDecodingGoesOn) {
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  DisplayRig rig(96);
  rig.window->SetVisible(false);
  ASSERT_TRUE(rig.Start());
  // Once the display took the last frame, it is done with those before it.
  rig.WriteAll({frames.begin(), frames.begin() + 5});
  ASSERT_TRUE(rig.WaitDrained(20000));
  EXPECT_EQ(rig.window->PresentCount(), 0);
  EXPECT_EQ(rig.ctx->pictureWidth, 704);

  rig.window->SetVisible(true);
  rig.display->SetWindow(nullptr);
  rig.WriteAll({frames.begin() + 5, frames.begin() + 10});
  ASSERT_TRUE(rig.WaitDrained(20000));
  EXPECT_EQ(rig.window->PresentCount(), 0);
}
