// The alarm pipeline in the main frame, end to end against the device
// simulator: motion events of a camera become alarm list rows, rows of
// table ALARM, a pop-up playing the camera's stream and an alarm record.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "AlarmList.h"
#include "CIDevice.h"
#include "CMainFrame.h"
#include "ClientFixture.h"
#include "ControlHandler.h"
#include "DevSim.h"
#include "DeviceFakes.h"
#include "MediaStreamer.h"
#include "NoTimers.h"
#include "Vidlink.h"

namespace vimra {
namespace {

namespace fs = std::filesystem;

using test::ProcessUntil;

int AlarmLogRows() {
  db::Recordset rs;
  db::OpenAlarmRecordset(rs, "SELECT * FROM [ALARM]");
  return static_cast<int>(rs.RecordCount());
}

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path().string());
  return files;
}

class AlarmFrameTest : public test::ClientDbTest {};

TEST_F(AlarmFrameTest, MotionEverySecondForTwentySecondsGivesFourAlarms) {
  const std::string root = home_.file("D");
  fs::create_directories(root);
  test::WriteFile(home_.file("config.ini"), "[RECORD ROOTS]\nD=" + root + "\n");

  devsim::DevSimOptions options;
  options.fast = true;
  // Twenty motion messages; the frame's alarm clock makes them a second apart.
  for (int i = 0; i < 20; ++i) options.events.push_back({20, devsim::MotionEvent(1, {{0, 0, 0, 100, 100}})});
  devsim::DevSim sim(options);
  sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());
  OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
  {
    test::NoTimers timers;
    FrameOptions o;
    o.timers = &timers;
    o.searchPort = 0;
    CMainFrame frame(o);
    ASSERT_EQ(frame.OnCreate(), 0);
    frame.SetRecordDrive('D');
    uint32_t alarmClock = 0;
    frame.Workers().Alarm()->AlarmTick = [&alarmClock] { return alarmClock += 1000; };
    {
      auto t = std::make_unique<TriggerInfo>();
      t->ID = 5;
      t->TriggerProc = TriggerAlarmLog | TriggerRecord | TriggerPopup;
      t->RecSpan = 30;
      std::lock_guard<std::mutex> lock(theApp.TriggerLock);
      frame.Schedules().Triggers()[5] = std::move(t);
    }
    DeviceInfo info = test::SimulatorCamera(frame.Devices().TakeDeviceId(), "Gate", sim.Port());
    info.PlayStreamMode = 1;  // the live view shows the second stream
    info.TriggerID[kAlarmKindMotion] = 5;
    auto* camera = new CIPCamera(info);
    ASSERT_EQ(frame.Devices().InsertDevice(camera), 1);
    test::FakeVidlink lib(/*forward=*/true);
    ASSERT_EQ(camera->Connect(0), 1);  // a running client, as a live view has

    COV_ListCtrl* list = frame.AlarmListCtrl();
    ASSERT_TRUE(ProcessUntil([&] { return alarmClock >= 20000; }));  // every motion message posted
    ASSERT_TRUE(ProcessUntil([&] { return list->topLevelItemCount() == 4 && AlarmLogRows() == 4; }));
    EXPECT_EQ(list->topLevelItem(0)->text(4), "Gate");

    // The pop-up shows the camera from its own client on the live-view stream.
    CPopPlayer* popup = frame.Popup(0);
    ASSERT_TRUE(ProcessUntil([&] { return popup->isVisible(); }));
    EXPECT_EQ(frame.Popups().DeviceOf(0), camera->GetID());
    EXPECT_EQ(popup->windowTitle(), "Gate");
    EXPECT_FALSE(frame.Popup(1)->isVisible());
    ASSERT_EQ(lib.starts.size(), 2u);
    EXPECT_EQ(lib.starts[1].channel, 1 + 4);
    EXPECT_EQ(lib.starts[1].videoWnd, popup->VideoWnd());
    EXPECT_TRUE(sim.WaitForRequest("DESCRIBE rtsp://127.0.0.1:" + std::to_string(sim.Port()) + "/5 ", 1, 10000));
    ASSERT_TRUE(ProcessUntil([&] { return OVNET_GetClientState(frame.Popups().ClientOf(0)) == 0; }));

    // One alarm record, extended by the later alarms, under Record/Alarm.
    ASSERT_TRUE(ProcessUntil([&] { return !FilesUnder(root + "/Record/Alarm").empty(); }));
    EXPECT_EQ(FilesUnder(root + "/Record/Alarm").size(), 1u);
    frame.ShowDockedPane(frame.AlarmList(), frame.ListBar(), true);
    frame.resize(1000, 700);
    test::SaveScreenshot(&frame, "alarm_frame");
    test::SaveScreenshot(popup, "alarm_popup");
    frame.CloseForShutdown();
  }
  OVNET_Cleanup();
}

}  // namespace
}  // namespace vimra
