// Monitors and screens: the monitor dialog's proposal, the screens on their
// monitors, the display saved in config.ini and restored, and the change
// from three screens to two.
#include <QApplication>

#include "CVideoPane.h"
#include "ClientFixture.h"
#include "LiveViewFakes.h"
#include "MonitorConfig.h"
#include "Profile.h"
#include "ScreenSet.h"
#include "Util.h"

namespace vimra {
namespace {

std::vector<QRect> Monitors(int n) {
  std::vector<QRect> m;
  for (int i = 0; i < n; ++i) m.push_back(QRect(1920 * i, i % 2 ? 0 : 60, 1920, 1080));
  return m;
}

TEST(MonitorChoice, ProposalFromTheSettingAndTheMonitorsFound) {
  struct Case {
    int monitors, proposal;
    int chosen, checked, enabledCount;
  };
  const Case cases[] = {
      {4, 3, 3, 1276, 3},                         // one, two and four enabled; 3 kept
      {2, 9, 1, 1276, 2},                         // more than found: back to 1
      {17, 16, 16, 1077, 6},                      // only the first 16 count
      {16, 12, 12, 1076, 6}, {4, 0, 1, 1276, 3},  // nothing saved
      {0, 0, 1, 0, 0},                            // no monitor: nothing checked, nothing enabled
      {9, 5, 5, 1276, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.monitors << " monitors, proposal " << c.proposal);
    MonitorEntries entries{};
    MonitorChoice choice;
    choice.Start(Monitors(c.monitors), &entries, c.proposal);
    EXPECT_EQ(choice.found, std::min(c.monitors, 16));
    EXPECT_EQ(choice.chosen, c.chosen);
    EXPECT_EQ(choice.previewCount, c.chosen);
    EXPECT_EQ(choice.checkedRadio, c.checked);
    EXPECT_EQ(std::count(choice.enabled.begin(), choice.enabled.end(), true), c.enabledCount);
    EXPECT_EQ(choice.EndsAtOnce(), c.monitors == 1);
    if (c.monitors >= 2) {
      EXPECT_EQ(entries[1].number, 2);
      EXPECT_EQ(entries[1].left, 1920);
      EXPECT_EQ(entries[1].right, 3840);
      EXPECT_EQ(entries[1].bottom, 1080);
    }
  }
  MonitorEntries entries{};
  MonitorChoice choice;
  choice.Start(Monitors(4), &entries, 3);
  choice.Click(1074);
  EXPECT_EQ(choice.chosen, 4);
  EXPECT_EQ(choice.checkedRadio, 1074);
}

class Screens : public test::ClientDbTest {
 protected:
  void TearDown() override {
    SetMonitorProviderForTest(nullptr);
    SetMonitorDialogHandlerForTest(nullptr);
    test::ClientDbTest::TearDown();
  }
  std::string Ini(const std::string& section, const std::string& key) {
    return ProfileString(home_.file("config.ini"), section, key, "<missing>");
  }
  MonitorEntries Entries(int n) {
    MonitorEntries e{};
    MonitorChoice choice;
    choice.Start(Monitors(n), &e, n);
    return e;
  }
  test::FakeHost host_;
};

TEST_F(Screens, DialogProposesTheSavedCountAndEndsByItselfOnOneMonitor) {
  test::WriteFile(home_.file("config.ini"), "[MONITOR]\nShowMonitors=3\n");
  SetMonitorProviderForTest([](std::vector<QRect>* m) {
    *m = Monitors(4);
    return true;
  });
  int asked = 0;
  SetMonitorDialogHandlerForTest([&](CMonitorConfig& dialog) {
    ++asked;
    EXPECT_EQ(dialog.Chosen(), 3);
    return 1;  // OK without a click
  });
  MonitorEntries entries{};
  int chosen = 0;
  EXPECT_TRUE(RunMonitorDialog(nullptr, &entries, &chosen));
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(entries[3].number, 4);

  // One monitor: no dialog, one screen.
  SetMonitorProviderForTest([](std::vector<QRect>* m) {
    *m = Monitors(1);
    return true;
  });
  EXPECT_TRUE(RunMonitorDialog(nullptr, &entries, &chosen));
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(asked, 1);

  // A failed enumeration says so and goes on with what was found.
  SetMonitorProviderForTest([](std::vector<QRect>* m) {
    *m = Monitors(2);
    return false;
  });
  SetMonitorDialogHandlerForTest([](CMonitorConfig& dialog) {
    dialog.ClickRadio(1277);
    return 0;  // cancelled
  });
  EXPECT_FALSE(RunMonitorDialog(nullptr, &entries, &chosen));
  EXPECT_EQ(messages_, std::vector<std::string>{"Get Monitor Info failed!"});
}

TEST_F(Screens, FurtherScreensCoverTheirMonitors) {
  ScreenSet screens(&host_);
  ASSERT_EQ(screens.CreateScreens(Entries(3), 3), 1);
  EXPECT_EQ(screens.count, 3);
  EXPECT_EQ(Ini("MONITOR", "ShowMonitors"), "3");
  EXPECT_EQ(screens.panes[0]->parentWidget(), nullptr);  // the main view adopts it
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    CVideoPaneContainer* h = screens.hosts[i - 1];
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->geometry(), Monitors(3)[i]);  // the i-th monitor, counting from 0
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(screens.panes[i]->parentWidget(), h);
    EXPECT_EQ(screens.panes[i]->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(screens.panes[i]->Screen(), i);
  }
  // More than one screen: refused, nothing changes.
  EXPECT_EQ(screens.CreateScreens(Entries(2), 2), 0);
  EXPECT_EQ(screens.count, 3);

  // Three screens to two: screen 0's pane keeps its layout, screen 1 gets a
  // new pane (the default layout) and a new host, screen 2 is gone.
  screens.panes[0]->SetLayout(16);
  screens.panes[1]->SetLayout(4);
  CVideoPane* first = screens.panes[0];
  ASSERT_EQ(screens.DestroyExtraScreens(), 1);
  EXPECT_EQ(screens.count, 1);
  EXPECT_EQ(screens.panes[2], nullptr);
  EXPECT_EQ(screens.hosts[1], nullptr);
  ASSERT_EQ(screens.CreateScreens(Entries(2), 2), 1);
  EXPECT_EQ(screens.panes[0], first);
  EXPECT_EQ(first->PaneCount(), 16);
  EXPECT_EQ(screens.panes[1]->PaneCount(), 9);
  EXPECT_EQ(screens.panes[2], nullptr);
  EXPECT_EQ(Ini("MONITOR", "ShowMonitors"), "2");
}

TEST_F(Screens, DisplayIsSavedAndRestored) {
  auto* gate = host_.Add(std::make_unique<test::FakeCamera>(10, "Gate"));
  auto* hall = host_.Add(std::make_unique<test::FakeCamera>(20, "Hall"));
  host_.devices[25] = nullptr;  // an entry without a device still takes a number
  auto* yard = host_.Add(std::make_unique<test::FakeCamera>(30, "Yard"));
  {
    ScreenSet screens(&host_);
    ASSERT_EQ(screens.CreateScreens(Entries(3), 3), 1);
    screens.panes[0]->SetLayout(4);
    screens.panes[2]->SetLayout(16);
    ASSERT_EQ(screens.panes[2]->StartLiveView(gate, screens.panes[2]->PlayerInCell(5)), 1);
    ASSERT_EQ(screens.panes[0]->StartLiveView(hall, screens.panes[0]->PlayerInCell(0)), 1);
    gate->recording = true;  // by hand: no schedule
    hall->recording = true;
    hall->SetRecScheduleID(3);  // by hand, but with a schedule
    screens.SaveDisplay(&host_.devices);
  }
  EXPECT_EQ(Ini("DISPLAY", "Layout0"), "4");
  EXPECT_EQ(Ini("DISPLAY", "Layout1"), "9");
  EXPECT_EQ(Ini("DISPLAY", "Layout2"), "16");
  EXPECT_EQ(Ini("Device 1", "ID"), "10");
  EXPECT_EQ(Ini("Device 1", "Live view"), "2");
  EXPECT_EQ(Ini("Device 1", "Manual record"), "1");
  EXPECT_EQ(Ini("Device 2", "Live view"), "0");
  EXPECT_EQ(Ini("Device 2", "Manual record"), "<missing>");
  EXPECT_EQ(Ini("Device 3", "ID"), "<missing>");
  EXPECT_EQ(Ini("Device 4", "ID"), "30");
  EXPECT_EQ(Ini("Device 4", "Live view"), "<missing>");

  // The next start: the layouts come back and each view opens in the first
  // free shown player of its screen.
  for (auto* d : {gate, hall, yard}) {
    d->viewOpen = false;
    d->calls.clear();
  }
  ScreenSet screens(&host_);
  ASSERT_EQ(screens.CreateScreens(Entries(3), 3), 1);
  screens.panes[2]->SetLayout(4);
  ASSERT_EQ(screens.panes[2]->StartLiveView(yard, screens.panes[2]->PlayerInCell(0)), 1);
  screens.RestoreDisplay(&host_.devices);
  EXPECT_EQ(screens.panes[0]->PaneCount(), 4);
  EXPECT_EQ(screens.panes[2]->PaneCount(), 16);
  EXPECT_EQ(screens.panes[2]->PlayerInCell(1)->Device(), gate);  // cell 0 was taken
  EXPECT_EQ(screens.panes[0]->PlayerInCell(0)->Device(), hall);
  EXPECT_EQ(gate->calls,
            std::vector<std::string>{"StartView " + std::to_string(screens.panes[2]->PlayerInCell(1)->DisplayHandle()) +
                                     " 16"});
  EXPECT_EQ(gate->GetViewTag(), 2);

  // A saved view that names no screen, or a full screen, is not opened.
  WritePrivateProfileString("Device 4", "Live view", "7", home_.file("config.ini").c_str());
  yard->viewOpen = false;
  yard->calls.clear();
  screens.RestoreDisplay(&host_.devices);
  EXPECT_FALSE(yard->viewOpen);
}

TEST_F(Screens, OperationsOverAllScreensSkipAPaneThatCouldNotBeMade) {
  ScreenSet screens(&host_);
  int made = 0;
  screens.makePane = [&]() -> CVideoPane* { return made++ == 1 ? nullptr : new CVideoPane(&host_); };
  EXPECT_EQ(screens.CreateScreens(Entries(3), 3), 0);
  EXPECT_EQ(screens.count, 3);  // the count stays, screen 1 has no pane
  EXPECT_EQ(screens.panes[1], nullptr);
  auto* gate = host_.Add(std::make_unique<test::FakeCamera>(10, "Gate"));
  EXPECT_EQ(screens.FindDevicePlayer(gate), nullptr);
  screens.StopDeviceView(gate);
  screens.UpdateDeviceCaption(gate);
  screens.SetDeviceRecord(gate, true, true);
  screens.ReconnectDevice(gate, true, true);
  screens.DeviceRecordCommand(gate, 0);
  screens.KillPatrolTimers();
  screens.StopPatrolAll();
  screens.SaveDisplay(&host_.devices);
  screens.RestoreDisplay(&host_.devices);
  EXPECT_EQ(Ini("DISPLAY", "Layout0"), "9");
  EXPECT_EQ(Ini("DISPLAY", "Layout1"), "<missing>");
}

}  // namespace
}  // namespace vimra
