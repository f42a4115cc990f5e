/*
 * Tests the language layer: choosing a language id, finding its file through a "Language ID to
 * File" mapping in config.ini or a tool's ini, remembering the choice, falling back to built-in
 * texts, checking format conversions, and translating dialogs, menus and Qt's own texts. Each case
 * builds a throwaway program folder with TempHome, writes ini files into it, then calls
 * LoadLanguage or SelectLanguage and checks CurrentLanguageId, CurrentLanguageFile and
 * GetLangString. Language state is process-wide, so the fixture resets it around every test and
 * the table-driven test resets it again for each row. Widget tests make their own QApplication
 * through TestApp, and one test requires that none exists yet when it chooses its language.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LangPack.h"
#include "LangTranslate.h"
#include "Profile.h"
#include "TestSupport.h"

using namespace vimra::lang;
using vimra::ProfileString;
using vimra::test::DataFile;
using vimra::test::ReadFile;
using vimra::test::TempHome;
using vimra::test::WriteFile;

namespace {

// A Qt application for one case: a case may choose its language before it
// makes its application, so none outlives its case.
struct TestApp {
  // QApplication holds on to argc and argv, so both live in the struct and are declared before
  // app; that way they are built first and outlive it. The name is a writable char array rather
  // than a literal.
  int argc = 1;
  char name[16] = "test_lang";
  char* argv[2] = {name, nullptr};
  // Declared last, so it is constructed after argc and argv and destroyed before them.
  QApplication app{argc, argv};
};

class LangTest : public ::testing::Test {
 protected:
  // Resetting on both sides keeps a language chosen in one test from leaking into the next.
  void SetUp() override { ResetLanguageForTest(); }
  void TearDown() override { ResetLanguageForTest(); }
};

// Turns BuiltinText's result into a std::string so it can sit in case tables and be passed to
// SameConversions; the text comes from whichever built-in table is set at the time of the call.
std::string Builtin(uint32_t id) { return BuiltinText(id); }

// Maps id 2052 to the fixture language file in the program folder.
void MapFixtureLanguage(const TempHome& home) {
  // Only the mapping is written, with no [Selected Language], so nothing is loaded until a test
  // calls SelectLanguage(2052).
  WriteFile(home.file("config.ini"), "[Language ID to File]\n2052=zh.ini\n");
  WriteFile(home.file("zh.ini"), ReadFile(DataFile("lang_fixture.ini")));
}

// Concatenates n copies of s; n of zero or less gives an empty string. It builds texts of a
// multi-byte character, so the 1023 limit below is counted in characters rather than bytes.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each of these maps only id 235, so any other id falls back to the built-in text.
const std::string kZh = "[Language Info]\nLanguage ID=2052\n[String]\n235=数据库操作失败\n";
const std::string kEn = "[Language Info]\nLanguage ID=1033\n[String]\n235=DB failed\n";

// The buttons of a new OK/Cancel message box, as Qt names them ("OK|Cancel").
std::string MessageBoxButtons() {
  // A new box is built on every call, so it shows the button texts of whatever translation is in
  // effect at that moment.
  QMessageBox box(QMessageBox::Warning, "Vimra", "text", QMessageBox::Ok | QMessageBox::Cancel);
  return (box.button(QMessageBox::Ok)->text() + "|" + box.button(QMessageBox::Cancel)->text()).toStdString();
}

const std::string kQtEnglishButtons = "OK|Cancel";

// The same buttons in Qt's own Chinese translation; nothing where that is
// not installed.
std::optional<std::string> QtChineseButtons() {
  QTranslator qt;
  // load fails where Qt's Chinese translation file is absent, and callers then skip their test.
  if (!qt.load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return std::nullopt;
  // Both texts are joined with "|" exactly as in MessageBoxButtons, so the two results compare
  // directly.
  return (qt.translate("QPlatformTheme", "OK") + "|" + qt.translate("QPlatformTheme", "Cancel")).toStdString();
}

}  // namespace

// The selection rules, each case in a fresh program folder.
TEST_F(LangTest, SelectionEdgeCases) {
  // act performs the step and returns its result; every later field is the state expected
  // afterwards. An empty remembered means the [Selected Language] key must read as empty in
  // rememberIni.
  struct Case {
    const char* what;
    std::string tool;                          // tool ini name, empty for the client
    std::map<std::string, std::string> files;  // program folder files
    std::function<int()> act;
    int result;
    int id;                   // current language id afterwards
    std::string file;         // current file name afterwards (in the folder)
    std::string text235;      // GetLangString(235) afterwards
    std::string rememberIni;  // where [Selected Language] must read `remembered`
    std::string remembered;
  } cases[] = {
      {"selected id without a file mapping keeps the built-in texts",
       "",
       {{"config.ini", "[Selected Language]\nLanguage ID=2052\n"}},
       LoadLanguage,
       0,
       0,
       "",
       Builtin(235),
       "config.ini",
       "2052"},
      {"a mapped file is used; its missing ids fall back",
       "",
       {{"config.ini", "[Selected Language]\nLanguage ID=2052\n[Language ID to File]\n2052=zh.ini\n"}, {"zh.ini", kZh}},
       LoadLanguage,
       2052,
       2052,
       "zh.ini",
       "数据库操作失败",
       "config.ini",
       "2052"},
      {"switching to an id without a file keeps the current file and id",
       "",
       {{"config.ini", "[Selected Language]\nLanguage ID=2052\n[Language ID to File]\n2052=zh.ini\n"}, {"zh.ini", kZh}},
       [] {
         LoadLanguage();
         // LoadLanguage puts 2052 in place first, so the switch to 1033, which has no mapping,
         // returns 0 and must leave that state untouched.
         return SelectLanguage(1033);
       },
       0,
       2052,
       "zh.ini",
       "数据库操作失败",
       "config.ini",
       "2052"},
      {"a file whose Language ID has zero low bits is used but not remembered",
       "",
       {{"config.ini", "[Language ID to File]\n1033=en.ini\n"},
        {"en.ini", "[Language Info]\nLanguage ID=65536\n[String]\n235=DB failed\n"}},
       [] { return SelectLanguage(1033); },
       0,
       0,
       "en.ini",
       "DB failed",
       "config.ini",
       ""},
      {"a successful switch is remembered",
       "",
       {{"config.ini", "[Language ID to File]\n1033=en.ini\n"}, {"en.ini", kEn}},
       [] { return SelectLanguage(1033); },
       1,
       1033,
       "en.ini",
       "DB failed",
       "config.ini",
       "1033"},
      {"a text longer than 1023 characters is cut",
       "",
       {{"config.ini", "[Language ID to File]\n1033=en.ini\n"},
        {"en.ini", "[Language Info]\nLanguage ID=1033\n[String]\n235=" + Repeat("字", 1030) + "\n"}},
       [] { return SelectLanguage(1033); },
       1,
       1033,
       "en.ini",
       Repeat("字", 1023),
       "config.ini",
       "1033"},
      {"tool: id from config.ini, file from the tool's ini",
       "Search.ini",
       {{"config.ini", "[Selected Language]\nLanguage ID=1033\n"},
        {"Search.ini", "[Language ID to File]\n1033=en.ini\n"},
        {"en.ini", kEn}},
       LoadLanguage,
       1033,
       1033,
       "en.ini",
       "DB failed",
       "Search.ini",
       "1033"},
      {"tool: id from its own ini when config.ini has none",
       "Relay.ini",
       {{"Relay.ini", "[Selected Language]\nLanguage ID=2052\n[Language ID to File]\n2052=zh.ini\n"}, {"zh.ini", kZh}},
       LoadLanguage,
       2052,
       2052,
       "zh.ini",
       "数据库操作失败",
       "Relay.ini",
       "2052"},
      {"tool: config.ini's mapping does not count",
       "Depot.ini",
       {{"config.ini", "[Selected Language]\nLanguage ID=1033\n[Language ID to File]\n1033=en.ini\n"}, {"en.ini", kEn}},
       LoadLanguage,
       0,
       0,
       "",
       Builtin(235),
       "config.ini",
       "1033"},
      {"tool: a switch is remembered in the tool's ini only",
       "Replayer.ini",
       {{"config.ini", "[Selected Language]\nLanguage ID=7\n"},
        {"Replayer.ini", "[Language ID to File]\n1033=en.ini\n"},
        {"en.ini", kEn}},
       [] { return SelectLanguage(1033); },
       1,
       1033,
       "en.ini",
       "DB failed",
       "Replayer.ini",
       "1033"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    // The folder is new for each row but the language state is shared, so it is reset here as well
    // as in the fixture.
    ResetLanguageForTest();
    // An empty name gives client behaviour; a tool name makes the tool's ini supply the mapping
    // and receive the remembered id.
    SetToolIni(c.tool);
    for (const auto& [name, content] : c.files) WriteFile(home.file(name), content);
    // The content before act lets the last check prove that a tool never writes to config.ini.
    const std::string configBefore = ReadFile(home.file("config.ini"));
    EXPECT_EQ(c.act(), c.result);
    EXPECT_EQ(CurrentLanguageId(), c.id);
    // The current file is expected as a full path inside the folder, or empty when no file is in
    // use.
    EXPECT_EQ(CurrentLanguageFile(), c.file.empty() ? "" : home.file(c.file));
    EXPECT_EQ(GetLangString(235), c.text235);
    EXPECT_EQ(ProfileString(home.file(c.rememberIni), "Selected Language", "Language ID"), c.remembered);
    if (!c.tool.empty()) { EXPECT_EQ(ReadFile(home.file("config.ini")), configBefore); }
  }
}

TEST_F(LangTest, BuiltinTextsAndUnknownIds) {
  // Id 1 is absent from the client table, so its lookup gives an empty string.
  EXPECT_EQ(GetLangString(235), "Database operation failed");
  EXPECT_EQ(GetLangString(169), "User");
  EXPECT_EQ(GetLangString(1), "");
  // A tool's own table replaces the client's.
  static const BuiltinString kTool[] = {{102, "Starting the server failed"}};
  // The table and its entry count replace the client table, so 235 is unknown until the table is
  // cleared.
  SetBuiltinStrings(kTool, 1);
  EXPECT_EQ(GetLangString(102), "Starting the server failed");
  EXPECT_EQ(GetLangString(235), "");
  // A null table with count zero restores the client's own table.
  SetBuiltinStrings(nullptr, 0);
  EXPECT_EQ(GetLangString(235), "Database operation failed");
}

TEST_F(LangTest, ConversionsOfFormatTexts) {
  // Per the table, a text matches when its conversions, in order, are the expected ones: flags,
  // widths and precision are ignored, %% counts as none and %i as %d. Asking for %n, a * width, a
  // positional argument, a length modifier, a width of 99999 or a lone trailing % makes the check
  // fail.
  struct Case {
    const char* text;
    const char* expected;
    bool same;
  } cases[] = {
      {"Illegal character \"%c\"", "%c", true},
      {"%s-%d", "%s%d", true},
      {"%-20s:%05d", "%s%d", true},
      {"%d then %s", "%s%d", false},
      {"%s %s", "%s", false},
      {"no conversion", "%s", false},
      {"100%% done", "", true},
      {"%n", "%n", false},
      {"%*d", "%d", false},
      {"%1$s", "%s", false},
      {"%lu", "%d", false},
      {"%5.2f", "%f", true},
      {"%99999d", "%d", false},
      {"ends with %", "", false},
      {"%ls", "%s", false},
      {"%i", "%d", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameConversions(c.text, c.expected), c.same) << c.text << " / " << c.expected;
}

TEST_F(LangTest, FormatTextsThatDoNotMatchFallBackToTheBuiltIn) {
  TempHome home;
  MapFixtureLanguage(home);
  ASSERT_EQ(SelectLanguage(2052), 1);
  // 250 keeps its one %c; 195 asks for two texts where the caller gives one.
  EXPECT_EQ(LangFormat(250, "%c", '#'), "非法字符 \"#\"");
  EXPECT_EQ(LangFormat(195, "%s", "Screen-1:Group 3"), "The device is already in group Screen-1:Group 3");
  EXPECT_EQ(GetLangString(195), "设备已在分组 %s 和 %s");  // plain lookups are not checked
  // An empty value counts as missing.
  EXPECT_EQ(GetLangString(302), "Stop all recordings?");
  // Every built-in text that holds a conversion is usable as its format.
  EXPECT_TRUE(SameConversions(Builtin(250), "%c"));
  EXPECT_TRUE(SameConversions(Builtin(195), "%s"));
}

// Widgets carry ids through SetCtrlId; TranslateDialog takes the dialog's id, 141, for the window
// title.
TEST_F(LangTest, DialogIsTranslatedFromTheLanguageFile) {
  TestApp app;
  TempHome home;
  MapFixtureLanguage(home);

  QDialog dialog;
  dialog.setWindowTitle("Software Configuration");
  auto* layout = new QVBoxLayout(&dialog);
  auto* days = new QLabel("Alarm history days");
  auto* autorun = new QCheckBox("Start with the system");
  auto* box = new QGroupBox("Options");
  // Its parent is the group box, not the dialog, so translation has to reach children below the
  // first level.
  auto* ok = new QPushButton("OK", box);  // nested one level deeper
  auto* untouched = new QLabel("Lock time");
  auto* plain = new QLineEdit("typed");
  // plain gets no id, so translation never changes it.
  for (QWidget* w : std::vector<QWidget*>{days, autorun, box, untouched, plain}) layout->addWidget(w);
  SetCtrlId(days, 1097);
  SetCtrlId(autorun, 1111);
  SetCtrlId(box, 1300);
  SetCtrlId(ok, 1400);
  // The fixture leaves 1278 untranslated; the label keeps its text but still gets the font, as the
  // loop below checks.
  SetCtrlId(untouched, 1278);

  // Without a language file nothing changes.
  TranslateDialog(&dialog, 141);
  EXPECT_EQ(dialog.windowTitle(), "Software Configuration");

  ASSERT_EQ(SelectLanguage(2052), 1);
  TranslateDialog(&dialog, 141);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("软件配置"));
  EXPECT_EQ(days->text(), QString::fromUtf8("报警记录天数"));
  EXPECT_EQ(autorun->text(), QString::fromUtf8("开机自动运行"));
  EXPECT_EQ(box->title(), QString::fromUtf8("选项"));
  EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(untouched->text(), "Lock time");
  EXPECT_EQ(plain->text(), "typed");
  // Every widget with an id gets the CJK font at 9 points, whether or not its text changed.
  for (QWidget* w : std::vector<QWidget*>{days, autorun, box, ok, untouched}) {
    EXPECT_EQ(w->font().family(), "Noto Sans CJK SC");
    EXPECT_EQ(w->font().pointSize(), 9);
  }
  // Showing and grabbing checks that the dialog still renders with that font.
  dialog.show();
  EXPECT_FALSE(dialog.grab().isNull());
}

TEST_F(LangTest, MenuIsTranslatedByCommandIdAndPopupPosition) {
  TestApp app;
  TempHome home;
  MapFixtureLanguage(home);

  // System | Switch User, ---, Exit;  View | Panes > Device Browse, Alarm List
  QMenuBar bar;
  // Popups have no command id, so they are found by their position in the bar; actions are found
  // by command id.
  QMenu* system = bar.addMenu("System");
  QAction* switchUser = system->addAction("Switch User");
  SetCmdId(switchUser, 32857);
  system->addSeparator();
  QAction* exitAction = system->addAction("Exit");
  // The fixture gives 57665 no text, so Exit keeps its English text.
  SetCmdId(exitAction, 57665);
  QMenu* view = bar.addMenu("View");
  QMenu* panes = view->addMenu("Panes");
  QAction* deviceBrowse = panes->addAction("Device Browse");
  SetCmdId(deviceBrowse, 32806);
  QAction* alarmList = view->addAction("Alarm List");
  SetCmdId(alarmList, 32804);

  // The same place as a plain command item: |1|0 does not name it.
  QMenuBar other;
  other.addMenu("System");
  QMenu* view2 = other.addMenu("View");
  QAction* toolbar = view2->addAction("ToolBar");
  SetCmdId(toolbar, 59392);

  ASSERT_EQ(SelectLanguage(2052), 1);
  TranslateMenu(&bar, 128);
  // The same translation can be called with the menu id given as a string.
  TranslateMenu(&other, "128");
  EXPECT_EQ(system->title(), QString::fromUtf8("系统(&S)"));
  EXPECT_EQ(switchUser->text(), QString::fromUtf8("切换用户(&S)"));
  EXPECT_EQ(exitAction->text(), "Exit");
  EXPECT_EQ(view->title(), QString::fromUtf8("视图(&V)"));
  EXPECT_EQ(panes->title(), QString::fromUtf8("面板"));
  EXPECT_EQ(deviceBrowse->text(), QString::fromUtf8("设备浏览(&D)"));
  EXPECT_EQ(alarmList->text(), "Alarm List");
  EXPECT_EQ(toolbar->text(), "ToolBar");

  // With no language file the built-in texts come back.
  ResetLanguageForTest();
  TranslateMenu(&bar, 128);
  EXPECT_EQ(system->title(), "System");
  EXPECT_EQ(panes->title(), "Panes");
  EXPECT_EQ(deviceBrowse->text(), "Device Browse");
  bar.show();
  EXPECT_FALSE(bar.grab().isNull());
}

TEST_F(LangTest, ALanguageWithoutAKeyShowsTheBuiltInTextAgain) {
  TestApp app;
  TempHome home;
  MapFixtureLanguage(home);
  // English as a file of its own: its texts are the built-in ones.
  WriteFile(home.file("config.ini"), "[Language ID to File]\n2052=zh.ini\n1033=en.ini\n");
  // This file has a language id but no [String] section, so every lookup falls back to the
  // built-in texts.
  WriteFile(home.file("en.ini"), "[Language Info]\nLanguage ID=1033\n");

  QDialog dialog;
  dialog.setWindowTitle("Software Configuration");
  auto* layout = new QVBoxLayout(&dialog);
  auto* days = new QLabel("Alarm history days");
  auto* box = new QGroupBox("Options");
  layout->addWidget(days);
  layout->addWidget(box);
  SetCtrlId(days, 1097);
  SetCtrlId(box, 1300);
  QMenuBar bar;
  QMenu* system = bar.addMenu("System");
  QAction* switchUser = system->addAction("Switch User");
  SetCmdId(switchUser, 32857);

  ASSERT_EQ(SelectLanguage(2052), 1);
  TranslateDialog(&dialog, 141);
  TranslateMenu(&bar, 128);
  ASSERT_EQ(days->text(), QString::fromUtf8("报警记录天数"));
  ASSERT_EQ(switchUser->text(), QString::fromUtf8("切换用户(&S)"));

  // Choosing it succeeds even though it holds no texts, and each widget returns to its built-in
  // text rather than keeping the Chinese one.
  ASSERT_EQ(SelectLanguage(1033), 1);
  TranslateDialog(&dialog, 141);
  TranslateMenu(&bar, 128);
  EXPECT_EQ(dialog.windowTitle(), "Software Configuration");
  EXPECT_EQ(days->text(), "Alarm history days");
  EXPECT_EQ(box->title(), "Options");
  EXPECT_EQ(system->title(), "System");
  EXPECT_EQ(switchUser->text(), "Switch User");

  // And back again.
  ASSERT_EQ(SelectLanguage(2052), 1);
  TranslateDialog(&dialog, 141);
  EXPECT_EQ(days->text(), QString::fromUtf8("报警记录天数"));
}

// Qt's own texts (here a message box's buttons) are in the language of the
// language file in use, from the next box on, and in Qt's English without a
// Chinese file.
TEST_F(LangTest, QtTextsFollowTheSelectedLanguage) {
  const std::optional<std::string> chinese = QtChineseButtons();
  if (!chinese) GTEST_SKIP() << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
  // If both translations gave the same buttons, the steps below could not tell the two languages
  // apart.
  ASSERT_NE(*chinese, kQtEnglishButtons);
  TestApp app;
  TempHome home;
  // bad.ini's language id has zero low bits, which the selection table shows is used but not
  // remembered; 1234 is given no mapping at all.
  WriteFile(home.file("config.ini"), "[Language ID to File]\n2052=zh.ini\n1033=en.ini\n7=bad.ini\n");
  WriteFile(home.file("zh.ini"), kZh);
  WriteFile(home.file("en.ini"), kEn);
  WriteFile(home.file("bad.ini"), "[Language Info]\nLanguage ID=65536\n[String]\n235=?\n");

  struct Step {
    const char* what;
    std::function<void()> act;
    bool inChinese;
  } steps[] = {
      {"no language chosen", [] {}, false},
      {"Chinese", [] { EXPECT_EQ(SelectLanguage(2052), 1); }, true},
      {"English", [] { EXPECT_EQ(SelectLanguage(1033), 1); }, false},
      {"Chinese again", [] { EXPECT_EQ(SelectLanguage(2052), 1); }, true},
      {"an id without a file changes nothing", [] { EXPECT_EQ(SelectLanguage(1234), 0); }, true},
      {"a file without a valid language id", [] { EXPECT_EQ(SelectLanguage(7), 0); }, false},
      {"Chinese once more", [] { EXPECT_EQ(SelectLanguage(2052), 1); }, true},
      {"the built-in texts", [] { ResetLanguageForTest(); }, false},
  };
  // Each step acts first and then builds a new box, so a change must show from the next box on.
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(MessageBoxButtons(), step.inChinese ? *chinese : kQtEnglishButtons) << step.what;
  }
}

// The tools choose their language before they make their application.
TEST_F(LangTest, QtTextsFollowALanguageChosenBeforeTheApplication) {
  const std::optional<std::string> chinese = QtChineseButtons();
  if (!chinese) GTEST_SKIP() << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
  // No application may exist yet; this also shows that the TestApp of an earlier test has been
  // destroyed.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  TempHome home;
  WriteFile(home.file("config.ini"), "[Selected Language]\nLanguage ID=2052\n[Language ID to File]\n2052=zh.ini\n");
  WriteFile(home.file("zh.ini"), kZh);
  // LoadLanguage returns the id it loaded, here 2052, whereas SelectLanguage returns 1 on success.
  ASSERT_EQ(LoadLanguage(), 2052);

  // The application is made only after the language was chosen, and its first box must already be
  // in Chinese.
  TestApp app;
  EXPECT_EQ(MessageBoxButtons(), *chinese);
}
