// Configuration packages on temporary program folders: the names a package
// may carry, the exact bytes of a package, import failures, refused
// packages, an export imported into another installation, and the rules of
// the dialog's buttons.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppMessage.h"
#include "ByteOrder.h"
#include "COV_SentinelApp.h"
#include "ConfigExportForm.h"
#include "ConfigPackageJob.h"
#include "ConfigPackageNames.h"
#include "Database.h"
#include "LangPack.h"
#include "Profile.h"
#include "Schema.h"
#include "TestSupport.h"
#include "UserRight.h"
#include "Util.h"
#include "FreshDatabases.h"

using namespace vimra;
using vimra::test::FileExists;
using vimra::test::ReadFile;
using vimra::test::TempDir;
using vimra::test::WriteFile;

namespace fs = std::filesystem;

namespace {

// Each case pairs an entry name as it appears in a package with where it would land below the
// program folder, or "" for refused. The folder part is matched in any case and written back as
// Data, Map or Sound, with backslash or slash. Names with dot steps, deeper folders, leading
// slashes, tabs or edge blanks are refused. The two database names are rewritten, other file names
// keep their spelling, and sound takes only .wav with a non-empty stem.
TEST(ConfigPackageNames, OnlyWhatExportWrites) {
  struct Case {
    const char* name;
    const char* place;  // "" refused
  } cases[] = {
      {"data\\alarm.mdb", "Data/Alarm.mdb"},
      {"DATA\\System Data.MDB", "Data/system data.mdb"},
      {"Data/system data.mdb", "Data/system data.mdb"},
      {"data\\linkage.dat", "Data/linkage.dat"},
      {"map\\floor 1.jpg", "Map/floor 1.jpg"},
      {"Map/plan", "Map/plan"},
      {"data\\icondata\\cam.DAT", "Data/icondata/cam.DAT"},
      {"sound\\bell.wav", "Sound/bell.wav"},
      {"Sound/alarm.WAV", "Sound/alarm.WAV"},
      {"sound\\bell.mp3", ""},
      {"sound\\.wav", ""},
      {"data\\icondata\\x.wav", ""},
      {"map\\..", ""},
      {"map\\.", ""},
      {"map\\", ""},
      {"..\\config.ini", ""},
      {"sound\\..\\..\\x.wav", ""},
      {"map\\sub\\x.jpg", ""},
      {"map/sub/x.jpg", ""},
      {"/etc/passwd", ""},
      {"\\map\\x.jpg", ""},
      {"config.ini", ""},
      {"data\\other.mdb", ""},
      {"Data/db-password", ""},
      {"map\\a\tb", ""},
      {"map\\ x.jpg", ""},
      {"sound\\x.wav ", ""},
      {"map\\\xff\xfe", ""},
      {"", ""},
  };
  // The entry name is streamed along so a failing expectation names its case.
  for (const Case& c : cases) EXPECT_EQ(ConfigPackageLocalPath(c.name), c.place) << c.name;
}

// A program folder of its own: VIMRA_HOME points at it while it lives.
class Home : public TempDir {
 public:
  // The TempDir base is built before env_, so path() already names an existing folder here.
  Home() : env_("VIMRA_HOME", path().c_str()) {}
  void Put(const std::string& place, const std::string& content) {
    // Parent folders are made first so nested places such as Data/icondata/cam.dat can be written.
    fs::create_directories(fs::path(file(place)).parent_path());
    WriteFile(file(place), content);
  }
  std::string Ini(const char* section, const char* key) {
    return ProfileString(file("temp/import.ini"), section, key, "<none>");
  }

 private:
  test::ScopedEnv env_;
};

// A package with the given (entry name, packed bytes) entries.
std::string Package(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  // Builds a zeroed header of kPackageHeaderSize bytes with the tag in its first 8 bytes and the
  // entry count as little-endian 32 bits at offset 24.
  std::string out(kPackageHeaderSize, '\0');
  out.replace(0, 8, "vimracfg");
  PutLe32(reinterpret_cast<uint8_t*>(out.data()) + 24, static_cast<uint32_t>(entries.size()));
  for (const auto& [name, packed] : entries) {
    std::string header(kEntryHeaderSize, '\0');
    // Each entry header starts zeroed, with the name at its start and the packed length as
    // little-endian 64 bits at offset 136; the packed bytes follow it directly.
    header.replace(0, name.size(), name);
    PutLe64(reinterpret_cast<uint8_t*>(header.data()) + 136, packed.size());
    out += header + std::string(packed.begin(), packed.end());
  }
  return out;
}

std::vector<uint8_t> Packed(const std::string& s) {
  // A fresh coder each time, so "abc" packs to the same 4 bytes as in the coder's own test.
  return LzssCoder().Encode(std::vector<uint8_t>(s.begin(), s.end()));
}

TEST(ConfigPackage, SoundOnlyPackageByteForByte) {
  Home home;
  // Only a.wav and empty.wav should travel: the hidden name, the .txt file and the unselected data
  // file are all left out.
  home.Put("Sound/a.wav", "abc");
  home.Put("Sound/empty.wav", "");
  home.Put("Sound/.hidden.wav", "x");
  home.Put("Sound/notes.txt", "x");
  home.Put("Data/device.dat", "not selected");
  ConfigSelection only;
  // Only one field is set; the expected bytes below show that only sound files are packed.
  only = {false, false, false, false, false, false, true, false, false};
  std::vector<int> progress;
  ConfigPackageJob job([&](int v) { progress.push_back(v); });
  ASSERT_EQ(job.ExportPackage(home.file("out.cfg"), only).result, 1);

  // Traced: the 8-byte tag, 16 zero bytes, then the count 2 at offset 24; each entry is its
  // lowercase backslash name zero-padded to 136 bytes, an 8-byte size, then the packed bytes (4
  // for "abc": flag byte 0x07 then three literals, 0 for the empty file).
  std::string expected("vimracfg", 8);
  expected += std::string(16, '\0') + std::string("\x02\0\0\0", 4);
  expected += "sound\\a.wav" + std::string(136 - 11, '\0') + std::string("\x04\0\0\0\0\0\0\0", 8) +
              "\x07"
              "abc";
  expected += "sound\\empty.wav" + std::string(136 - 15, '\0') + std::string(8, '\0');
  EXPECT_EQ(ReadFile(home.file("out.cfg")), expected);
  // The full sequence of progress values, in order, ending at 100.
  EXPECT_EQ(progress, (std::vector<int>{2, 7, 8, 9, 10, 11, 12, 15, 80, 90, 100}));
}

TEST(ConfigPackage, ImportFailures) {
  Home home;
  struct Case {
    const char* what;
    std::string package;
    std::string message;
  } cases[] = {
      {"short", std::string("vimracfg\0\0\0", 11), "Invalid cfg file!"},
      {"bad tag", Package({}).replace(0, 8, "vimracfh"), "Invalid cfg file!"},
      {"no zero after the tag", Package({}).replace(8, 1, "x"), "Invalid cfg file!"},
  };
  // Each case overwrites the same p.cfg; no import.ini afterwards shows the header is checked
  // before the list is written.
  for (const Case& c : cases) {
    WriteFile(home.file("p.cfg"), c.package);
    EXPECT_EQ(ConfigPackageJob().ImportPackage(home.file("p.cfg")).message, c.message) << c.what;
    EXPECT_FALSE(FileExists(home.file("temp/import.ini"))) << c.what;
  }
  // A file that cannot be opened gets its own message, distinct from a malformed one.
  EXPECT_EQ(ConfigPackageJob().ImportPackage(home.file("missing.cfg")).message, "open cfg file failed");
}

TEST(ConfigPackage, CutLastEntryLeavesTheFlagAtZero) {
  Home home;
  std::vector<uint8_t> cut = Packed("abcabcabc");
  std::string package = Package({{"sound\\one.wav", Packed("first")}, {"sound\\two.wav", cut}});
  package.resize(package.size() - 1);  // ends between the two bytes of the last reference
  WriteFile(home.file("p.cfg"), package);
  // The entry header still promises the full packed length, so the decoder runs into the cut
  // inside the last reference and the import fails.
  const PackageOutcome outcome = ConfigPackageJob().ImportPackage(home.file("p.cfg"));
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.message, "Decode failed");
  // Nothing half imported stays: neither the list nor the files unpacked.
  EXPECT_FALSE(fs::exists(home.file("temp")));
}

TEST(ConfigPackage, PackageNamingAnyOtherFileIsRefusedWhole) {
  // Each bad name is one ConfigPackageLocalPath refuses; it follows a good entry, so the refusal
  // must come before anything is unpacked.
  for (const char* bad : {"..\\config.ini", "sound\\..\\..\\evil.wav", "/tmp/evil", "map\\sub\\x.jpg", "config.ini"}) {
    // A fresh Home per name keeps one case's leftovers from hiding another's.
    Home home;
    WriteFile(home.file("p.cfg"), Package({{"sound\\fine.wav", Packed("ok")}, {bad, Packed("evil")}}));
    const PackageOutcome outcome = ConfigPackageJob().ImportPackage(home.file("p.cfg"));
    EXPECT_EQ(outcome.result, 0) << bad;
    EXPECT_NE(outcome.message.find(bad), std::string::npos) << outcome.message;
    // Nothing at all was written: not even the list or the temp folder.
    EXPECT_FALSE(fs::exists(home.file("temp"))) << bad;
    // Checks the folder just above the program folder, where an escaping name would have written.
    EXPECT_FALSE(fs::exists(fs::path(home.path()).parent_path() / "evil")) << bad;
  }
}

// The database side of an installation: both files, opened.
void OpenDatabases() {
  // Creates and opens the databases of whichever Home set VIMRA_HOME, so a Home must already
  // exist; a failed ASSERT here returns from this helper only.
  ASSERT_EQ(test::CreateFreshDatabases(), 1);
  ASSERT_EQ(db::OpenSystemDb(), 1);
  ASSERT_EQ(db::OpenAlarmDb(), 1);
}
void CloseDatabases() {
  // Both are closed so the next installation opens its own files.
  db::CloseSystemDb();
  db::CloseAlarmDb();
}

TEST(ConfigPackage, ExportImportsIntoAnotherInstallation) {
  TempDir out;
  // The package lives outside both homes so it outlives installation a.
  const std::string package = out.file("all.cfg");
  // A picture of three megabytes plus 7 bytes, not a round size.
  const std::string picture(3 * 1024 * 1024 + 7, 'p');
  {
    // Installation a lives only in this block, so VIMRA_HOME and the open databases belong to one
    // installation at a time.
    Home a;
    OpenDatabases();
    // A row in a's live database that must turn up in b's unpacked copy.
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "INSERT INTO [Device] ([ID], [Type], [Name], [Host]) VALUES (?, ?, ?, ?)",
                          {10, 3, "Gate", "10.0.0.9"}),
              1);
    ASSERT_EQ(db::ExecAlarmSql("INSERT INTO [ALARM] ([DATE], [TIME], [TYPE], [DEVICE], [USER]) VALUES (?, ?, ?, ?, ?)",
                               {"2024-01-02", "03:04:05", "Motion", "Gate", "admin"}),
              1);
    a.Put("Data/device.dat", "older device file");
    a.Put("Map/floor.jpg", picture);
    a.Put("Data/icondata/cam.dat", "icon");
    a.Put("Sound/bell.wav", "");
    std::vector<int> progress;
    ConfigPackageJob job([&](int v) { progress.push_back(v); });
    // The default selection; the import below lists six files.
    const PackageOutcome outcome = job.ExportPackage(package, ConfigSelection{});
    ASSERT_EQ(outcome.result, 1) << outcome.message;
    // Compared with the sound-only export, one more step (25) is reported here.
    EXPECT_EQ(progress, (std::vector<int>{2, 7, 8, 9, 10, 11, 12, 15, 25, 80, 90, 100}));
    CloseDatabases();
  }

  Home b;
  OpenDatabases();
  // Imports a's package into b with b's databases open.
  const PackageOutcome outcome = ConfigPackageJob().ImportPackage(package);
  ASSERT_EQ(outcome.result, 1) << outcome.message;
  // The list numbers its FILELIST keys from 1 in export order, the two databases first.
  EXPECT_EQ(b.Ini("FLAG", "complete"), "1");
  EXPECT_EQ(b.Ini("FILECOUNT", "count"), "6");
  const std::vector<std::string> listed = {"Data/Alarm.mdb", "Data/system data.mdb",  "Data/device.dat",
                                           "Map/floor.jpg",  "Data/icondata/cam.dat", "Sound/bell.wav"};
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(b.Ini("FILELIST", std::to_string(i + 1).c_str()), listed[i]);
  // Files unpack below temp/ under the places ConfigPackageLocalPath gives.
  EXPECT_EQ(ReadFile(b.file("temp/Data/device.dat")), "older device file");
  EXPECT_EQ(ReadFile(b.file("temp/Map/floor.jpg")), picture);
  EXPECT_EQ(ReadFile(b.file("temp/Data/icondata/cam.dat")), "icon");
  // The empty sound file is still created, with nothing in it.
  EXPECT_TRUE(FileExists(b.file("temp/Sound/bell.wav")));
  // The installation's own files stay as they were until the next start.
  db::Recordset rs;
  // b's live Device table is still empty: the import only unpacks and writes nothing into b's own
  // databases.
  ASSERT_EQ(db::OpenRecordset(rs, db::SystemDb(), "SELECT count(*) AS [n] FROM [Device]"), 1);
  EXPECT_EQ(rs.Int("n"), 0);
  CloseDatabases();

  // The unpacked copies are whole databases with the rows of the export.
  db::Connection system;
  // The unpacked copies open with DatabasePassword(), so they travel keyed with it.
  ASSERT_EQ(db::OpenConnection(system, b.file("temp/Data/system data.mdb"), db::DatabasePassword()), 1);
  ASSERT_EQ(db::OpenRecordset(rs, system, "SELECT [Name], [Host] FROM [Device] WHERE [ID] = ?", {10}), 1);
  EXPECT_EQ(rs.Text("Name"), "Gate");
  EXPECT_EQ(rs.Text("Host"), "10.0.0.9");
  db::Connection alarm;
  ASSERT_EQ(db::OpenConnection(alarm, b.file("temp/Data/Alarm.mdb"), db::DatabasePassword()), 1);
  ASSERT_EQ(db::OpenRecordset(rs, alarm, "SELECT [DEVICE] FROM [ALARM]"), 1);
  EXPECT_EQ(rs.Text("DEVICE"), "Gate");
}

TEST(ConfigPackage, DatabaseThatDoesNotOpenIsNotApplied) {
  Home home;
  // The entry carries text, not a database, so opening it with the password fails.
  WriteFile(home.file("p.cfg"), Package({{"data\\system data.mdb", Packed("Standard Jet DB")}}));
  const PackageOutcome outcome = ConfigPackageJob().ImportPackage(home.file("p.cfg"));
  EXPECT_EQ(outcome.result, 0);
  EXPECT_NE(outcome.message.find("database password"), std::string::npos) << outcome.message;
  // The refusal removes temp/ as well.
  EXPECT_FALSE(fs::exists(home.file("temp")));
}

TEST(ConfigPackage, ExportFailureLeavesNoPackage) {
  Home home;
  home.Put("Sound/bell.wav", "x");
  // No databases are opened in this test, and Alarm.mdb holds text, so the export fails on it.
  home.Put("Data/Alarm.mdb", "not a database");
  const PackageOutcome outcome = ConfigPackageJob().ExportPackage(home.file("out.cfg"), ConfigSelection{});
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.message, "open alarm mdb  failed");
  // No partly written package is left at the chosen name.
  EXPECT_FALSE(FileExists(home.file("out.cfg")));
  // A package in a folder that does not exist cannot be created.
  EXPECT_EQ(ConfigPackageJob().ExportPackage(home.file("no/such/folder.cfg"), ConfigSelection{}).message,
            "create config file failed");
}

// ---- the dialog's rules

struct FakeView : IConfigExportView {
  // Returned by both choosers; empty stands for a cancelled dialog.
  std::string chosen;
  // Every view call in order, shared with the fixture's message handler so both kinds interleave.
  std::vector<std::string> calls;
  std::string ChooseSaveFile(const std::string& proposed) override {
    calls.push_back("save " + proposed);
    return chosen;
  }
  std::string ChooseOpenFile() override {
    calls.push_back("open");
    return chosen;
  }
  void ShowMessage(const std::string& text) override { calls.push_back("message " + text); }
  void ShowWarning(const std::string& text) override { calls.push_back("warning " + text); }
  void ShowProgress(bool shown) override { calls.push_back(shown ? "progress shown" : "progress hidden"); }
  // Progress values are not recorded, so the lists compare only showing and hiding.
  void SetProgress(int) override {}
};

class FormTest : public ::testing::Test {
 protected:
  // home_ is built before SetUp runs, so the databases open inside its folder.
  void SetUp() override {
    OpenDatabases();
    theApp.m_strCurUser = "admin";
    // Right 0 is what the super-user test runs as; BeOrdinaryUser switches to 1.
    theApp.m_nCurRight = 0;
    // The client's own boxes (a refused right) land in the same record.
    SetMessageHandlerForTest([this](MessageKind, const std::string& text) {
      view_.calls.push_back("box " + text);
      // Every box is answered with 1.
      return 1;
    });
  }
  void TearDown() override {
    // The handler is cleared before the fixture's members go away, since it captures this.
    SetMessageHandlerForTest({});
    CloseDatabases();
  }
  void BeOrdinaryUser(uint32_t rights) {
    // Adds an ordinary user whose OPERATE bits are `rights`, then makes it the current user.
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "INSERT INTO [USER] ([USERNAME], [RIGHT], [OPERATE]) VALUES (?, 1, ?)",
                          {"op", rights}),
              1);
    theApp.m_strCurUser = "op";
    theApp.m_nCurRight = 1;
  }
  // Expected texts are looked up the same way the form does, so the tests do not fix the wording.
  std::string Text(uint32_t id) { return lang::GetLangString(id); }

  Home home_;
  FakeView view_;
  // Declared after view_ because the form is built holding view_.
  ConfigExportForm form_{view_};
};

TEST_F(FormTest, ExportAndImportByTheSuperUser) {
  view_.chosen = home_.file("pack.cfg");
  // The super user exports to the chosen file, then imports that same file.
  EXPECT_EQ(form_.OnExport(), 1);
  EXPECT_EQ(form_.OnImport(), 1);
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"save Vimra Config.cfg", "progress shown", "message " + Text(266),
                                                   "progress hidden", "open", "progress shown", "message " + Text(267),
                                                   "progress hidden"}));
}

TEST_F(FormTest, RefusalsBeforeAnyFileIsTouched) {
  // With nothing selected the export is refused with text 268 before the save dialog opens.
  form_.selection = {false, false, false, false, false, false, false, false, false};
  EXPECT_EQ(form_.OnExport(), 0);
  form_.selection = ConfigSelection{};
  // The name part is 65 characters; both export and import refuse it with text 134 after the
  // chooser returns it.
  view_.chosen = home_.file(std::string(61, 'n') + ".cfg");  // 65 characters
  EXPECT_EQ(form_.OnExport(), 0);
  EXPECT_EQ(form_.OnImport(), 0);
  // A cancelled save dialog ends the export with no message.
  view_.chosen.clear();  // cancelled
  EXPECT_EQ(form_.OnExport(), 0);
  EXPECT_EQ(view_.calls,
            (std::vector<std::string>{"message " + Text(268), "save Vimra Config.cfg", "message " + Text(134), "open",
                                      "message " + Text(134), "save Vimra Config.cfg"}));
  EXPECT_FALSE(fs::exists(home_.file("temp")));
}

TEST_F(FormTest, RightsOfOrdinaryUsers) {
  // Every right but RightUserManage is still refused, through the client's own box and before any
  // chooser opens.
  BeOrdinaryUser(kAllRights & ~RightUserManage);
  view_.chosen = home_.file("pack.cfg");
  EXPECT_EQ(form_.OnExport(), 0);
  EXPECT_EQ(form_.OnImport(), 0);
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"box " + Text(191), "box " + Text(191)}));
  EXPECT_FALSE(FileExists(view_.chosen));

  // With RightUserManage alone the export succeeds; theApp is unchanged, so the rights are read
  // from the USER row.
  ASSERT_EQ(
      db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ? WHERE [USERNAME] = ?", {RightUserManage, "op"}), 1);
  EXPECT_EQ(form_.OnExport(), 1);
  EXPECT_TRUE(FileExists(view_.chosen));
}

}  // namespace

namespace {

// The files below `root` that an account other than the owner could read:
// every folder on the way lets group or others through, and the file lets
// them read it. Links are not followed.
std::vector<std::string> ReadableByOthers(const std::string& root) {
  std::vector<std::string> open;
  std::error_code ec;
  // A folder passes when group or others may search it (an execute bit in 011); lstat keeps a link
  // from standing in for its target.
  const auto passes = [](const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && (st.st_mode & 011) != 0;
  };
  // An error while walking simply ends the walk.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // Skips anything but regular files (links included) and files no group or other account may
    // read (no bit of 044).
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 044) == 0) continue;
    bool reachable = true;
    // Walks from the file's folder up to root inclusive: a 0644 file inside a 0700 folder stops at
    // that folder and is not listed.
    for (fs::path dir = it->path().parent_path(); reachable; dir = dir.parent_path()) {
      reachable = passes(dir);
      if (dir == fs::path(root)) break;
    }
    if (reachable) open.push_back(fs::relative(it->path(), root).string());
  }
  return open;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // Keeps permission, setuid, setgid and sticky bits; a missing path gives 0, which never equals
  // 0600.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The databases travel keyed with the installation's database password, the
// default one unless it was changed: another account once read every
// device's user and password from temp/Data/"system data.mdb" after an
// import, and from any package.
TEST(ConfigPackage, PackagesAndImportsAreTheUsersOnly) {
  TempDir out;
  // Makes the outer folder passable, so only the modes written below decide what others can read.
  chmod(out.path().c_str(), 0755);
  const std::string package = out.file("all.cfg");
  {
    Home a;
    OpenDatabases();
    a.Put("Map/floor.jpg", "picture");
    // What stands at the chosen name is replaced, a link not followed.
    WriteFile(out.file("victim"), "keep");
    // The chosen name starts out as a link to victim.
    ASSERT_EQ(symlink(out.file("victim").c_str(), package.c_str()), 0);
    ASSERT_EQ(ConfigPackageJob().ExportPackage(package, ConfigSelection{}).result, 1);
    // victim still holding "keep" shows the export replaced the link instead of writing through
    // it.
    EXPECT_TRUE(ReadFile(out.file("victim")) == "keep") << "the package went through the link";
    EXPECT_EQ(ModeOf(package), 0600u);
    // An older package of everybody's, written over: the user's only now.
    chmod(package.c_str(), 0644);
    ASSERT_EQ(ConfigPackageJob().ExportPackage(package, ConfigSelection{}).result, 1);
    EXPECT_EQ(ModeOf(package), 0600u);
    CloseDatabases();
  }
  // Only the unrelated victim file stays readable by others.
  EXPECT_EQ(ReadableByOthers(out.path()), std::vector<std::string>{"victim"});

  Home b;
  // b's folder is passable by others, so temp/ and its contents must close themselves.
  chmod(b.path().c_str(), 0755);  // a program folder as installed
  OpenDatabases();
  ASSERT_EQ(ConfigPackageJob().ImportPackage(package).result, 1);
  EXPECT_EQ(ModeOf(b.file("temp")), 0700u);
  for (const char* place :
       {"temp/import.ini", "temp/Data/system data.mdb", "temp/Data/Alarm.mdb", "temp/Map/floor.jpg"})
    EXPECT_EQ(ModeOf(b.file(place)), 0600u) << place;
  for (const char* folder : {"temp/Data", "temp/Map"}) EXPECT_EQ(ModeOf(b.file(folder)), 0700u) << folder;
  EXPECT_EQ(ReadableByOthers(b.path()), std::vector<std::string>{});

  // A failed import takes temp/ with it.
  std::string cut = ReadFile(package);
  // Dropping the last byte makes the import fail partway through.
  cut.resize(cut.size() - 1);
  WriteFile(out.file("cut.cfg"), cut);
  EXPECT_EQ(ConfigPackageJob().ImportPackage(out.file("cut.cfg")).result, 0);
  // The failed import removes temp/ entirely.
  EXPECT_FALSE(fs::exists(b.file("temp")));
  EXPECT_EQ(ReadableByOthers(b.path()), std::vector<std::string>{});
  CloseDatabases();
}

}  // namespace
