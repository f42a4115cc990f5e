// The map in the main frame: a motion alarm of a camera on the simulator
// brings the camera's map into the view and makes its icon blink; the map
// shown at the close is remembered in config.ini.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <filesystem>

#include "CDragIcon.h"
#include "CElectroMapView.h"
#include "CIDevice.h"
#include "CMainFrame.h"
#include "CMapTree.h"
#include "FrameFixture.h"
#include "ControlHandler.h"
#include "DevSim.h"
#include "DeviceFakes.h"
#include "MapStore.h"
#include "Profile.h"
#include "Util.h"
#include "Vidlink.h"

namespace vimra {
namespace {

namespace fs = std::filesystem;

using test::ProcessUntil;

class MapFrameTest : public test::FrameDbTest {
 protected:
  void SetUp() override {
    FrameDbTest::SetUp();
    for (const char* name : {"site.bmp", "yard.bmp"}) {
      QImage image(500, 400, QImage::Format_RGB32);
      image.fill(QColor(0xe8, 0xe0, 0xc8));
      ASSERT_TRUE(image.save(QString::fromStdString(home_.file(name))));
    }
  }
};

TEST_F(MapFrameTest, AnAlarmFromTheSimulatorMakesItsDevicesIconBlink) {
  devsim::DevSimOptions options;
  options.fast = true;
  options.events.push_back({50, devsim::MotionEvent(1, {{0, 0, 0, 100, 100}})});
  devsim::DevSim sim(options);
  ASSERT_TRUE(sim.Start());
  OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
  {
    CMainFrame frame(Options());
    ASSERT_EQ(frame.OnCreate(), 0);
    {
      auto t = std::make_unique<TriggerInfo>();
      t->ID = 5;
      t->TriggerProc = TriggerEmap;
      std::lock_guard<std::mutex> lock(theApp.TriggerLock);
      frame.Schedules().Triggers()[5] = std::move(t);
    }
    DeviceInfo info = test::SimulatorCamera(frame.Devices().TakeDeviceId(), "Gate", sim.Port());
    info.TriggerID[kAlarmKindMotion] = 5;
    auto* camera = new CIPCamera(info);
    ASSERT_EQ(frame.Devices().InsertDevice(camera), 1);

    // Two maps; the camera's icon on the second, the first shown.
    emap::MapStore& maps = frame.Maps();
    uint32_t n = 0;
    maps.random = [&n] { return n++; };
    for (const char* name : {"site.bmp", "yard.bmp"}) {
      const std::string path = home_.file(name);
      ASSERT_EQ(frame.OnMapMessage(emap::WM_MAP_ADD, 0, reinterpret_cast<intptr_t>(&path)), 1);
    }
    emap::CElectroMapView* view = frame.MapView();
    view->SetLocked(false);
    view->AddDeviceIcon(camera->GetID(), 200, 150);
    emap::EMapRecord* cameraMap = maps.FindMapOfDevice(camera->GetID());
    ASSERT_EQ(cameraMap, maps.FindMap(2));
    ASSERT_EQ(frame.OnMapMessage(emap::WM_MAP_SELECT, 1, 0), 1);
    ASSERT_EQ(view->CurrentMap(), maps.FindMap(1));
    emap::CDragIcon* icon = emap::DragIconOf(*cameraMap->icons.at(camera->GetID()));
    EXPECT_TRUE(icon->isHidden());

    ASSERT_EQ(camera->Connect(0), 1);  // its event channel receives the motion
    ASSERT_TRUE(ProcessUntil([&] { return icon->IsBlinking(); }));
    EXPECT_EQ(view->CurrentMap(), cameraMap);
    EXPECT_FALSE(icon->isHidden());
    // The tree's selection is not the alarm's: it stays on the map added last.
    EXPECT_EQ(emap::CMapTree::MapIdOf(frame.MapTreeCtrl()->currentItem()), 2u);

    frame.RestoreLayout();  // the main view's tabs, as the program does once it shows
    frame.View()->SelectPaneTab(frame.EmapView());
    frame.ShowDockedPane(frame.MapTree(), frame.DeviceBar(), true);
    frame.resize(1000, 700);
    test::SaveScreenshot(&frame, "emap_frame");

    // Deleting the camera takes its icon window and its row at once.
    const uint32_t cameraId = camera->GetID();
    QPointer<emap::CDragIcon> gone = icon;
    frame.Devices().DeleteDevice(camera, 1);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(maps.FindMapOfDevice(cameraId), nullptr);
    std::vector<emap::EMapElementRecord> rows;
    ASSERT_TRUE(emap::ReadIconRows(2, &rows));
    EXPECT_TRUE(rows.empty());

    // The shown map and its state are remembered at the close.
    frame.CloseForShutdown();
    const std::string ini = GetAppDir() + "config.ini";
    EXPECT_EQ(GetPrivateProfileInt("EMAP", "show map id", 0, ini.c_str()), 2);
    EXPECT_EQ(GetPrivateProfileInt("EMAP", "map state", 0, ini.c_str()), 1);
  }
  OVNET_Cleanup();
}

}  // namespace
}  // namespace vimra
