// Live video in a Qt widget, as the client's panes show it: the picture
// fills the widget, and a region reported by a motion event is outlined in
// red. Each test saves what the widget shows (grab()) as a PNG beside the
// test program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <string>

#include "ClientContext.h"
#include "ClientFixture.h"
#include "Clock.h"
#include "ControlHandler.h"
#include "DevSim.h"
#include "MediaStreamer.h"
#include "DisplayFixture.h"
#include "QtApp.h"
#include "VideoWidget.h"
#include "Vidlink.h"

namespace vimra::test {
namespace {

// What the widget shows now, saved as `name` in the working folder.
QImage Shot(VideoWidget& widget, const char* name) {
  QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.save(QDir::current().filePath(name));
  return image;
}

// The B, G, R, X bytes of an image, row after row.
std::vector<uint8_t> Bytes(const QImage& image) {
  std::vector<uint8_t> out;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = image.constScanLine(y);
    out.insert(out.end(), row, row + image.width() * 4);
  }
  return out;
}

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

// Red pixels of the top right corner, where "Rec" is written.
int RedInRecCorner(const QImage& shot) {
  int n = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = shot.width() - 24; x < shot.width(); ++x) n += IsRed(shot.pixel(x, y)) ? 1 : 0;
  return n;
}

// Runs the GUI thread's events until `done` holds, at most `timeoutMs`;
// between the checks it waits for the widget's next presented picture.
template <typename Done>
bool WaitWhilePictures(VideoWidget& widget, int timeoutMs, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    QCoreApplication::processEvents();
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The GUI thread's own events are run again at least every 50 ms.
    widget.Binding()->WaitForPresented(widget.Binding()->PresentedCount() + 1,
                                       std::min(left, std::chrono::milliseconds(50)));
  }
}

// Waits until the widget got a picture.
bool WaitForPicture(VideoWidget& widget, int timeoutMs) {
  return WaitWhilePictures(widget, timeoutMs, [&] { return widget.Binding()->HasNewPicture(); });
}

// Waits until the widget got a picture drawn wholly after this call: the
// picture being drawn now may predate what the test just saw happen.
bool WaitForPictureDrawnAfterNow(VideoWidget& widget, int timeoutMs) {
  const uint64_t now = widget.Binding()->PresentedCount();
  return WaitWhilePictures(widget, timeoutMs, [&] { return widget.Binding()->PresentedCount() >= now + 2; });
}

class LiveView : public WithQtApp<QApplication> {};

}  // namespace

TEST_F(LiveView, FillsTheWidgetAndOutlinesAMotionRegion) {
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  VideoWidget widget;
  widget.resize(352, 288);
  widget.show();
  DisplayRig rig(96, widget.Handle());
  ASSERT_TRUE(rig.Start());
  rig.WriteAll({frames.begin(), frames.begin() + 25});
  ASSERT_TRUE(rig.WaitDrained(20000));
  ASSERT_TRUE(WaitForPicture(widget, 20000));
  const QImage live = Shot(widget, "live_view.png");
  ASSERT_EQ(live.size(), QSize(352, 288));
  EXPECT_LT(MeanDifference(Bytes(live), FfmpegPicture("h264_704x576.h264", 24, 352, 288)), 6.0);

  // What the event receiver does with a "CMD:MD" report of region 0 over
  // the lower right quarter of the reference picture.
  rig.ctx->StoreRegionRect(0, {352, 288, 704, 576});
  rig.ctx->motionTicks[0] = TickMs();
  rig.ctx->motionBits = 1;
  rig.Write(frames[25]);
  ASSERT_TRUE(WaitForPicture(widget, 20000));
  const QImage motion = Shot(widget, "live_view_motion.png");
  EXPECT_TRUE(IsRed(motion.pixel(176, 144)));
  EXPECT_TRUE(IsRed(motion.pixel(300, 144)));
  EXPECT_TRUE(IsRed(motion.pixel(176, 250)));
  EXPECT_TRUE(IsRed(motion.pixel(351, 287)));
  EXPECT_FALSE(IsRed(motion.pixel(100, 100)));
}

TEST_F(LiveView, PlaysTheSimulatorsLiveStreamWithTheMotionOutline) {
  // Every picture of the sample as ffmpeg decodes and scales it.
  std::string all;
  ASSERT_EQ(RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", DataFile("h264_704x576.h264"), "-vf",
                        "scale=352:288", "-f", "rawvideo", "-pix_fmt", "bgr0", "-"},
                       &all),
            0);
  const size_t pictureBytes = 352 * 288 * 4;
  ASSERT_GT(all.size(), pictureBytes);
  auto closest = [&](const QImage& shot) {
    double best = 255;
    for (size_t at = 0; at + pictureBytes <= all.size(); at += pictureBytes)
      best = std::min(best, MeanDifference(Bytes(shot), all.substr(at, pictureBytes)));
    return best;
  };

  for (int16_t transport : {OVNET_TRANSPORT_RTSP_TCP, OVNET_TRANSPORT_RTSP_UDP}) {
    SCOPED_TRACE(testing::Message() << "transport " << transport);
    devsim::DevSimOptions options;
    // Motion in region 0 from 1.5 s on, reported again every half second, so
    // that its outline stays however late a loaded machine draws.
    options.events = {{1500, devsim::MotionEvent(1, {{0, 352, 288, 704, 576}})}};
    for (int i = 0; i < 120; ++i) options.events.push_back({500, options.events[0].bytes});
    devsim::DevSim sim(options);
    sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
    ASSERT_TRUE(sim.Start());
    StartLibrary();
    VideoWidget widget;
    widget.resize(352, 288);
    widget.show();
    NotifyLog log;
    OVNET_ClientInfo info = MakeInfo(transport, sim.Port(), &log);
    info.view = 1;
    info.videoWnd = reinterpret_cast<void*>(widget.Handle());
    OVNET_HANDLE h = OVNET_ClientStart(&info);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(log.WaitForStates({1, 0}, 20000));
    ASSERT_TRUE(WaitForPicture(widget, 20000));
    const QImage live = Shot(widget, transport == 1 ? "live_view_devsim_tcp.png" : "live_view_devsim_udp.png");
    ASSERT_EQ(live.size(), QSize(352, 288));
    // One of the sample's pictures, over the whole widget.
    EXPECT_LT(closest(live), 8.0);

    // The device reports motion in region 0: the next pictures carry its
    // outline (and "Rec" beside it once records are written).
    ASSERT_TRUE(log.WaitForClass(OVNET_EVT_MOTION, 1, 20000));
    ASSERT_TRUE(WaitForPictureDrawnAfterNow(widget, 20000));
    const QImage motion =
        Shot(widget, transport == 1 ? "live_view_devsim_tcp_motion.png" : "live_view_devsim_udp_motion.png");
    EXPECT_TRUE(IsRed(motion.pixel(176, 144)));
    EXPECT_TRUE(IsRed(motion.pixel(351, 287)));
    EXPECT_TRUE(IsRed(motion.pixel(300, 144)));
    EXPECT_FALSE(IsRed(motion.pixel(100, 100)));
    EXPECT_EQ(RedInRecCorner(motion), 0);

    // While the client records, "Rec" stands in red in the top right corner.
    TempDir records;
    const std::string path = records.file("live.h264");
    ASSERT_EQ(OVNET_ClientStartRecord(h, path.c_str(), 60), 1);
    ASSERT_TRUE(log.WaitForClass(OVNET_EVT_RECORD, 1, 20000));
    ASSERT_TRUE(WaitForPictureDrawnAfterNow(widget, 20000));
    const QImage recording =
        Shot(widget, transport == 1 ? "live_view_devsim_tcp_rec.png" : "live_view_devsim_udp_rec.png");
    EXPECT_GT(RedInRecCorner(recording), 10);
    EXPECT_EQ(OVNET_ClientStopRecord(h), 1);
    EXPECT_EQ(OVNET_ClientStop(h), 1);
  }
}

}  // namespace vimra::test
