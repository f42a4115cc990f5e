// The main frame in the program folder a fresh build lays out: the client's
// language files and their config.ini entries. Choosing Chinese puts every
// text of the frame that the language pack drives into Chinese, English
// brings the built-in texts back, and the menu marks the chosen language.
// Pictures of the window in both languages go to build-test/screenshots.
// In Chinese no window of the client shows English but names and protocol
// words.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <set>

#include "AppMessage.h"
#include "CAddDev.h"
#include "CDevConfigPane.h"
#include "DialogControls.h"
#include "CMainFrame.h"
#include "CPTZBar.h"
#include "MonitorConfig.h"
#include "ClientFixture.h"
#include "LangPack.h"
#include "NoTimers.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {
namespace {

using test::HasChinese;
using test::MenuItems;

class LanguageFrameTest : public test::ClientDbTest {
 protected:
  void SetUp() override {
    test::ClientDbTest::SetUp();
    lang::ResetLanguageForTest();
    ASSERT_TRUE(test::ShipProgramFiles(home_.path(), "client_files"));
    std::filesystem::create_directory_symlink(std::string(VIMRA_PROGRAM_DIR) + "/skin", home_.file("skin"));
  }
  void TearDown() override {
    lang::ResetLanguageForTest();
    test::ClientDbTest::TearDown();
  }
  std::unique_ptr<CMainFrame> Create(int width, int height) {
    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    auto frame = std::make_unique<CMainFrame>(o);
    EXPECT_EQ(frame->OnCreate(), 0);
    frame->resize(width, height);
    frame->show();
    frame->RestoreLayout();
    return frame;
  }
  // The texts of the controls of the frame's panes that the language pack
  // sets (their control ids), by widget.
  static std::map<QWidget*, QString> PaneTexts(CMainFrame& frame) {
    std::map<QWidget*, QString> texts;
    for (QWidget* pane : {frame.PtzBar()})
      for (QWidget* w : pane->findChildren<QWidget*>()) {
        if (!w->property("ctrlId").isValid()) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) texts[w] = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts[w] = button->text();
        if (!w->toolTip().isEmpty()) texts[w] = w->toolTip();
      }
    return texts;
  }

  test::NoTimers timers_;
};

TEST_F(LanguageFrameTest, ChineseThenEnglishAgainWithTheShippedLanguageFiles) {
  auto frame = Create(1280, 800);
  frame->UpdateCommandUI();
  // English, the built-in texts, is the language marked at first.
  EXPECT_TRUE(frame->Action(32948)->isChecked());
  EXPECT_FALSE(frame->Action(32949)->isChecked());
  std::vector<QAction*> items;
  MenuItems(frame->menuBar(), &items);
  std::map<QAction*, QString> english;
  for (QAction* a : items) english[a] = a->text();
  const std::map<QWidget*, QString> englishPanes = PaneTexts(*frame);
  ASSERT_GT(englishPanes.size(), 20u);
  test::SaveScreenshot(frame.get(), "main_frame_en");

  frame->OnCommand(32949);
  EXPECT_EQ(lang::CurrentLanguageId(), 2052);
  EXPECT_EQ(frame->windowTitle(), QString("监控管理平台"));
  EXPECT_TRUE(frame->Action(32949)->isChecked());
  EXPECT_FALSE(frame->Action(32948)->isChecked());
  for (QAction* a : items) {
    // The language names stay as each language's readers know them.
    if (a == frame->Action(32948)) continue;
    EXPECT_TRUE(HasChinese(a->text())) << english[a].toStdString();
  }
  for (const auto& [w, text] : PaneTexts(*frame)) EXPECT_TRUE(HasChinese(text)) << englishPanes.at(w).toStdString();
  CGuiTabWnd* tabs = frame->View()->TabWnd();
  for (int i = 0; i < tabs->count(); ++i) EXPECT_TRUE(HasChinese(tabs->tabText(i))) << i;
  for (CDockPageBar* bar : {frame->DeviceBar(), frame->ListBar()})
    for (int i = 0; i < bar->Pages()->count(); ++i) EXPECT_TRUE(HasChinese(bar->Pages()->tabText(i))) << i;
  auto* tree = static_cast<QTreeWidget*>(frame->DeviceTree());
  for (int i = 0; i < tree->topLevelItemCount(); ++i) EXPECT_TRUE(HasChinese(tree->topLevelItem(i)->text(0))) << i;
  auto* alarms = static_cast<QTreeWidget*>(frame->AlarmList());
  for (int i = 0; i < alarms->columnCount(); ++i) EXPECT_TRUE(HasChinese(alarms->headerItem()->text(i))) << i;
  // The Chinese font's taller menu bar is laid out by the event loop.
  QCoreApplication::processEvents();
  test::SaveScreenshot(frame.get(), "main_frame_zh");

  frame->OnCommand(32948);
  EXPECT_EQ(lang::CurrentLanguageId(), 1033);
  EXPECT_EQ(frame->windowTitle(), QString("Surveillance system"));
  EXPECT_TRUE(frame->Action(32948)->isChecked());
  EXPECT_FALSE(frame->Action(32949)->isChecked());
  for (QAction* a : items) EXPECT_EQ(a->text(), english[a]);
  EXPECT_EQ(PaneTexts(*frame), englishPanes);
}

// Every text of the client's own table has its Chinese text, and a text
// used as a format takes the same arguments in Chinese.
TEST_F(LanguageFrameTest, TheChineseFileHasEveryTextOfTheClient) {
  ASSERT_EQ(lang::SelectLanguage(2052), 1);
  for (size_t i = 0; i < lang::kClientStringCount; ++i) {
    const lang::BuiltinString& s = lang::kClientStrings[i];
    const std::optional<std::string> zh = lang::LangFileValue("String", std::to_string(s.id));
    ASSERT_TRUE(zh.has_value()) << s.id << " " << s.text;
    EXPECT_TRUE(HasChinese(QString::fromStdString(*zh))) << s.id;
    EXPECT_TRUE(lang::SameConversions(*zh, s.text)) << s.id;
  }
}

// Looks at every dialog while it runs modally (the first time it is
// shown), then ends it: what stayed English, and a picture.
class ModalLook : public QObject {
 public:
  explicit ModalLook(std::function<void(QDialog*)> look) : look_(std::move(look)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~ModalLook() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* dialog = qobject_cast<QDialog*>(o);
    if (e->type() == QEvent::Show && dialog && dialog->isModal() && running_.insert(dialog).second) {
      ++seen_;
      // A message box on the stack may take the address of the last one.
      connect(dialog, &QObject::destroyed, this, [this, dialog] { running_.erase(dialog); });
      QTimer::singleShot(0, dialog, [this, dialog] {
        look_(dialog);
        dialog->reject();
      });
    }
    return false;
  }
  int Seen() const { return seen_; }

 private:
  std::function<void(QDialog*)> look_;
  std::set<QObject*> running_;
  int seen_ = 0;
};

// The local settings' and the device dialogs' labels, the monitor dialog,
// the About box and the message boxes' buttons stayed English in Chinese.
TEST_F(LanguageFrameTest, InChineseNoWindowShowsEnglish) {
  auto frame = Create(1280, 800);
  frame->OnCommand(32949);
  // The web page tab takes its hint in the language chosen when it shows.
  CGuiTabWnd* tabs = frame->View()->TabWnd();
  tabs->SelectTabAt(tabs->count() - 1);
  QCoreApplication::processEvents();
  // Names of languages and of the PTZ pane, device kinds and protocol
  // words stay as they are, and so does the program name of the message
  // boxes; the device names are the test's.
  const std::initializer_list<QString> fixed = {"English",  "PTZ", "IP",       "UDP", "TCP",   "RTSP-UDP",
                                                "RTSP-TCP", "DVS", "IPCAMERA", "X",   "Lobby", "Vimra_Pro"};
  EXPECT_EQ(test::EnglishLeft(frame.get(), fixed), std::vector<std::string>{});
  int shot = 0;
  auto look = [&](QWidget* w, const std::string& what) {
    EXPECT_EQ(test::EnglishLeft(w, fixed), std::vector<std::string>{}) << what;
    test::SaveScreenshot(w, "zh_" + what + "_" + std::to_string(shot++));
  };

  {
    ModalLook modal([&](QDialog* d) { look(d, "command"); });
    // Schedules, linkages, local settings, device settings, export and
    // import, users, the log, About.
    for (int command : {32792, 32794, 32789, 32823, 32943, 32820, 32812, 32951}) frame->OnCommand(command);
    EXPECT_EQ(modal.Seen(), 8);
    // The message boxes: OK, and OK and Cancel.
    SetMessageHandlerForTest(nullptr);
    AppMessageBox("");
    AppConfirm("");
    EXPECT_EQ(modal.Seen(), 10);
  }

  // The add-device dialog and the three device pages.
  DevConfigContext context = frame->DeviceConfigContext();
  context.runAddDialog = [&](CAddDev& dialog) {
    dialog.show();
    look(&dialog, "add_device");
    auto* channels = qobject_cast<QComboBox*>(dialog.Control(1076));
    channels->setCurrentIndex(0);
    emit channels->activated(0);
    qobject_cast<QLineEdit*>(dialog.Control(1078))->setText("X");
    dialog.OnOk();
    return dialog.result();
  };
  auto camera = std::make_unique<CIPCamera>();
  camera->SetID(frame->Devices().TakeDeviceId());
  camera->SetName("Lobby");
  ASSERT_EQ(frame->Devices().InsertDevice(camera.get()), 1);
  camera.release();
  CDevConfigPane pane(context, 0, frame.get());
  pane.OnAdd();  // the DVS 20 and its channel 30
  pane.show();
  for (uint32_t device : {10u, 20u, 30u}) {
    pane.OnTreeClick(pane.ItemOf(device));
    look(&pane, "device_page");
  }

  // With more than one monitor the monitor dialog shows.
  MonitorEntries entries{};
  CMonitorConfig monitors(&entries);
  monitors.show();
  look(&monitors, "monitors");
}

// At the default layout of a full-HD screen the PTZ pane shows all of its
// controls: nothing is cut off and nothing needs the scroll bar.
TEST_F(LanguageFrameTest, ThePtzPaneShowsAllOfItselfAtTheDefaultLayout) {
  auto frame = Create(1920, 1050);
  ASSERT_TRUE(test::ProcessUntil([&] { return frame->PtzBar()->isVisible() && frame->PtzBar()->height() > 0; }));
  QCoreApplication::processEvents();
  auto* bar = static_cast<CPTZBar*>(frame->PtzBar());
  EXPECT_GE(bar->Scroller()->viewport()->height(), CPTZBar::kContentHeight);
  EXPECT_EQ(bar->Scroller()->verticalScrollBar()->maximum(), 0);
  // The device tree below it keeps room too.
  EXPECT_GE(frame->DeviceTree()->height(), 120);
  test::SaveScreenshot(frame.get(), "main_frame_full_hd");
}

}  // namespace
}  // namespace vimra
