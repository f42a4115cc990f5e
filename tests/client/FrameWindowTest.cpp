// The main frame as the user sees it: the menu and the toolbar with their
// tips and check marks, the window-state right, the docked panes after
// [LAYOUT] and the View menu, the language switch, and the tabs of the main
// view. A picture of the whole window goes to build-test/screenshots.
#include <QAbstractItemView>
#include <QAction>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <filesystem>

#include <QLineEdit>
#include <QTimer>

#include "CAlarmLinkage.h"
#include "CConfigExport.h"
#include "CScheduleConfig.h"
#include "CLogin.h"
#include "CMainFrame.h"
#include "CPopWndPane.h"
#include "ClientFixture.h"
#include "NoTimers.h"
#include "FrameCommands.h"
#include "FrameMessages.h"
#include "LangPack.h"
#include "Profile.h"
#include "UserRight.h"

namespace vimra {
namespace {

using test::NoTimers;

class FrameWindowTest : public test::ClientDbTest {
 protected:
  // Resets the language after each test, so a language loaded by one test (as 2052 below) does not
  // carry into the next, and only then runs the base teardown.
  void TearDown() override {
    lang::ResetLanguageForTest();
    test::ClientDbTest::TearDown();
  }
  // Builds a frame on the fixture's timers and checks that OnCreate returns 0. It then sizes it to
  // 1280x800 and shows it, and restores the layout last, after the show.
  std::unique_ptr<CMainFrame> Create() {
    // The skin the client ships, as beside the program.
    if (!test::FileExists(home_.file("skin")))
      std::filesystem::create_directory_symlink(std::string(VIMRA_PROGRAM_DIR) + "/skin", home_.file("skin"));
    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    auto frame = std::make_unique<CMainFrame>(o);
    // EXPECT rather than ASSERT, so a failed create still hands back the frame to the test.
    EXPECT_EQ(frame->OnCreate(), 0);
    frame->resize(1280, 800);
    frame->show();
    frame->RestoreLayout();
    return frame;
  }
  // Sets OPERATE on every USER row at once; the assertion requires exactly one row to change, so
  // it fails once a second user has been inserted.
  void SetRights(uint32_t rights) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ?", {rights}), 1);
  }
  // The "<missing>" default tells a key that is absent from one whose value is empty.
  std::string Ini(const char* section, const char* key) {
    return ProfileString(home_.file("config.ini"), section, key, "<missing>");
  }
  // Collects each action's cmdId in order, skipping actions that open a submenu, so the language
  // submenu's entry never shows up in a menu's list.
  static std::vector<int> Ids(const QList<QAction*>& actions) {
    std::vector<int> ids;
    for (QAction* a : actions)
      if (!a->menu()) ids.push_back(a->property("cmdId").toInt());
    return ids;
  }
  // Sends a tooltip help event at (4, 4) inside the button and reads the tip that is then visible;
  // an empty string means no tip appeared.
  static QString TipShownFor(QWidget* button) {
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(button, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  // Each test holds its frame as a local, so the frame is destroyed before this member it points
  // to.
  NoTimers timers_;
};

TEST_F(FrameWindowTest, MenuAndToolbarCarryTheWholeCommandTable) {
  auto frame = Create();
  QList<QAction*> menus = frame->menuBar()->actions();
  ASSERT_EQ(menus.size(), 6);
  // Expected command ids of the six menus, left to right and in menu order.
  const std::vector<std::vector<int>> items = {
      {32857},        {59392, 32806, 32809, 32804, 32803, 32856, 32805},        {32792, 32794, 32789, 32823, 32943},
      {32859, 32861}, {32820, 32812, 32988, 32815, 32816, 32962, 32961, 32989}, {32951}};
  // Streaming i names the menu that failed.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Ids(menus[i]->menu()->actions()), items[i]) << i;
  // The language submenu is the last entry of the third menu.
  QMenu* language = menus[2]->menu()->actions().back()->menu();
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(Ids(language->actions()), (std::vector<int>{32948, 32949}));

  // The toolbar has its own order, not the menus' order, and holds ids that are in no menu.
  EXPECT_EQ(Ids(frame->ToolBar()->actions()),
            (std::vector<int>{32806, 32809, 32805, 32856, 32803, 32804, 32828, 32829, 32832, 32833, 32834, 32835, 32849,
                              32850, 32852, 32853, 32836, 32951}));
  // Every toolbar button must have an icon; the streamed id names the one that lacks it.
  for (QAction* a : frame->ToolBar()->actions()) EXPECT_FALSE(a->icon().isNull()) << Ids({a})[0];
  // A fresh frame starts with free play checked and 32861 unchecked.
  EXPECT_TRUE(frame->Action(ID_FREE_PLAY)->isChecked());
  EXPECT_FALSE(frame->Action(32861)->isChecked());

  const QImage shot = test::SaveScreenshot(frame.get(), "main_frame");
  EXPECT_EQ(shot.width(), frame->width());

  // The six menus side by side, each as it opens (check marks set).
  std::vector<QImage> pictures;
  // Each picture adds its width plus an 8-pixel gap, and height keeps the tallest; menus 100 and
  // 150 wide give 266.
  int width = 0, height = 0;
  for (QAction* top : menus) {
    QMenu* menu = top->menu();
    // Popping the menu up lays it out with its check marks before the grab; it is hidden again
    // before the next one opens.
    menu->popup(frame->mapToGlobal(QPoint(0, 0)));
    pictures.push_back(menu->grab().toImage());
    menu->hide();
    width += pictures.back().width() + 8;
    height = std::max(height, pictures.back().height());
  }
  QImage all(width, height, QImage::Format_ARGB32);
  all.fill(Qt::white);
  QPainter painter(&all);
  int x = 0;
  for (const QImage& picture : pictures) {
    painter.drawImage(x, 0, picture);
    x += picture.width() + 8;
  }
  // Painting must be finished before the image is saved.
  painter.end();
  all.save(QString(VIMRA_SCREENSHOT_DIR) + "/main_frame_menus.png");
}

TEST_F(FrameWindowTest, AButtonWithoutALanguageTextShowsNoTip) {
  // Selects 2052 and maps it to zh.lng, so LoadLanguage finds the file.
  test::WriteFile(home_.file("config.ini"),
                  "[Selected Language]\nLanguage ID=2052\n[Language ID to File]\n2052=zh.lng\n");
  // The file gives a text for 32809 only.
  test::WriteFile(home_.file("zh.lng"), "[Language Info]\nLanguage ID=2052\n[String]\n32809=电子地图\n");
  ASSERT_EQ(lang::LoadLanguage(), 2052);
  QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);  // shown at once
  auto frame = Create();
  QToolBar* bar = frame->ToolBar();
  // No text for the id: not even the menu text that Qt would fall back to.
  auto* bare = new QAction(frame.get());
  // 31999 has no entry in the language file.
  bare->setProperty("cmdId", 31999);
  bare->setText("Bare(&B)");
  frame->ToolBar()->AddButton(bare, 89);
  // The button's action has a menu text, yet no tip is shown.
  EXPECT_EQ(TipShownFor(bar->widgetForAction(bare)), QString());
  EXPECT_EQ(TipShownFor(bar->widgetForAction(frame->Action(32809))), QString("电子地图"));
}

TEST_F(FrameWindowTest, MinimiseAndRestoreNeedTheWindowStateRight) {
  auto frame = Create();
  SetRights(kAllRights & ~RightWindowState);
  // The text the frame posts for each refused request, as the assertions below expect.
  const std::string noRight = lang::GetLangString(191);
  // Each refused request returns 0 and adds one message.
  EXPECT_EQ(frame->WindowProc(WM_SYSCOMMAND, SC_MINIMIZE, 0), 0);
  EXPECT_EQ(frame->WindowProc(WM_SYSCOMMAND, SC_RESTORE, 0), 0);
  EXPECT_EQ(frame->WindowProc(WM_NCLBUTTONDBLCLK, 2, 0), 0);
  EXPECT_EQ(messages_, (std::vector<std::string>{noRight, noRight, noRight}));
  EXPECT_FALSE(frame->isMinimized());

  // The user minimises through the window system (the window changes under
  // the frame): the message, and the window comes back.
  messages_.clear();
  // Changes the state through the window system, bypassing WindowProc.
  frame->windowHandle()->setWindowStates(Qt::WindowMinimized);
  // Polls, handling events, until the message has arrived and the window is back in no state.
  EXPECT_TRUE(test::WaitUntil([&] {
    QCoreApplication::processEvents();
    return !messages_.empty() && !frame->isMinimized() && frame->windowHandle()->windowStates() == Qt::WindowNoState;
  }));
  // One more pass of events, so the check below sees exactly one message and not a late second
  // one.
  QCoreApplication::processEvents();
  EXPECT_EQ(messages_, std::vector<std::string>{noRight});

  // Maximising is not guarded; with the right the window minimises.
  messages_.clear();
  // Maximising succeeds even without the right.
  frame->WindowProc(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(frame->isMaximized());
  SetRights(kAllRights);
  frame->WindowProc(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(frame->isMinimized());
  frame->WindowProc(WM_SYSCOMMAND, SC_RESTORE, 0);
  // With the right, a minimise from the window system is left alone and posts nothing.
  frame->windowHandle()->setWindowStates(Qt::WindowMinimized);
  EXPECT_TRUE(test::WaitUntil([&] {
    QCoreApplication::processEvents();
    return frame->isMinimized();
  }));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FrameWindowTest, LayoutValuesHideOrKeepPanesAndAnEmptyBarReturns) {
  // Values 0, abc, empty, 1 and 0x, while map tree has no key at all.
  test::WriteFile(home_.file("config.ini"),
                  "[LAYOUT]\nlog list=0\nalarm list=abc\ndevice tree=\ngroup tree=1\nptz bar=0x\n");
  auto frame = Create();
  struct Case {
    const char* value;
    QWidget* pane;
    CDockPageBar* bar;
    bool shown;
  };
  // From these cases, "0", "abc" and "0x" hide a pane; an empty value, a missing key and "1" keep
  // it.
  const Case cases[] = {
      {"0", frame->LogList(), frame->ListBar(), false},    {"abc", frame->AlarmList(), frame->ListBar(), false},
      {"", frame->DeviceTree(), frame->DeviceBar(), true}, {"missing", frame->MapTree(), frame->DeviceBar(), true},
      {"1", frame->GroupTree(), frame->GroupBar(), true},  {"0x", frame->PtzBar(), frame->GroupBar(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.bar->HasPage(c.pane), c.shown);
    EXPECT_EQ(frame->IsPaneShown(c.pane, c.bar), c.shown ? 1 : 0);
  }
  // Both of its panes hidden: the list bar is gone, and the View menu says so.
  EXPECT_FALSE(frame->ListBar()->isVisible());
  // The check marks are read only after UpdateCommandUI refreshes them.
  frame->UpdateCommandUI();
  EXPECT_FALSE(frame->Action(32803)->isChecked());
  EXPECT_TRUE(frame->Action(32806)->isChecked());

  // Showing a pane brings its hidden bar back, with that pane as the current page.
  frame->OnCommand(32803);  // "Log List"
  EXPECT_TRUE(frame->ListBar()->isVisible());
  EXPECT_EQ(frame->ListBar()->Pages()->currentWidget(), frame->LogList());
  EXPECT_TRUE(frame->Action(32803)->isChecked());
  // A page behind another is brought forward, not hidden.
  frame->OnCommand(32804);
  EXPECT_EQ(frame->ListBar()->Pages()->currentWidget(), frame->AlarmList());
  EXPECT_TRUE(frame->Action(32803)->isChecked());
  frame->OnCommand(32803);
  EXPECT_EQ(frame->ListBar()->Pages()->currentWidget(), frame->LogList());
  EXPECT_TRUE(frame->ListBar()->HasPage(frame->AlarmList()));
  frame->OnCommand(32806);  // the device tree, current page: hidden
  EXPECT_FALSE(frame->DeviceBar()->HasPage(frame->DeviceTree()));

  // Closing writes the layout back: "0x" is saved as "0", and the pane hidden above as "0".
  frame->CloseForShutdown();
  EXPECT_EQ(Ini("LAYOUT", "log list"), "1");
  EXPECT_EQ(Ini("LAYOUT", "ptz bar"), "0");
  EXPECT_EQ(Ini("LAYOUT", "device tree"), "0");
}

TEST_F(FrameWindowTest, LanguageSwitchRetitlesTheFrame) {
  // No language is selected, so the frame starts in its default language.
  test::WriteFile(home_.file("config.ini"), "[Language ID to File]\n2052=zh.lng\n");
  // Strings 153 and 129 sit under [String], while the menu text 32859 sits under its own [128]
  // section.
  test::WriteFile(home_.file("zh.lng"),
                  "[Language Info]\nLanguage ID=2052\n[String]\n153=视频监控\n129=设备\n[128]\n32859=自由播放\n");
  auto frame = Create();
  // 32949 is the second item of the language submenu.
  frame->OnCommand(32949);
  EXPECT_EQ(frame->windowTitle(), QString("监控管理平台"));
  // The title is also written to the STRING/Client key of config.ini.
  EXPECT_EQ(Ini("STRING", "Client"), "监控管理平台");
  EXPECT_EQ(frame->View()->TabWnd()->tabText(0), QString("视频监控"));
  EXPECT_EQ(frame->DeviceBar()->Pages()->tabText(frame->DeviceBar()->Pages()->indexOf(frame->DeviceTree())),
            QString("设备"));
  EXPECT_EQ(frame->Action(ID_FREE_PLAY)->text(), QString("自由播放"));
  EXPECT_TRUE(frame->Action(32949)->isChecked());

  // English has no file here: the title follows, the texts and marks stay.
  frame->OnCommand(32948);
  EXPECT_EQ(frame->windowTitle(), QString("Surveillance system"));
  EXPECT_EQ(Ini("STRING", "Client"), "Surveillance system");
  EXPECT_EQ(frame->View()->TabWnd()->tabText(0), QString("视频监控"));
  EXPECT_TRUE(frame->Action(32949)->isChecked());
  EXPECT_FALSE(frame->Action(32948)->isChecked());
}

TEST_F(FrameWindowTest, PlayModeCommandsKeepTheModeAndItsMarks) {
  auto frame = Create();
  // 32861 switches to patrol play and stores patrol=1 under PLAY.
  frame->OnCommand(32861);
  EXPECT_EQ(frame->PlayModeValue(), CMainFrame::PatrolPlay);
  EXPECT_EQ(Ini("PLAY", "patrol"), "1");
  EXPECT_TRUE(frame->Action(32861)->isChecked());
  EXPECT_FALSE(frame->Action(ID_FREE_PLAY)->isChecked());
  // Free play stores 0 again.
  frame->OnCommand(ID_FREE_PLAY);
  EXPECT_EQ(Ini("PLAY", "patrol"), "0");
  EXPECT_TRUE(messages_.empty());  // no view was open: nothing asked
}

TEST_F(FrameWindowTest, PaneCountCommandsNeedTheLayoutRightAndTakeScreenZeroFromOtherTabs) {
  auto frame = Create();
  CGuiTabWnd* tabs = frame->View()->TabWnd();
  // Starts on the e-map tab, so a switch to tab 0 can be seen.
  tabs->ActivateTab(frame->EmapView());
  SetRights(kAllRights & ~RightLayout);
  // Without the layout right, 32829 posts the message and leaves the tab unchanged.
  frame->OnCommand(32829);
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(191)});
  EXPECT_EQ(tabs->currentWidget(), frame->EmapView());
  SetRights(kAllRights);
  frame->OnCommand(32829);
  EXPECT_EQ(tabs->currentIndex(), 0);
  // The player bars need no right.
  tabs->ActivateTab(frame->DeviceState());
  // With no rights at all, 32853 still switches to tab 0 and posts nothing new; the one message is
  // the earlier refusal.
  SetRights(0);
  frame->OnCommand(32853);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(FrameWindowTest, AWindowGivenBackByThePopOutReturnsToItsTab) {
  auto frame = Create();
  CGuiTabWnd* tabs = frame->View()->TabWnd();
  // Removes the tab so that its window is outside the tab control.
  tabs->removeTab(tabs->indexOf(frame->EmapView()));
  // The closed window's pointer travels in the first message argument.
  frame->WindowProc(WM_POPPANE_CLOSED, reinterpret_cast<uintptr_t>(frame->EmapView()), 0);
  // It comes back at index 1, becomes current and takes title 130.
  EXPECT_EQ(tabs->indexOf(frame->EmapView()), 1);
  EXPECT_EQ(tabs->currentWidget(), frame->EmapView());
  EXPECT_EQ(tabs->tabText(1), QString::fromStdString(lang::GetLangString(130)));
  // A window that is none of the frame's is only compared, never used.
  frame->WindowProc(WM_POPPANE_CLOSED, 0x10, 0);
  frame->WindowProc(WM_TAB_POPOUT, 0x10, 0);
  // The tab count and the pop-out window are unchanged.
  EXPECT_EQ(tabs->count(), 4);
  EXPECT_FALSE(frame->PopWnd()->isVisible());
}

// Runs `answer` on the modal dialog of type T once it is up.
template <typename T>
void AnswerDialog(std::function<void(T*)> answer) {
  // Shared, so the lambda can hand a copy of itself to the next timer.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [poll, answer] {
    // qobject_cast gives null while no modal widget is up or the active one is not a T.
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      answer(dialog);
      *poll = nullptr;  // the poll lets go of itself
      return;
    }
    // Tries again every 10 ms; these timers run inside the dialog's own event loop while the
    // command waits for it.
    QTimer::singleShot(10, *poll);
  };
  // The first try is queued, so it runs only after the command below has started the dialog.
  QTimer::singleShot(0, *poll);
}

TEST_F(FrameWindowTest, SwitchingToAUserWithoutTheWindowStateRightPutsTheWindowOnTop) {
  // A second user, "guard", who has every right but the window-state right.
  ASSERT_EQ(db::ExecSql(db::SystemDb(),
                        "INSERT INTO [USER] ([USERNAME], [PASSWORD], [RIGHT], [OPERATE]) VALUES ('guard', 'pw', 1, ?)",
                        {kAllRights & ~RightWindowState}),
            1);
  auto frame = Create();
  // The first user's frame is not kept on top.
  EXPECT_FALSE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
  AnswerDialog<QDialog>([](QDialog* dialog) {
    auto* login = dynamic_cast<CLogin*>(dialog);
    ASSERT_NE(login, nullptr);
    login->UserField()->setText("guard");
    login->PasswordField()->setText("pw");
    login->OnLogin();
  });
  // 32857 opens the login dialog, which the poll above fills in and submits.
  frame->OnCommand(32857);
  EXPECT_EQ(theApp.m_strCurUser, "guard");
  // The new user lacks the window-state right, so the frame is now kept on top.
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(frame->isVisible());
  const std::string login = lang::GetLangString(157);
  db::Recordset rs;
  // One log row of text 157 for guard, and the log list shows that one row.
  db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [LOG] WHERE [OPERATE] = ? AND [USER] = 'guard'", {login});
  EXPECT_EQ(rs.RecordCount(), 1u);
  EXPECT_EQ(static_cast<QAbstractItemView*>(frame->LogList())->model()->rowCount(), 1);
}

TEST_F(FrameWindowTest, TheScheduleTableIsWrittenHoweverTheEditorEnds) {
  auto frame = Create();
  ScheduleInfo schedule;
  InitScheduleRecord(&schedule);
  schedule.ID = 7;
  schedule.Name = "Nights";
  // Goes into the frame's list only; nothing is written to the database here.
  frame->Schedules().Schedules().push_back(schedule);
  // A schedule added in the editor, which then ends with Cancel.
  AnswerDialog<QDialog>([](QDialog* modal) {
    auto* dialog = dynamic_cast<CScheduleConfig*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->NameEdit()->setText("Weekdays");
    dialog->Editor().Grid().Working().Cells[1][40] = kCellRecord;
    dialog->OnAddSchedule();
    dialog->reject();
  });
  // 32792 opens the schedule editor; the table is written even though the editor ended with
  // Cancel.
  frame->OnCommand(32792);
  db::Recordset rs;
  db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [Schedule] WHERE [ID] = 7");
  EXPECT_EQ(rs.RecordCount(), 1u);
  {
    // The table holds exactly the frame's list.
    ScheduleStore reloaded(*frame);
    // Reloads from the database and compares it entry by entry with the frame's list, in order.
    reloaded.LoadSchedules();
    ASSERT_EQ(reloaded.Schedules().size(), 2u);
    const auto& listed = frame->Schedules().Schedules();
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(reloaded.Schedules()[i].ID, listed[i].ID);
      EXPECT_EQ(reloaded.Schedules()[i].Name, listed[i].Name);
      EXPECT_EQ(reloaded.Schedules()[i].Cells, listed[i].Cells);
    }
    EXPECT_EQ(listed[1].Name, "Weekdays");
  }
  // Without the right nothing is written.
  SetRights(kAllRights & ~RightScheduleConfig);
  frame->Schedules().Schedules().clear();
  frame->OnCommand(32792);
  db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [Schedule] WHERE [ID] = 7");
  EXPECT_EQ(rs.RecordCount(), 1u);
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(191)});
}

TEST_F(FrameWindowTest, TheTriggerTableIsWrittenHoweverTheEditorEnds) {
  auto frame = Create();
  AnswerDialog<QDialog>([](QDialog* modal) {
    auto* dialog = dynamic_cast<CAlarmLinkage*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->NameEdit()->setText("Door");
    dialog->OnAddTrigger();
    dialog->reject();
  });
  // Even after Cancel, the trigger is in the table and in the frame's list.
  frame->OnCommand(32794);
  db::Recordset rs;
  db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [Trigger] WHERE [Name] = 'Door'");
  EXPECT_EQ(rs.RecordCount(), 1u);
  EXPECT_EQ(frame->Schedules().Triggers().size(), 1u);
}

TEST_F(FrameWindowTest, TheExportCommandOpensTheConfigurationPackageDialog) {
  auto frame = Create();
  bool opened = false;
  AnswerDialog<CConfigExport>([&opened](CConfigExport* dialog) {
    opened = true;
    dialog->reject();
  });
  // opened is set only if the command's modal dialog is a CConfigExport.
  frame->OnCommand(32943);
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace vimra
