// The screens in the main frame: full screen through the pop-out window and
// back, the pop-out of a tab, the tabs of further screens that borrow their
// screen's grid, the monitor set-up's tabs, a device moved between screens
// and the device the PTZ pane steers.
#include <QApplication>
#include <QMimeData>
#include <QTest>

#include "CGuiTabWnd.h"
#include "CMainFrame.h"
#include "CPopWndPane.h"
#include "CVideoPane.h"
#include "ClientFixture.h"
#include "DeviceDrag.h"
#include "DeviceMessages.h"
#include "IPtzHost.h"
#include "LangPack.h"
#include "LiveViewFakes.h"
#include "LiveViewMessages.h"
#include "MonitorConfig.h"
#include "NoTimers.h"
#include "SmallWindows.h"
#include "UserRight.h"

namespace vimra {
namespace {

using test::NoTimers;

class FrameScreens : public test::ClientDbTest {
 protected:
  void TearDown() override {
    SetMonitorProviderForTest(nullptr);
    SetMonitorDialogHandlerForTest(nullptr);
    test::ClientDbTest::TearDown();
  }
  FrameOptions Options() {
    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    return o;
  }
  static QString Lang(uint32_t id) { return QString::fromStdString(lang::GetLangString(id)); }
  // Two monitors; the monitor dialog is answered with a click on the radio
  // button (0: cancelled).
  static void TwoMonitors(int radio) {
    SetMonitorProviderForTest([](std::vector<QRect>* m) {
      *m = {QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)};
      return true;
    });
    SetMonitorDialogHandlerForTest([radio](CMonitorConfig& dialog) {
      if (radio == 0) return 0;
      dialog.ClickRadio(radio);
      return 1;
    });
  }
  // The frame up as the application brings it: created, shown, its main
  // view's tabs built.
  static bool Start(CMainFrame& frame) {
    if (frame.OnCreate() != 0) return false;
    frame.show();
    frame.RestoreLayout();
    return true;
  }
  // A click on a tab of the main view, as the user makes it.
  static void ClickTab(CGuiTabWnd* tabs, int index) {
    tabs->LayoutTabs();
    const PaneRect r = tabs->Strip().Tabs()[index].rect;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(r.x + r.width - 3, r.y + 8));
  }
  // A camera of the frame's device map.
  static test::FakeCamera* AddCamera(CMainFrame& frame, uint32_t id, const std::string& name) {
    auto camera = std::make_unique<test::FakeCamera>(id, name);
    if (frame.Devices().InsertDevice(camera.get()) != 1) return nullptr;
    return camera.release();
  }
  // The device dropped on a cell of a screen's grid, as from the device tree.
  static bool DropOn(CMainFrame& frame, int screen, int cell, CIDevice* device) {
    std::unique_ptr<QMimeData> data(NewDeviceDragData(device->GetID()));
    return frame.Screens().panes[screen]->PlayerInCell(cell)->Drop(data.get());
  }
  NoTimers timers_;
};

TEST_F(FrameScreens, FullScreenGoesThroughThePopOutWindowAndEscapeBringsItBack) {
  CMainFrame frame(Options());
  ASSERT_TRUE(Start(frame));
  CGuiTabWnd* tabs = frame.View()->TabWnd();
  ASSERT_EQ(frame.Screens().count, 1);  // one monitor: no dialog
  CVideoPane* pane = frame.Screens().panes[0];
  ASSERT_EQ(tabs->Count(), 4);
  EXPECT_EQ(tabs->TabWindow(0), pane);
  EXPECT_EQ(tabs->TabCaption(0), Lang(153));
  CPopWndPane* pop = frame.PopWnd();

  pane->OnCommand(32939);
  EXPECT_TRUE(pane->IsFullScreen());
  EXPECT_EQ(tabs->Count(), 3);
  EXPECT_EQ(pop->HostedWindow(), pane);
  EXPECT_TRUE(pop->IsFullScreen());
  EXPECT_TRUE(pop->isVisible());
  EXPECT_TRUE(pop->shown);
  EXPECT_EQ(pop->windowTitle(), Lang(153));
  EXPECT_EQ(pane->parentWidget(), pop);
  test::SaveScreenshot(pop, "grid_full_screen");

  QTest::keyClick(pane->PlayerInCell(0), Qt::Key_Escape);
  EXPECT_FALSE(pane->IsFullScreen());
  EXPECT_FALSE(pop->isVisible());
  EXPECT_EQ(pop->HostedWindow(), nullptr);
  ASSERT_EQ(tabs->Count(), 4);
  EXPECT_EQ(tabs->TabWindow(0), pane);
  EXPECT_EQ(tabs->Current(), 0);
  EXPECT_EQ(tabs->TabCaption(0), Lang(153));
  EXPECT_TRUE(pane->isVisible());

  // Four tabs: the pop-out button does nothing. A removed device state tab
  // goes into the pop-out window and comes back at position 1 when that is
  // closed.
  tabs->OnPopOutButton();
  EXPECT_EQ(tabs->Count(), 4);
  QWidget* state = tabs->TabWindow(1);
  tabs->RemoveTab(state);
  EXPECT_EQ(pop->HostedWindow(), state);
  EXPECT_EQ(pop->windowTitle(), Lang(293));
  tabs->SelectTabAt(2);
  pop->close();
  EXPECT_FALSE(pop->isVisible());
  ASSERT_TRUE(test::WaitUntil([&] {
    QCoreApplication::processEvents();
    return tabs->Count() == 4;
  }));
  EXPECT_EQ(tabs->TabWindow(1), state);
  EXPECT_EQ(tabs->Current(), 1);
  frame.CloseForShutdown();
}

TEST_F(FrameScreens, ADeletedDeviceLeavesItsPlayerEvenWhenItsViewMayNotBeStopped) {
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  auto camera = std::make_unique<test::FakeCamera>(0, "Gate");
  ASSERT_EQ(frame.Devices().InsertDevice(camera.get()), 1);
  CIDevice* gate = camera.release();
  CVideoPane* pane = frame.Screens().panes[0];
  ASSERT_EQ(pane->StartLiveView(gate, pane->PlayerInCell(2)), 1);
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ?", {kAllRights & ~RightStopVideo}), 1);
  frame.Devices().DeleteDevice(gate, 1);
  EXPECT_EQ(pane->PlayerInCell(2)->Device(), nullptr);
  EXPECT_EQ(pane->FindPlayerOfDevice(gate), nullptr);
  frame.CloseForShutdown();
}

TEST_F(FrameScreens, TabsOfFurtherScreensBorrowTheirGrid) {
  TwoMonitors(1277);
  CMainFrame frame(Options());
  ASSERT_TRUE(Start(frame));
  ASSERT_EQ(frame.Screens().count, 2);
  CGuiTabWnd* tabs = frame.View()->TabWnd();
  ASSERT_EQ(tabs->Count(), 5);
  EXPECT_EQ(tabs->TabCaption(0), Lang(153) + "-1");
  EXPECT_EQ(tabs->TabCaption(1), "2");
  CVideoPane* second = frame.Screens().panes[1];
  CVideoPaneContainer* host = frame.Screens().hosts[0];
  EXPECT_EQ(second->parentWidget(), host);
  EXPECT_EQ(host->geometry(), QRect(1024, 0, 800, 600));

  // Clicking screen 2's tab borrows its grid into the main view...
  ClickTab(tabs, 1);
  EXPECT_EQ(tabs->Current(), 1);
  EXPECT_EQ(second->parentWidget(), frame.TabPage(1));
  EXPECT_EQ(second->geometry(), frame.TabPage(1)->rect());
  // ...and leaving it gives the grid back to its monitor.
  ClickTab(tabs, 0);
  EXPECT_EQ(second->parentWidget(), host);
  EXPECT_EQ(second->geometry(), QRect(0, 0, 800, 600));
  frame.CloseForShutdown();
}

TEST_F(FrameScreens, FewerScreensWhileAFurtherScreensTabIsCurrentLeaveScreenZerosGridInReach) {
  TwoMonitors(1277);
  CMainFrame frame(Options());
  ASSERT_TRUE(Start(frame));
  ASSERT_EQ(frame.Screens().count, 2);
  CGuiTabWnd* tabs = frame.View()->TabWnd();
  ClickTab(tabs, 1);
  ASSERT_EQ(tabs->Current(), 1);
  ASSERT_TRUE(frame.TabPage(1)->isVisible());

  TwoMonitors(1276);
  frame.OnMonitorSetup();
  ASSERT_EQ(frame.Screens().count, 1);
  CVideoPane* grid = frame.Screens().panes[0];
  ASSERT_EQ(tabs->Count(), 4);
  EXPECT_EQ(tabs->Current(), 0);
  EXPECT_EQ(tabs->TabWindow(0), grid);
  EXPECT_EQ(tabs->TabCaption(0), Lang(153));
  EXPECT_TRUE(grid->isVisible());
  // The page of the screen that went no longer covers the grid: what the
  // user clicks or drops there reaches the grid.
  EXPECT_FALSE(frame.TabPage(1)->isVisible());
  QWidget* hit = tabs->childAt(grid->geometry().center());
  EXPECT_TRUE(hit == grid || grid->isAncestorOf(hit)) << (hit ? hit->objectName().toStdString() : "nothing");
  test::SaveScreenshot(frame.View(), "monitor_setup_fewer_screens");
  frame.CloseForShutdown();
}

TEST_F(FrameScreens, MonitorSetUpAfterACancelledStartGivesScreenZeroItsTab) {
  TwoMonitors(0);
  CMainFrame frame(Options());
  ASSERT_TRUE(Start(frame));
  ASSERT_EQ(frame.Screens().count, 0);
  CGuiTabWnd* tabs = frame.View()->TabWnd();
  ASSERT_EQ(tabs->Count(), 3);
  test::FakeCamera* gate = AddCamera(frame, 10, "Gate");
  ASSERT_NE(gate, nullptr);

  TwoMonitors(1277);
  frame.OnMonitorSetup();
  ASSERT_EQ(frame.Screens().count, 2);
  CVideoPane* grid = frame.Screens().panes[0];
  ASSERT_EQ(tabs->Count(), 5);
  const std::vector<std::pair<QWidget*, QString>> expected = {{grid, Lang(153) + "-1"},
                                                              {frame.TabPage(1), QString("2")},
                                                              {frame.DeviceState(), Lang(293)},
                                                              {frame.EmapView(), Lang(130)},
                                                              {frame.Explorer(), Lang(279)}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tabs->TabWindow(i), expected[i].first);
    EXPECT_EQ(tabs->TabCaption(i), expected[i].second);
  }
  EXPECT_EQ(tabs->Current(), 0);
  EXPECT_TRUE(grid->isVisible());
  EXPECT_EQ(grid->parentWidget(), tabs);

  // A device played from the tree shows in the grid the user sees.
  frame.WindowProc(WM_PLAY_DEVICE, gate->GetID(), 0);
  EXPECT_EQ(grid->SelectedPlayer()->Device(), gate);
  EXPECT_TRUE(grid->SelectedPlayer()->isVisible());
  test::SaveScreenshot(frame.View(), "monitor_setup_after_cancelled_start");
  frame.CloseForShutdown();
}

TEST_F(FrameScreens, SoundAndTalkGoWithADeviceDroppedOntoAnotherScreen) {
  TwoMonitors(1277);
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  ASSERT_EQ(frame.Screens().count, 2);
  CVideoPane* first = frame.Screens().panes[0];
  CVideoPane* second = frame.Screens().panes[1];
  test::FakeCamera* gate = AddCamera(frame, 10, "Gate");
  test::FakeCamera* hall = AddCamera(frame, 20, "Hall");
  ASSERT_TRUE(gate && hall);
  constexpr int kSound = 3;
  constexpr int kTalk = 4;
  auto button = [](CVideoPane* pane, int cell, int i) { return pane->PlayerInCell(cell)->Bar()->Button(i).state; };

  ASSERT_TRUE(DropOn(frame, 0, 0, gate));
  first->OnPlayerMessage(WM_BAR_SOUND, gate->GetID(), 0);
  first->OnPlayerMessage(WM_BAR_TALK, gate->GetID(), 0);
  ASSERT_EQ(first->SoundDevice(), gate);
  ASSERT_EQ(first->TalkDevice(), gate);
  // Screen 2 has the sound of another device: one sound per grid.
  ASSERT_TRUE(DropOn(frame, 1, 1, hall));
  second->OnPlayerMessage(WM_BAR_SOUND, hall->GetID(), 0);
  ASSERT_TRUE(hall->audio);

  ASSERT_TRUE(DropOn(frame, 1, 0, gate));
  EXPECT_EQ(first->PlayerInCell(0)->Device(), nullptr);
  EXPECT_EQ(second->PlayerInCell(0)->Device(), gate);
  EXPECT_TRUE(gate->audio);
  EXPECT_TRUE(gate->talking);
  EXPECT_FALSE(hall->audio);
  EXPECT_FALSE(button(second, 1, kSound));
  EXPECT_EQ(first->SoundDevice(), nullptr);
  EXPECT_EQ(first->TalkDevice(), nullptr);
  EXPECT_EQ(second->SoundDevice(), gate);
  EXPECT_EQ(second->TalkDevice(), gate);
  EXPECT_TRUE(button(second, 0, kSound));
  EXPECT_TRUE(button(second, 0, kTalk));

  // Where it shows now, its buttons turn them off.
  second->OnPlayerMessage(WM_BAR_SOUND, gate->GetID(), 0);
  second->OnPlayerMessage(WM_BAR_TALK, gate->GetID(), 0);
  EXPECT_FALSE(gate->audio);
  EXPECT_FALSE(gate->talking);
  EXPECT_FALSE(button(second, 0, kSound));
  EXPECT_FALSE(button(second, 0, kTalk));
  EXPECT_EQ(second->SoundDevice(), nullptr);
  EXPECT_EQ(second->TalkDevice(), nullptr);
  EXPECT_TRUE(messages_.empty());
  frame.CloseForShutdown();
}

TEST_F(FrameScreens, ThePtzPaneSteersTheSelectedCameraOfTheScreenShownOnly) {
  TwoMonitors(1277);
  CMainFrame frame(Options());
  ASSERT_TRUE(Start(frame));
  ASSERT_EQ(frame.Screens().count, 2);
  test::FakeCamera* gate = AddCamera(frame, 10, "Gate");
  test::FakeCamera* hall = AddCamera(frame, 20, "Hall");
  ASSERT_TRUE(gate && hall);
  ASSERT_TRUE(DropOn(frame, 0, 0, gate));
  ASSERT_TRUE(DropOn(frame, 1, 0, hall));
  CGuiTabWnd* tabs = frame.View()->TabWnd();
  ASSERT_EQ(tabs->Count(), 5);
  const CIDevice* steered[] = {gate, hall, nullptr, nullptr, nullptr};  // device state, e-map, web
  for (int tab : {0, 1, 2, 3, 4, 0}) {
    SCOPED_TRACE(tab);
    ClickTab(tabs, tab);
    ASSERT_EQ(tabs->Current(), tab);
    EXPECT_EQ(frame.PtzHost().SelectedDevice(), steered[tab]);
  }
  frame.CloseForShutdown();
}

}  // namespace
}  // namespace vimra
