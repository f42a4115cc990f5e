// The main frame in the program folder a fresh build lays out: the client's
// language files and their config.ini entries. Choosing Chinese puts every
// text of the frame that the language pack drives into Chinese, English
// brings the built-in texts back, and the menu marks the chosen language.
// Pictures of the window in both languages go to build-test/screenshots.
#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <filesystem>
#include <map>

#include "DialogControls.h"
#include "CMainFrame.h"
#include "CPTZBar.h"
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
