// A pending configuration import moved into place at start-up.
#include <sys/stat.h>

#include "ClientFixture.h"
#include "LangPack.h"
#include "PendingImport.h"
#include "Profile.h"

namespace vimra {
namespace {

// The fixture runs in a temporary home, and shown_ records each text that the import hands to its
// callback.
class ImportTest : public ::testing::Test {
 protected:
  // temp holds import.ini and the unpacked files.
  void SetUp() override { mkdir(home_.file("temp").c_str(), 0700); }
  // temp/import.ini listing `names`, complete.
  void List(const std::vector<std::string>& names, const char* count = nullptr) {
    // count defaults to the number of names but can be given: List({}, "0") writes count=0 and an
    // empty list. Entries are numbered from 1, and complete=1 is added after them.
    std::string ini =
        "[FILECOUNT]\ncount=" + (count ? std::string(count) : std::to_string(names.size())) + "\n[FILELIST]\n";
    for (size_t i = 0; i < names.size(); ++i) ini += std::to_string(i + 1) + "=" + names[i] + "\n";
    test::WriteFile(Ini(), ini + "[FLAG]\ncomplete=1\n");
  }
  // An unpacked file under temp/.
  void Unpacked(const std::string& rel, const std::string& content) {
    std::string path = home_.file("temp");
    size_t start = 0;
    // Makes each parent folder of rel under temp, one level at a time; the result of mkdir is not
    // checked, so an existing folder is no obstacle.
    for (size_t pos; (pos = rel.find('/', start)) != std::string::npos; start = pos + 1)
      mkdir((home_.path() + "/temp/" + rel.substr(0, pos)).c_str(), 0700);
    test::WriteFile(path + "/" + rel, content);
  }
  int Apply() {
    return ApplyPendingImport([this](const std::string& text) { shown_.push_back(text); });
  }
  std::string Ini() const { return home_.file("temp/import.ini"); }
  // "<missing>" tells a removed entry from an empty one.
  std::string Listed(int i) { return ProfileString(Ini(), "FILELIST", std::to_string(i), "<missing>"); }

  test::TempHome home_;
  std::vector<std::string> shown_;
};

TEST_F(ImportTest, CountZeroIsClearedAtOnceAndAMissingCountFails) {
  List({}, "0");
  // A count of 0 returns 1 and removes import.ini.
  EXPECT_EQ(Apply(), 1);
  EXPECT_FALSE(test::FileExists(Ini()));
  List({});
  // Without a FILECOUNT section, the import returns -1 and shows nothing.
  test::WriteFile(Ini(), "[FLAG]\ncomplete=1\n");
  EXPECT_EQ(Apply(), -1);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(ImportTest, FilesReplaceTheOldOnesAndNewOnesAreCreated) {
  mkdir(home_.file("Data").c_str(), 0700);
  test::WriteFile(home_.file("Data/Alarm.mdb"), "old");
  Unpacked("Data/Alarm.mdb", "new alarm");
  Unpacked("Sound/Door Bell.wav", "RIFF");
  Unpacked("Data/icondata/7.dat", "icon");
  // Places as the import writes them, and a name as a package entry holds it.
  List({"Data/Alarm.mdb", "Sound/Door Bell.wav", "data\\icondata\\7.dat"});
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(test::ReadFile(home_.file("Data/Alarm.mdb")), "new alarm");
  EXPECT_EQ(test::ReadFile(home_.file("Sound/Door Bell.wav")), "RIFF");  // folder and file created
  EXPECT_EQ(test::ReadFile(home_.file("Data/icondata/7.dat")), "icon");
  EXPECT_FALSE(test::FileExists(Ini()));
}

TEST_F(ImportTest, AFileInUseStaysListedForTheNextStart) {
  mkdir(home_.file("Data").c_str(), 0700);
  test::WriteFile(home_.file("Data/system data.mdb"), "in use\n");
  test::WriteFile(home_.file("Data/group.dat"), "old group");
  Unpacked("Data/system data.mdb", "imported");
  Unpacked("Data/group.dat", "new group");
  List({"Data/system data.mdb", "Data/group.dat"});
  {
    // tail keeps the database open; reading its first line makes sure it is open before the import
    // runs.
    test::ChildProcess holder;  // another program with the database open
    ASSERT_TRUE(holder.Start({"tail", "-n", "+1", "-f", home_.file("Data/system data.mdb")}));
    std::string line;
    ASSERT_TRUE(holder.ReadLine(&line));
    EXPECT_EQ(line, "in use");
    // Returns -5 and shows text 303. group.dat is still moved; only the file that stays in use
    // remains listed, and complete stays 1.
    EXPECT_EQ(Apply(), -5);
    EXPECT_EQ(shown_, std::vector<std::string>{lang::GetLangString(303)});
    EXPECT_EQ(test::ReadFile(home_.file("Data/system data.mdb")), "in use\n");
    EXPECT_EQ(test::ReadFile(home_.file("Data/group.dat")), "new group");
    EXPECT_EQ(Listed(1), "Data/system data.mdb");
    EXPECT_EQ(Listed(2), "");
    EXPECT_EQ(ProfileString(Ini(), "FLAG", "complete"), "1");
  }
  // With the holder gone, the next start applies the rest.
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(test::ReadFile(home_.file("Data/system data.mdb")), "imported");
}

TEST_F(ImportTest, NamesNoPackageCanHoldAreRefusedAndNothingIsApplied) {
  const char* refused[] = {"..\\config.ini",   "/etc/passwd",  "data\\..\\..\\x", "data\\secret.txt",
                           "map\\sub\\x.bmp",  "sound\\x.mp3", "map\\",           "data\\icondata\\x.bin",
                           "temp\\import.ini", "Log\\1.log"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    // Unpacked again each round, since a failing run must leave it in place.
    Unpacked("Map/ok.bmp", "picture");
    List({"Map/ok.bmp", name});
    // A single refused name stops the whole import with -6: even Map/ok.bmp is not moved, and
    // complete is set to 0.
    EXPECT_EQ(Apply(), -6);
    EXPECT_FALSE(test::FileExists(home_.file("Map/ok.bmp")));
    EXPECT_EQ(ProfileString(Ini(), "FLAG", "complete"), "0");
  }
}

}  // namespace
}  // namespace vimra
