#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Profile.h"
#include "TestSupport.h"

using namespace vimra;
using vimra::test::ReadFile;
using vimra::test::TempDir;
using vimra::test::WriteFile;

namespace {

const char kSample[] =
    "; settings of the client\n"
    "[STRING]\n"
    "Client = Vimra_Pro \n"
    "Quoted=\"  spaced  \"\n"
    "\n"
    "[Replay]\n"
    "window text=Record Player\n"
    "Count=42\n"
    "Negative=-7\n"
    "Junk=abc\n";

struct LookupCase {
  const char* file;  // name used to open the file, which is stored as "Config.ini"
  const char* section;
  const char* key;
  const char* def;
  uint32_t size;
  const char* expected;
};

}  // namespace

TEST(Profile, LookupTable) {
  TempDir dir;
  WriteFile(dir.file("Config.ini"), kSample);
  const LookupCase cases[] = {
      {"Config.ini", "STRING", "Client", "x", 64, "Vimra_Pro"},
      {"CONFIG.INI", "string", "CLIENT", "x", 64, "Vimra_Pro"},  // names match regardless of case
      {"config.ini", "Replay", "Window Text", "", 64, "Record Player"},
      {"Config.ini", "STRING", "Quoted", "", 64, "  spaced  "},  // quotes stripped, inner blanks kept
      {"Config.ini", "STRING", "Missing", "fallback  ", 64, "fallback"},
      {"Config.ini", "NoSection", "Client", "def", 64, "def"},
      {"missing.ini", "STRING", "Client", "def", 64, "def"},
      {"Config.ini", "STRING", "Client", "", 5, "Vimr"},  // cut to size - 1
      {"Config.ini", "STRING", "Missing", nullptr, 64, ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::memset(buf, 'Z', sizeof buf);
    uint32_t n = GetPrivateProfileString(c.section, c.key, c.def, buf, c.size, dir.file(c.file).c_str());
    EXPECT_STREQ(buf, c.expected) << c.file << " [" << c.section << "] " << c.key;
    EXPECT_EQ(n, std::strlen(c.expected));
  }
}

TEST(Profile, IntValues) {
  TempDir dir;
  WriteFile(dir.file("a.ini"), kSample);
  std::string f = dir.file("A.INI");
  EXPECT_EQ(GetPrivateProfileInt("Replay", "Count", 5, f.c_str()), 42);
  EXPECT_EQ(GetPrivateProfileInt("Replay", "Negative", 5, f.c_str()), -7);
  EXPECT_EQ(GetPrivateProfileInt("Replay", "Junk", 5, f.c_str()), 0);
  EXPECT_EQ(GetPrivateProfileInt("Replay", "Missing", 5, f.c_str()), 5);
  EXPECT_EQ(GetPrivateProfileInt("Replay", "Count", 5, dir.file("none.ini").c_str()), 5);
}

TEST(Profile, ListsSectionsAndKeys) {
  TempDir dir;
  WriteFile(dir.file("a.ini"), kSample);
  char buf[64];
  uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, dir.file("a.ini").c_str());
  EXPECT_EQ(std::string(buf, n), std::string("STRING\0Replay\0", 14));
  EXPECT_EQ(buf[n], '\0');
  n = GetPrivateProfileString("STRING", nullptr, "", buf, 10, dir.file("a.ini").c_str());
  EXPECT_EQ(n, 8u);  // cut lists report size - 2
  EXPECT_EQ(buf[8], '\0');
  EXPECT_EQ(buf[9], '\0');
}

TEST(Profile, RewriteKeepsTheRestOfTheFile) {
  TempDir dir;
  std::string f = dir.file("config.ini");
  WriteFile(f, kSample);
  ASSERT_TRUE(WritePrivateProfileString("replay", "COUNT", "43", dir.file("CONFIG.ini").c_str()));
  std::string expected = kSample;
  expected.replace(expected.find("Count=42"), 8, "COUNT=43");
  EXPECT_EQ(ReadFile(f), expected);

  // A new key goes to the end of its section, before the blank separator.
  ASSERT_TRUE(WritePrivateProfileString("STRING", "New", "v", f.c_str()));
  EXPECT_NE(ReadFile(f).find("Quoted=\"  spaced  \"\nNew=v\n\n[Replay]"), std::string::npos);

  // A new section goes to the end; deleting keys and sections.
  ASSERT_TRUE(WritePrivateProfileString("Extra", "k", "1", f.c_str()));
  EXPECT_EQ(GetPrivateProfileInt("EXTRA", "K", 0, f.c_str()), 1);
  ASSERT_TRUE(WritePrivateProfileString("STRING", "New", nullptr, f.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Extra", nullptr, nullptr, f.c_str()));
  EXPECT_EQ(ReadFile(f), expected);
}

TEST(Profile, CrLfFilesStayCrLfAndNewFilesAreCreated) {
  TempDir dir;
  std::string f = dir.file("w.ini");
  WriteFile(f, "[A]\r\nx=1\r\n");
  ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", f.c_str()));
  EXPECT_EQ(ReadFile(f), "[A]\r\nx=1\r\ny=2\r\n");

  std::string g = dir.file("new.ini");
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", g.c_str()));
  EXPECT_EQ(ProfileString(g, "s", "K"), "v");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir.file("no/such/dir.ini").c_str()));
}

// A value holding a line break once added a section of its own, and the
// fixed temporary name let a planted link redirect the rewrite into another
// file. Every refused write leaves the file as it was.
TEST(Profile, LineBreaksAndPlantedLinksAreRefused) {
  TempDir dir;
  const std::string f = dir.file("config.ini");
  const std::string victim = dir.file("victim");
  const std::string original = "[STRING]\nClient=Vimra_Pro\n";
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"LF in a value", "STRING", "Client", "x\n[RECORD ROOTS]\nD=/etc"},
      {"CR in a value", "STRING", "Client", "x\r[RECORD ROOTS]"},
      {"LF in a key", "STRING", "a\nD", "/etc"},
      {"LF in a section", "RECORD ROOTS]\n[X", "D", "/etc"},
      {"CR in a section", "S\r", "k", "v"},
  };
  for (const auto& c : cases) {
    WriteFile(f, original);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, f.c_str())) << c.what;
    EXPECT_EQ(ReadFile(f), original) << c.what;
  }

  // The ini file itself a link: neither the link nor its target is written.
  WriteFile(victim, "secret\n");
  ASSERT_EQ(unlink(f.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), f.c_str()), 0);
  EXPECT_FALSE(WritePrivateProfileString("STRING", "Client", "x", f.c_str()));
  struct stat st {};
  ASSERT_EQ(lstat(f.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(victim), "secret\n");

  // A link planted where the temporary file used to be made.
  ASSERT_EQ(unlink(f.c_str()), 0);
  WriteFile(f, original);
  const std::string planted = f + ".tmp~" + std::to_string(getpid());
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  EXPECT_TRUE(WritePrivateProfileString("STRING", "Client", "x", f.c_str()));
  EXPECT_EQ(ReadFile(victim), "secret\n");
  EXPECT_EQ(ReadFile(f), "[STRING]\nClient=x\n");
}

TEST(Profile, NewFilesAreTheOwnersOnlyAndRewritesKeepTheMode) {
  TempDir dir;
  const std::string f = dir.file("new.ini");
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", f.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(chmod(f.c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "w", f.c_str()));
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(f), "[S]\nk=w\n");
}

// Names the file cannot hold as they are: written, they came back under other
// names (a key "[x" with the value "]" even as a section of its own).
TEST(Profile, NamesThatReadBackAsOthersAreRefused) {
  TempDir dir;
  const std::string f = dir.file("config.ini");
  const std::string original = "[STRING]\nClient=Vimra_Pro\n";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"STRING", "[x", "]"},
      {"STRING", " [x", "v"},
      {"STRING", "a=b", "v"},
      {"STRING", "=", "v"},
      {"A]B", "k", "v"},
      {"STRING]", "k", "v"},
      {"RECORD ROOTS]x", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    WriteFile(f, original);
    const std::string what = std::string(c.section) + " " + (c.key ? c.key : "(whole section)");
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, f.c_str())) << what;
    EXPECT_EQ(ReadFile(f), original) << what;
  }
  // Brackets and "=" elsewhere in a name, and "=" in a value, read back as written.
  ASSERT_TRUE(WritePrivateProfileString("[A", "x[1]", "a=b", f.c_str()));
  EXPECT_EQ(ProfileString(f, "[A", "x[1]"), "a=b");
}
