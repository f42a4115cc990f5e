// The screens in the main frame: full screen through the pop-out window and
// back, the pop-out of a tab, and the tabs of further screens that borrow
// their screen's grid.
#include <QApplication>
#include <QTest>

#include "CGuiTabWnd.h"
#include "CMainFrame.h"
#include "CPopWndPane.h"
#include "CVideoPane.h"
#include "ClientFixture.h"
#include "NoTimers.h"
#include "LangPack.h"
#include "LiveViewFakes.h"
#include "UserRight.h"
#include "MonitorConfig.h"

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
  NoTimers timers_;
};

TEST_F(FrameScreens, FullScreenGoesThroughThePopOutWindowAndEscapeBringsItBack) {
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  frame.show();
  frame.RestoreLayout();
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
  SetMonitorProviderForTest([](std::vector<QRect>* m) {
    *m = {QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)};
    return true;
  });
  SetMonitorDialogHandlerForTest([](CMonitorConfig& dialog) {
    dialog.ClickRadio(1277);
    return 1;
  });
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  frame.show();
  frame.RestoreLayout();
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
  auto click = [tabs](int index) {
    tabs->LayoutTabs();
    const PaneRect r = tabs->Strip().Tabs()[index].rect;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(r.x + r.width - 3, r.y + 8));
  };
  click(1);
  EXPECT_EQ(tabs->Current(), 1);
  EXPECT_EQ(second->parentWidget(), frame.TabPage(1));
  EXPECT_EQ(second->geometry(), frame.TabPage(1)->rect());
  // ...and leaving it gives the grid back to its monitor.
  click(0);
  EXPECT_EQ(second->parentWidget(), host);
  EXPECT_EQ(second->geometry(), QRect(0, 0, 800, 600));
  frame.CloseForShutdown();
}

}  // namespace
}  // namespace vimra
