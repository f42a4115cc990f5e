// The companion programs: raised when a window with their title runs,
// otherwise started from the program folder with their arguments, never
// through a shell. A stand-in program registers the title and logs its
// arguments.
#include "CMainFrame.h"
#include "ClientFixture.h"
#include "CompanionLaunch.h"
#include "FakeProgram.h"

namespace vimra {
namespace {

using test::FakeLog;
using test::WaitForLine;

class LauncherTest : public test::ClientDbTest {
 protected:
  void Config(const std::string& text) { test::WriteFile(home_.file("config.ini"), text); }
  // The next fake started registers `title` and logs to `log`.
  void NextFake(const std::string& title, const std::string& log) {
    title_.reset();
    log_.reset();
    title_ = std::make_unique<test::ScopedEnv>("VIMRA_FAKE_TITLE", title.c_str());
    log_ = std::make_unique<test::ScopedEnv>("VIMRA_FAKE_LOG", log.c_str());
  }

  test::FakeProgramsEnd end_;
  std::unique_ptr<test::ScopedEnv> title_, log_;
};

TEST_F(LauncherTest, StartedOnceThenRaisedWithItsArgumentWhole) {
  // Blanks and shell characters in the file name and in the argument.
  const std::string app = "Play back; touch hacked & 'x'";
  test::InstallFake(home_.path(), app);
  Config("[Replay]\napp name=" + app + "\n");
  const std::string log = home_.file("replay.log");
  NextFake(" OV_Replay", log);  // the default title, leading blank and all
  const std::string device = "-Soft-Gate 1; rm -rf \"$HOME\" `id` | cat";

  EXPECT_EQ(LaunchCompanion(kRecordPlayerProgram, {device}), LaunchResult::kStarted);
  ASSERT_TRUE(WaitForLine(log, "ready"));
  EXPECT_EQ(FakeLog(log), (std::vector<std::string>{"arg " + device, "ready"}));

  EXPECT_EQ(LaunchCompanion(kRecordPlayerProgram, {"-Soft"}), LaunchResult::kRaised);
  ASSERT_TRUE(WaitForLine(log, "raise 0"));  // to the front, not restored
  EXPECT_EQ(test::CountLines(FakeLog(log), "ready"), 1);
  EXPECT_FALSE(test::FileExists(home_.file("hacked")));
}

TEST_F(LauncherTest, EachCommandStartsItsProgramWithItsArguments) {
  struct Case {
    int command;
    const char* section;
    const char* title;  // the default, or the section's "window text"
    const char* ini;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {32836, "BRAODCAST", " Broadcast", "", {"arg -Soft"}},
      {32815, "Replay", " OV_Replay", "", {"arg -Soft"}},
      {32816, "Search", "Finder", "window text=Finder\n", {"arg -Soft"}},
      {32962, "Relay", "Relay", "", {"arg -Soft"}},
      {32961, "Depot", "Depot", "", {"arg -Soft"}},
      {32989, "Chrono", "Chrono", "", {}},
  };
  std::string ini;
  for (const Case& c : cases) {
    test::InstallFake(home_.path(), std::string(c.section) + " tool");
    ini += std::string("[") + c.section + "]\napp name=" + c.section + " tool\n" + c.ini;
  }
  Config(ini);
  CMainFrame frame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const std::string log = home_.file(std::string(c.section) + ".log");
    NextFake(c.title, log);
    frame.OnCommand(c.command);
    ASSERT_TRUE(WaitForLine(log, "ready"));
    std::vector<std::string> expected = c.args;
    expected.push_back("ready");
    EXPECT_EQ(FakeLog(log), expected);
  }
}

TEST_F(LauncherTest, NothingStartsWithoutAFileName) {
  // With an empty config.ini the program folder alone would be started.
  EXPECT_EQ(LaunchCompanion(kRecordPlayerProgram, {"-Soft"}), LaunchResult::kNotStarted);
  Config("[Depot]\napp name=Missing Depot\n");
  EXPECT_EQ(LaunchCompanion(kDepotProgram, {"-Soft"}), LaunchResult::kNotStarted);
}

}  // namespace
}  // namespace vimra
