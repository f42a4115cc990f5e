// The companion programs: raised when a window with their title runs,
// otherwise started from the program folder with their arguments, never
// through a shell. A stand-in program registers the title and logs its
// arguments.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CMainFrame.h"
#include "ClientFixture.h"
#include "CompanionLaunch.h"
#include "Database.h"
#include "FakeProgram.h"
#include "FolderPrograms.h"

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

  // Whatever the case started from its program folder ends with it, also
  // when the case fails.
  test::FolderProgramsEnd programs_{home_.path()};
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
  ASSERT_TRUE(WaitForLine(log, "raise 1"));  // to the front, restored when minimised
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

TEST_F(LauncherTest, AProgramThatDoesNotStartIsNamedInAMessage) {
  // With an empty config.ini the program folder alone would be started.
  EXPECT_EQ(LaunchCompanion(kRecordPlayerProgram, {"-Soft"}), LaunchResult::kNotStarted);
  Config("[Depot]\napp name=Missing Depot\n");
  EXPECT_EQ(LaunchCompanion(kDepotProgram, {"-Soft"}), LaunchResult::kNotStarted);
  const std::string dir = home_.path() + "/";
  EXPECT_EQ(messages_,
            (std::vector<std::string>{
                "\"" + dir + "\" could not be started. Check \"app name\" in section [Replay] of config.ini.",
                "\"" + dir +
                    "Missing Depot\" could not be started. Check \"app name\" in section [Depot] of "
                    "config.ini."}));
}

// The processes of `program` (a file of the build's program folder) that
// run with `home` as their program folder.
int Running(const std::string& program, const std::string& home) {
  return static_cast<int>(test::ProgramsOf(home, std::string(VIMRA_PROGRAM_DIR) + "/" + program).size());
}

// A fresh build's program folder: the config.ini the build puts there names
// our programs and their titles. Each command starts its program; the same
// command again brings the running one forward and starts no second one.
TEST_F(LauncherTest, EachCommandStartsOurProgramFromAFreshProgramFolderThenRaisesIt) {
  ASSERT_TRUE(test::ShipProgramFiles(home_.path(), "client_files"));
  const struct {
    int command;
    const char* program;
    CompanionProgram section;
  } cases[] = {
      {32836, "Herald", kBroadcastProgram}, {32815, "Replayer", kRecordPlayerProgram},
      {32816, "Search", kSearchProgram},    {32962, "Relay", kRelayProgram},
      {32961, "Depot", kDepotProgram},      {32989, "Chrono", kChronoProgram},
  };
  for (const auto& c : cases)
    std::filesystem::create_symlink(std::string(VIMRA_PROGRAM_DIR) + "/" + c.program, home_.file(c.program));
  test::ScopedEnv audio("VIMRA_AUDIO", "null");
  // The servers listen where any user may: on the loopback address, at a
  // port the system picks.
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [Castline] SET [ListenIP] = '127.0.0.1', [RTSPPort] = 0"), 1);
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [Depot] SET [ListenIP] = '127.0.0.1', [ListenPort] = 0"), 1);
  {
    CMainFrame frame;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.program);
      frame.OnCommand(c.command);
      ASSERT_TRUE(
          test::WaitUntil([&] { return ipc::FindWindow(std::nullopt, CompanionWindowTitle(c.section)).has_value(); }));
      EXPECT_EQ(Running(c.program, home_.path()), 1);
      frame.OnCommand(c.command);
      // A second start would have run its program by the time the command
      // returns.
      EXPECT_EQ(Running(c.program, home_.path()), 1);
    }
  }
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(programs_.End()) << "a program did not end when asked";
}

}  // namespace
}  // namespace vimra
