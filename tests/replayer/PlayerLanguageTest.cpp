// The record player in the program folder a fresh build lays out: its
// language map and files. The Chinese item turns the player's menus and
// pages into Chinese, the English item brings the built-in texts back, and
// the language menu marks the one chosen.
#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <map>

#include "ChineseTexts.h"
#include "DialogControls.h"
#include "FakeAVPlayer.h"
#include "PlayerFixture.h"

namespace {

using vimra::test::HasChinese;
using vimra::test::MenuItems;

using namespace vimra;
using namespace vimra::replayer;

// The texts of the labels and buttons of the frame's pages and view that
// carry a control id, by widget; only those with a word in them.
std::map<QWidget*, QString> ControlTexts(QWidget* frame) {
  std::map<QWidget*, QString> texts;
  for (QWidget* w : frame->findChildren<QWidget*>()) {
    if (!w->property("ctrlId").isValid() || w->isWindow()) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (text.contains(QRegularExpression("[A-Za-z]{2}"))) texts[w] = text;
  }
  return texts;
}

class PlayerLanguage : public test::PlayerFixture {
 protected:
  void SetUp() override {
    test::PlayerFixture::SetUp();
    ASSERT_TRUE(test::ShipProgramFiles(home.path(), "replayer_files"));
  }
  void Marks() { emit frame->menuBar()->actions()[1]->menu()->aboutToShow(); }
  test::FakeAVPlayer player;
};

TEST_F(PlayerLanguage, ChineseThenEnglishAgainWithTheShippedLanguageFiles) {
  MakeFrame(player);
  Marks();
  EXPECT_TRUE(frame->Action(ID_LANG_ENGLISH)->isChecked());
  EXPECT_FALSE(frame->Action(ID_LANG_CHINESE)->isChecked());
  std::vector<QAction*> items;
  MenuItems(frame->menuBar(), &items);
  std::map<QAction*, QString> english;
  for (QAction* a : items) english[a] = a->text();
  const std::map<QWidget*, QString> englishControls = ControlTexts(frame.get());
  ASSERT_GE(englishControls.size(), 8u);
  Save(frame.get(), "replayer_frame_en.png");

  frame->OnCommand(ID_LANG_CHINESE);
  Marks();
  EXPECT_EQ(frame->LanguageId(), kLangChinese);
  EXPECT_TRUE(frame->Action(ID_LANG_CHINESE)->isChecked());
  EXPECT_FALSE(frame->Action(ID_LANG_ENGLISH)->isChecked());
  for (QAction* a : items) {
    if (a == frame->Action(ID_LANG_ENGLISH)) continue;  // named in its own language
    EXPECT_TRUE(HasChinese(a->text())) << english[a].toStdString();
  }
  for (const auto& [w, text] : englishControls) {
    const QString now =
        qobject_cast<QLabel*>(w) ? static_cast<QLabel*>(w)->text() : static_cast<QAbstractButton*>(w)->text();
    EXPECT_TRUE(HasChinese(now)) << text.toStdString();
  }
  for (QTabWidget* tabs : {frame->WorkTabs(), frame->FileTabs()})
    for (int i = 0; i < tabs->count(); ++i) EXPECT_TRUE(HasChinese(tabs->tabText(i))) << i;
  // The Chinese font's taller menu bar is laid out by the event loop.
  QCoreApplication::processEvents();
  Save(frame.get(), "replayer_frame_zh.png");
  // The query page's labels stayed English. The language's own name, the
  // test's device names and the drives stay as they are.
  EXPECT_EQ(test::EnglishLeft(frame.get(), {"English(&E)", "Front door cam", "Encoder ch1", "C:\\"}),
            std::vector<std::string>{});

  frame->OnCommand(ID_LANG_ENGLISH);
  Marks();
  EXPECT_TRUE(frame->Action(ID_LANG_ENGLISH)->isChecked());
  for (QAction* a : items) EXPECT_EQ(a->text(), english[a]);
  EXPECT_EQ(ControlTexts(frame.get()), englishControls);
}

// Every text of the player's own table, and the shared ones (why the
// database does not open), has its Chinese text, with the arguments of the
// built-in one where it is a format.
TEST_F(PlayerLanguage, TheChineseFileHasEveryTextOfThePlayer) {
  ASSERT_EQ(lang::SelectLanguage(kLangChinese), 1);
  // IDS_STATUS_WIDTH: blanks that measure the status pane.
  test::ExpectEveryTextInChinese(kReplayerStrings, kReplayerStringCount, {IDS_STATUS_WIDTH});
}

}  // namespace
