// The grid as the operator uses it: two cameras of the device simulator
// dropped into players of a 4-pane layout play there, and keep playing when
// the layout changes to 9 panes. What the grid shows is saved as PNG under
// build-test/screenshots.
#include <QApplication>
#include <QMimeData>
#include <set>

#include "CVideoPane.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DeviceDrag.h"
#include "LiveViewFakes.h"
#include "MediaStreamer.h"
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

  CIDevice* AddCamera(uint32_t id, const std::string& name, uint16_t port) {
    DeviceInfo info;
    info.Type = 3;
    info.ID = id;
    info.Name = name;
    info.Host = "127.0.0.1";
    info.RtspPort = port;
    info.User = "admin";
    info.Password = "12345";
    info.ChannelNum = 1;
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

}  // namespace
}  // namespace vimra
