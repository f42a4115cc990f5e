// The grid as the operator uses it: two cameras of the device simulator
// dropped into players of a 4-pane layout play there, and keep playing when
// the layout changes to 9 panes. What the grid shows is saved as PNG under
// build-test/screenshots.
#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <set>

#include "CVideoPane.h"
#include "CWindowScroller.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DeviceDrag.h"
#include "DeviceFakes.h"
#include "LiveViewFakes.h"
#include "MediaStreamer.h"
#include "QueuedPtzHost.h"
#include "Vidlink.h"

namespace vimra {
namespace {

class GridPlays : public test::ClientDbTest {
 protected:
  static void SetUpTestSuite() {
    OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
    OVNET_SetWaitTime(5, -1, 1);
  }
  static void TearDownTestSuite() { OVNET_Cleanup(); }

  CIDevice* AddCamera(uint32_t id, const std::string& name, uint16_t port, int channel = 1) {
    DeviceInfo info = test::SimulatorCamera(id, name, port, channel);
    info.Protocol = 1;  // RTP interleaved in the RTSP connection
    auto device = std::make_unique<CIPCamera>(info);
    CIDevice* raw = device.get();
    host_.devices[id] = std::move(device);
    return raw;
  }

  // As the device tree's drag of the device ends over the player.
  static bool Drop(CVideoPlayer* player, uint32_t id) {
    const std::unique_ptr<QMimeData> data(NewDeviceDragData(id));
    return player->Drop(data.get());
  }

  // Runs the GUI thread until both players show a picture of their display's
  // size.
  static bool WaitForPictures(const std::vector<CVideoPlayer*>& players) {
    return test::WaitUntil([&] {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      for (CVideoPlayer* p : players) {
        p->Display()->grab();  // a paint takes the latest picture
        if (p->Display()->PictureSize() != p->Display()->size()) return false;
      }
      return true;
    });
  }

  // Distinct colours inside a player's picture: a test picture has many,
  // the plain background one.
  static size_t Colours(const QImage& shot, const QRect& area) {
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 3)
      for (int x = area.left(); x <= area.right(); x += 3) colours.insert(shot.pixel(x, y));
    return colours.size();
  }

  test::FakeHost host_;
};

TEST_F(GridPlays, TwoSimulatorCamerasInFourThenNinePanes) {
  devsim::DevSimOptions options;
  options.audio = "";
  devsim::DevSim sim(options);
  sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());
  CIDevice* gate = AddCamera(10, "Gate", sim.Port());
  CIDevice* hall = AddCamera(20, "Hall", sim.Port());

  CVideoPane pane(&host_);
  host_.panes.push_back(&pane);
  pane.resize(2 * 354 + 3, 2 * 310 + 3);
  pane.show();
  pane.SetLayout(4);
  CVideoPlayer* first = pane.PlayerInCell(0);
  CVideoPlayer* last = pane.PlayerInCell(3);
  ASSERT_TRUE(Drop(first, 10));
  ASSERT_TRUE(Drop(last, 20));
  EXPECT_EQ(first->Device(), gate);
  EXPECT_EQ(last->Device(), hall);
  ASSERT_TRUE(WaitForPictures({first, last}));
  EXPECT_EQ(first->Bar()->Text(), "Gate");

  QImage four = test::SaveScreenshot(&pane, "grid_4_panes");
  for (CVideoPlayer* p : {first, last}) {
    const QRect picture = p->Display()->geometry().translated(p->pos());
    EXPECT_GT(Colours(four, picture), 50u) << p->Index();
  }
  // The players without a device show the plain background.
  const QRect empty = pane.PlayerInCell(1)->Display()->geometry().translated(pane.PlayerInCell(1)->pos());
  EXPECT_EQ(Colours(four, empty), 1u);

  // Nine panes: the same players in smaller cells, the second stream.
  pane.SetLayout(9);
  EXPECT_EQ(pane.PlayerInCell(0), first);
  ASSERT_TRUE(WaitForPictures({first, last}));
  QImage nine = test::SaveScreenshot(&pane, "grid_9_panes");
  for (CVideoPlayer* p : {first, last}) {
    const QRect picture = p->Display()->geometry().translated(p->pos());
    EXPECT_EQ(p->Display()->PictureSize(), picture.size());
    EXPECT_GT(Colours(nine, picture), 50u) << p->Index();
  }
  EXPECT_EQ(gate->GetState(0), kStatePlaying);
  EXPECT_EQ(hall->GetState(0), kStatePlaying);

  pane.StopLiveView(gate);
  pane.StopLiveView(hall);
  EXPECT_FALSE(gate->IsViewOpen());
}

// PTZ by mouse drag from a player: a middle press opens the drag window at
// the player's centre, a click runs the camera, a turn stops and turns it,
// and another device dropped on the player ends the window with a stop to
// the camera that moved, before its live view goes.
TEST_F(GridPlays, AMiddlePressSteersThePlayersCameraUntilItShowsAnother) {
  devsim::DevSim sim;
  ASSERT_TRUE(sim.Start());
  AddCamera(10, "Gate", sim.Port(), 1);
  AddCamera(20, "Hall", sim.Port(), 2);
  DeviceRequestQueue queue(
      [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
  SetClientStopQueue(&queue);
  QueuedDeviceCalls calls(queue, [this](uint32_t id) { return host_.GetDevice(id); });
  QueuedPtzHost ptz(calls, [] { return nullptr; });
  host_.ptz = &ptz;

  CVideoPane pane(&host_);
  host_.panes.push_back(&pane);
  pane.resize(403, 203);
  pane.show();
  pane.SetLayout(1);
  CVideoPlayer* player = pane.PlayerInCell(0);
  ASSERT_TRUE(Drop(player, 10));
  QTest::mousePress(player, Qt::MiddleButton, {}, QPoint(5, 5));
  CWindowScroller* w = CWindowScroller::Active();
  ASSERT_NE(w, nullptr);
  const QPoint centre = player->mapToGlobal(QPoint(player->width() / 2, player->height() / 2));
  EXPECT_EQ(w->Origin(), centre);
  // As the window that holds the mouse gets them.
  auto mouse = [&](QEvent::Type type, int dx, int dy, Qt::MouseButton button) {
    const QPoint global = centre + QPoint(dx, dy);
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  mouse(QEvent::MouseMove, 60, 0, Qt::NoButton);
  mouse(QEvent::MouseButtonPress, 60, 0, Qt::LeftButton);
  ASSERT_TRUE(sim.WaitForPtz(1, 10000));
  mouse(QEvent::MouseMove, 0, -40, Qt::NoButton);
  ASSERT_TRUE(sim.WaitForPtz(3, 10000));
  QImage shot = pane.grab().toImage();
  {
    QPainter p(&shot);
    p.drawPixmap(pane.mapFromGlobal(w->geometry().topLeft()), w->grab());
  }
  shot.save(QString(VIMRA_SCREENSHOT_DIR) + "/ptz_drag_on_player.png");

  ASSERT_TRUE(Drop(player, 20));
  EXPECT_EQ(CWindowScroller::Active(), nullptr);
  ASSERT_TRUE(sim.WaitForPtz(4, 10000));
  EXPECT_TRUE(queue.WaitIdle(std::chrono::seconds(5)));
  const auto log = sim.PtzLog();
  ASSERT_EQ(log.size(), 4u);
  const long long expected[][2] = {{1, 4}, {1, 0}, {1, 1}, {1, 0}};  // channel, command
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].channel, expected[i][0]) << i;
    EXPECT_EQ(log[i].command, expected[i][1]) << i;
    EXPECT_EQ(log[i].speed, 31) << i;
  }
  EXPECT_GE(log[2].time - log[1].time, kTurnPause);
  host_.ptz = nullptr;
  pane.StopLiveView(host_.GetDevice(20));
  SetClientStopQueue(nullptr);
}

}  // namespace
}  // namespace vimra
