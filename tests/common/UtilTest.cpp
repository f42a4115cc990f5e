/*
 * Checks the shared helpers: IPv4 text conversion, base64, invalid name characters, the program
 * folder, the daily log, directory deletion and the autostart desktop entry. The DailyLog fixture
 * pins the time zone to UTC and the wall clock to a fixed second, so log file names and times are
 * known, and clears the clock and log folder after each test. ParseExec reads the written Exec
 * line back by strict desktop-entry rules, so the autostart test proves that the quoting brings
 * back every argument unchanged.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "TestSupport.h"
#include "Util.h"

using namespace vimra;
using vimra::test::FileExists;
using vimra::test::ReadFile;
using vimra::test::ScopedEnv;
using vimra::test::TempDir;
using vimra::test::TempHome;
using vimra::test::WriteFile;

TEST(Util, IpTextRoundTrip) {
  // Built top byte first: 192 is the most significant byte and 1 the least.
  const uint32_t addr = (192u << 24) | (168u << 16) | (0u << 8) | 1u;
  EXPECT_EQ(IpToString(addr), "192.168.0.1");
  EXPECT_EQ(StringToIp("192.168.0.1"), addr);
  // 300 keeps only its low 8 bits: 300 - 256 = 44.
  EXPECT_EQ(StringToIp("300.1.1.1"), (44u << 24) | (1u << 16) | (1u << 8) | 1u);
  EXPECT_EQ(IpToString(0xFFFFFFFFu), "255.255.255.255");
  // Each part keeps the low 8 bits of its number, also of one past 64 bits
  // (10^20 - 1 ends in the byte 255).
  EXPECT_EQ(StringToIp("99999999999999999999.0.0.1"), (255u << 24) | 1u);
  // Short texts read the parts there are, from the top byte down.
  EXPECT_EQ(StringToIp(""), 0u);
  EXPECT_EQ(StringToIp("1.2"), (1u << 24) | (2u << 16));
}

TEST(Util, Base64OfOneTwoAndThreeBytes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Many", "TWFueQ=="}, {"admin:12345", "YWRtaW46MTIzNDU="}};
  for (const auto& c : cases) {
    // Zeroed so the text is terminated whether or not Base64Encode writes a terminator.
    char dst[32] = {};
    Base64Encode(dst, reinterpret_cast<const uint8_t*>(c.in), std::strlen(c.in));
    EXPECT_STREQ(dst, c.out) << c.in;
  }
}

TEST(Util, InvalidNameCharacters) {
  struct Case {
    const char* name;
    char found;
  } cases[] = {
      {"front door #2", '#'}, {"Camera 12", 0},   {"", 0},      {"a/b", '/'}, {"a?b:c", '?'}, {"back\\slash", '\\'},
      {"50%", '%'},           {"it's", '\''},     {"a*b", '*'}, {"<x>", '<'}, {"x>", '>'},    {"a|b", '|'},
      {"say \"hi\"", '"'},    {"门口 摄像机", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindInvalidNameChar(c.name), c.found) << c.name;
  // A null name is treated like an empty one.
  EXPECT_EQ(FindInvalidNameChar(nullptr), 0);
}

TEST(Util, AppDirFollowsVimraHome) {
  {
    TempHome home;
    EXPECT_EQ(GetAppDir(), home.path() + "/");
    EXPECT_EQ(GetAppDirNoSep(), home.path());
  }
  // Outside the block VIMRA_HOME is removed, so the folder must instead be a prefix of the running
  // executable's path.
  unsetenv("VIMRA_HOME");
  std::string dir = GetAppDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // rfind from position 0 gives 0 only when the executable's path starts with dir.
  EXPECT_EQ(std::string(exe).rfind(dir, 0), 0u);
}

class DailyLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before tzset so local time for the fixed clock comes out in UTC fields.
    setenv("TZ", "UTC", 1);
    tzset();
    SetWallClockForTest([] { return int64_t{1336011723}; });  // 2012-05-03 02:22:03
  }
  void TearDown() override {
    SetWallClockForTest(nullptr);
    // An empty log folder is set so no test inherits one from the test before it.
    SetLogDir(std::string());
  }
};

TEST_F(DailyLog, TwoEntriesInOneSecondBothAppear) {
  TempHome home;
  // InitLogDir places the log in the Log folder under the program home.
  InitLogDir();
  EXPECT_EQ(GetLogDir(), home.path() + "/Log");
  WriteLog("device %s connected", "Gate");
  WriteLog("disk %c full", 'D');
  // Both entries land in the file named for the clock's day, with unpadded month and day; hours,
  // minutes and seconds are not zero-padded either.
  EXPECT_EQ(ReadFile(home.path() + "/Log/2012-5-3.log"),
            "Time:2:22:3\nMessage:device Gate connected\nTime:2:22:3\nMessage:disk D full\n");
}

TEST_F(DailyLog, LongMessageIsCutWithinTheBuffers) {
  TempDir dir;
  SetLogDir(dir.path());
  std::string longText(5000, 'x');
  longText[2000] = '\xE4';  // a multi-byte character across the cut
  longText[2001] = '\xB8';
  longText[2002] = '\xAD';
  WriteLog("%s", longText.c_str());
  std::string written = ReadFile(dir.file("2012-5-3.log"));
  // Of the 5000-byte message, the written entry, header and newline included, is 2047 bytes long.
  EXPECT_EQ(written.size(), 2047u);
  EXPECT_EQ(written.rfind("Time:2:22:3\nMessage:x", 0), 0u);
}

TEST_F(DailyLog, UnwritableFolderStaysSilent) {
  TempDir dir;
  SetLogDir(dir.path() + "/missing/folder");
  WriteLog("nothing %d", 1);  // returns without a file and without a crash
  // The missing folders are not created.
  EXPECT_FALSE(FileExists(dir.path() + "/missing"));
}

// A message with a line break once wrote lines of its own choosing, and a
// link planted in place of today's file redirected the append.
TEST_F(DailyLog, MessagesCannotForgeLinesOrFollowALink) {
  TempDir dir;
  SetLogDir(dir.path());
  // Each line-break character in the argument becomes a space, so "\r\n" becomes two spaces and
  // the message stays on its one Message line.
  WriteLog("device %s connected", "Gate\nTime:0:0:0\r\nMessage:admin logged in");
  const std::string log = dir.file("2012-5-3.log");
  EXPECT_EQ(ReadFile(log), "Time:2:22:3\nMessage:device Gate Time:0:0:0  Message:admin logged in connected\n");
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  // The log file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_EQ(unlink(log.c_str()), 0);
  WriteFile(dir.file("victim"), "secret\n");
  // The day's file is replaced by a symbolic link; the next append must leave the link's target
  // unchanged.
  ASSERT_EQ(symlink(dir.file("victim").c_str(), log.c_str()), 0);
  WriteLog("disk %c full", 'D');
  EXPECT_EQ(ReadFile(dir.file("victim")), "secret\n");
}

TEST(Util, DeleteDirectoryLeavesLockedFilesAndReportsFailure) {
  TempDir dir;
  std::string root = dir.file("Record");
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/2012-5-3").c_str(), 0755), 0);
  WriteFile(root + "/a.h264", "a");
  WriteFile(root + "/2012-5-3/b.h264", "b");
  WriteFile(root + "/2012-5-3/writing.h264", "c");
  // A link inside the tree that points back at the temp folder itself.
  ASSERT_EQ(symlink(dir.path().c_str(), (root + "/link").c_str()), 0);

  int fd = open((root + "/2012-5-3/writing.h264").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The exclusive flock marks the file as still being written, so DeleteDirectory must leave it in
  // place.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  // 0 reports that the tree was not removed completely, though the unlocked files are gone.
  EXPECT_EQ(DeleteDirectory(root), 0);
  EXPECT_FALSE(FileExists(root + "/a.h264"));
  EXPECT_FALSE(FileExists(root + "/2012-5-3/b.h264"));
  EXPECT_TRUE(FileExists(root + "/2012-5-3/writing.h264"));
  EXPECT_TRUE(FileExists(dir.path()));  // the link was removed, not followed
  close(fd);

  // With the lock released the rest goes and 1 reports success; a further call on the missing
  // folder gives 0.
  EXPECT_EQ(DeleteDirectory(root), 1);
  EXPECT_FALSE(FileExists(root));
  EXPECT_EQ(DeleteDirectory(root), 0);
}

TEST(Util, DeleteDirectoryGivenALinkToAFolderLeavesTheFolder) {
  TempDir dir;
  std::string target = dir.file("Record");
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((target + "/2012-5-3").c_str(), 0755), 0);
  WriteFile(target + "/2012-5-3/a.h264", "a");
  ASSERT_EQ(symlink(target.c_str(), dir.file("link").c_str()), 0);
  // A link given as the root is not followed: the call gives 0 and the target's files stay.
  EXPECT_EQ(DeleteDirectory(dir.file("link")), 0);
  EXPECT_TRUE(FileExists(target + "/2012-5-3/a.h264"));
}

namespace {

// The arguments of a desktop entry's Exec value, read by the entry rules:
// string escapes first, then the quoting of arguments, then "%%". Anything
// those rules do not allow (an unknown escape, an unescaped reserved
// character, a field code) gives nullopt, as a strict reader drops the entry.
std::optional<std::vector<std::string>> ParseExec(const std::string& value) {
  std::string s;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      s += value[i];
      continue;
    }
    // A backslash at the very end has nothing to escape.
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's': s += ' '; break;
      case 'n': s += '\n'; break;
      case 't': s += '\t'; break;
      case 'r': s += '\r'; break;
      case '\\': s += '\\'; break;
      // Escapes other than these five are refused.
      default: return std::nullopt;
    }
  }
  std::vector<std::string> args;
  // Arguments are split on spaces only after the string escapes are resolved.
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (s[i] == '"') {
      // Inside quotes a backslash may only precede a double quote, backtick, dollar or backslash;
      // a bare backtick or dollar is refused, and so is a quote left unclosed.
      for (++i;; ++i) {
        if (i == s.size()) return std::nullopt;
        if (s[i] == '"') break;
        if (s[i] == '`' || s[i] == '$') return std::nullopt;
        if (s[i] == '\\') {
          if (++i == s.size() || !std::strchr("\"`$\\", s[i])) return std::nullopt;
        }
        arg += s[i];
      }
      // Steps past the closing quote.
      ++i;
    } else {
      for (; i < s.size() && s[i] != ' '; ++i) {
        // An unquoted argument may hold none of the reserved characters.
        if (std::strchr("\"'\\><~|&;$*?#()`", s[i])) return std::nullopt;
        arg += s[i];
      }
    }
    std::string expanded;
    for (size_t j = 0; j < arg.size(); ++j) {
      // After unquoting, "%%" gives one '%' and any other percent sequence is a field code and
      // refused; for example "50%%" reads as 50%.
      if (arg[j] == '%') {
        if (++j == arg.size() || arg[j] != '%') return std::nullopt;
      }
      expanded += arg[j];
    }
    args.push_back(expanded);
  }
  return args;
}

}  // namespace

TEST(Util, AutoRunExecReadsBackAsTheArguments) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  // Quotes, a dollar, backticks, a backslash and percent signs must each come back unchanged
  // rather than expanded.
  const std::vector<std::string> args = {"-autorun", "say \"hi\"", "$HOME", "`id`", "back\\slash", "50%", "%f"};
  SetAutoRun("Chrono", args);
  const std::string entry = ReadFile(dir.file("autostart/Chrono.desktop"));
  size_t at = entry.find("\nExec=");
  ASSERT_NE(at, std::string::npos);
  // Skips the six characters of "\nExec=".
  at += 6;
  auto exec = ParseExec(entry.substr(at, entry.find('\n', at) - at));
  ASSERT_TRUE(exec.has_value()) << entry;
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // The first argument is the running executable's path from /proc/self/exe.
  std::vector<std::string> expected = {exe};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(*exec, expected);

  // Per-user files are the user's only.
  struct stat st {};
  ASSERT_EQ(stat(dir.file("autostart").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(dir.file("autostart/Chrono.desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(Util, AutoRunEntryQuotesTheProgramAndArguments) {
  TempDir dir;
  // Set directly rather than through a scoped guard, so it is unset at the end to keep later tests
  // out of this removed folder.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  SetAutoRun("Chrono", {"-autorun"});
  std::string entry = ReadFile(dir.file("autostart/Chrono.desktop"));
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  // Every argument, the program's path included, is written in double quotes.
  EXPECT_NE(entry.find("\" \"-autorun\"\n"), std::string::npos);
  EXPECT_NE(entry.find("Exec=\"/"), std::string::npos);
  RemoveAutoRun("Chrono");
  EXPECT_FALSE(FileExists(dir.file("autostart/Chrono.desktop")));
  RemoveAutoRun("Chrono");  // nothing to remove: no error
  unsetenv("XDG_CONFIG_HOME");
}
