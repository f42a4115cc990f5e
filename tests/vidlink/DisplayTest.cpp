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
    ASSERT_TRUE(rig.Start());
    rig.WriteAll({frames.begin(), frames.begin() + count});
    ASSERT_TRUE(rig.WaitDrained(20000));
    ASSERT_TRUE(rig.window->WaitForPresents(1, 5000));
    rig.display->Stop();
    EXPECT_EQ(rig.ctx->pictureWidth, c.codedWidth);
    EXPECT_EQ(rig.ctx->pictureHeight, c.codedHeight);
    EXPECT_EQ(rig.ctx->windowWidth, 320);
    // The last picture, stretched over the whole window.
    int w = 0, h = 0;
    const std::vector<uint8_t> shown = rig.window->LastPicture(&w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    EXPECT_LT(MeanDifference(shown, FfmpegPicture(c.sample, count - 1, 320, 240)), 6.0);
  }
}

TEST(Display, H264FrameRateIsMeasuredOverFourSeconds) {
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  DisplayRig rig(96);
  ASSERT_TRUE(rig.Start());
  // 25 frames a second as a camera sends them, until the first 4 s are
  // measured.
  const auto start = std::chrono::steady_clock::now();
  for (size_t n = 0; n < 150 && rig.ctx->frameRate == 0; ++n) {
    rig.Write(frames[n % frames.size()]);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (n + 1)));
  }
  EXPECT_NEAR(rig.ctx->frameRate, 2500, 150);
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
    ASSERT_TRUE(rig.Start());
    rig.WriteAll({frames.begin(), frames.begin() + 3});
    ASSERT_TRUE(rig.window->WaitForPresents(2, 3000));
    SleepMs(100);
    const int shown = rig.window->PresentCount();
    ASSERT_EQ(rig.conduit->GetFrameCount(), 1);
    rig.WriteAll({frames.begin() + 3, frames.begin() + 1 + c.waitsFor});
    SleepMs(300);
    EXPECT_EQ(rig.window->PresentCount(), shown);
    EXPECT_EQ(rig.conduit->GetFrameCount(), c.waitsFor - 1);
    rig.Write(frames[1 + c.waitsFor]);
    EXPECT_TRUE(rig.window->WaitForPresents(shown + 1, 3000));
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
    ASSERT_TRUE(rig.window->WaitForPresents(3, 3000));

    ASSERT_EQ(OVNET_ClientStopView(rig.ctx.get()), 1);
    rig.WriteAll({frames.begin() + 3, frames.begin() + 6});
    ASSERT_TRUE(rig.WaitDrained(3000));
    ASSERT_EQ(OVNET_ClientStartView(rig.ctx.get()), 1);
    // Predicted frames only: nothing can be shown from them.
    rig.WriteAll({frames.begin() + 6, frames.begin() + 20});
    ASSERT_TRUE(rig.WaitDrained(3000));
    SleepMs(100);
    EXPECT_EQ(rig.window->PresentCount(), 3);
    rig.Write(frames[25]);  // the next key frame, after its headers
    EXPECT_TRUE(rig.window->WaitForPresents(4, 3000));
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
  for (int i = 0; i < 300 && !g_drawing; ++i) SleepMs(5);
  ASSERT_TRUE(g_drawing.load());
  EXPECT_EQ(OVNET_ClientStopView(rig.ctx.get()), 1);
  EXPECT_FALSE(g_drawing.load());
  // Nothing more is drawn while the view is off.
  const int presents = rig.window->PresentCount();
  rig.Write(frames[1]);
  ASSERT_TRUE(rig.WaitDrained(3000));
  SleepMs(50);
  EXPECT_EQ(rig.window->PresentCount(), presents);
}

TEST(Display, AHiddenOrMissingWindowGetsNoPicturesButDecodingGoesOn) {
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  DisplayRig rig(96);
  rig.window->SetVisible(false);
  ASSERT_TRUE(rig.Start());
  rig.WriteAll({frames.begin(), frames.begin() + 5});
  ASSERT_TRUE(rig.WaitDrained(3000));
  SleepMs(50);
  EXPECT_EQ(rig.window->PresentCount(), 0);
  EXPECT_EQ(rig.ctx->pictureWidth, 704);

  rig.window->SetVisible(true);
  rig.display->SetWindow(nullptr);
  rig.WriteAll({frames.begin() + 5, frames.begin() + 10});
  ASSERT_TRUE(rig.WaitDrained(3000));
  SleepMs(50);
  EXPECT_EQ(rig.window->PresentCount(), 0);
}
