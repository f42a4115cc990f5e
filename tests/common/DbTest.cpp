#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "FreshDatabases.h"
#include "LangPack.h"
#include "Schema.h"
#include "TestSupport.h"
#include "UserPassword.h"
#include "Util.h"

extern char** environ;

using namespace vimra::db;
using vimra::test::DataFile;
using vimra::test::FileExists;
using vimra::test::ReadFile;
using vimra::test::TempHome;
using vimra::test::WriteFile;

namespace {

// A program folder with freshly created databases.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateMissingDatabases(), 1); }
  void TearDown() override {
    CloseAlarmDb();
    CloseSystemDb();
  }
  TempHome home_;
};

int RowCount(Connection& c, const std::string& table) {
  Recordset rs;
  if (!OpenRecordset(rs, c, "SELECT count(*) AS [n] FROM [" + table + "]")) return -1;
  return rs.Int("n");
}

// The helper process holding a read transaction on a file.
// Closes the system connection at the end of a case, whatever happens in it.
struct ClosesSystemDb {
  ~ClosesSystemDb() { CloseSystemDb(); }
};

class Reader {
 public:
  Reader(const std::string& file, const std::string& password) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string prog = DB_READER_HELPER;
    char* argv[] = {prog.data(), const_cast<char*>(file.c_str()), nullptr};
    if (posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    std::string line = password + "\n";
    if (write(toChild_, line.data(), line.size()) < 0) pid_ = -1;
  }
  ~Reader() { Finish(); }

  // True once the helper says its transaction holds the lock (10 s at most).
  bool WaitReady() {
    std::string got;
    pollfd p{fromChild_, POLLIN, 0};
    while (got.find("ready\n") == std::string::npos && poll(&p, 1, 10000) == 1) {
      char buf[64];
      ssize_t n = read(fromChild_, buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, static_cast<size_t>(n));
    }
    return got.find("ready\n") != std::string::npos;
  }

  // Ends the transaction and the helper; its exit status.
  int Finish() {
    if (pid_ <= 0) return -1;
    close(toChild_);
    close(fromChild_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

}  // namespace

TEST_F(DbTest, OpenConnectionNeedsTheFileAndThePassword) {
  struct Case {
    const char* what;
    std::string file;
    std::string password;
    int result;
  } cases[] = {
      {"right password", SystemDbPath(), kDefaultDbPassword, 1},
      {"wrong password", SystemDbPath(), "mpqf", 0},
      {"empty password", AlarmDbPath(), "", 0},
      {"missing file", home_.file("Data/none.mdb"), kDefaultDbPassword, 0},
  };
  for (const auto& c : cases) {
    Connection conn;
    EXPECT_EQ(OpenConnection(conn, c.file, c.password), c.result) << c.what;
    EXPECT_EQ(conn.IsOpen(), c.result == 1) << c.what;
  }
  EXPECT_FALSE(FileExists(home_.file("Data/none.mdb")));
  // Without the key the files are not readable SQLite files.
  EXPECT_NE(ReadFile(SystemDbPath()).substr(0, 15), "SQLite format 3");
}

TEST_F(DbTest, FieldTextOfNullIntegerRealAndText) {
  ASSERT_EQ(OpenSystemDb(), 1);
  Recordset rs;
  ASSERT_EQ(
      OpenRecordset(rs, SystemDb(), "SELECT NULL AS [n], -42 AS [i], 2.5 AS [r], 'Gate' AS [t], 4294967295 AS [big]"),
      1);
  ASSERT_FALSE(rs.IsEOF());
  EXPECT_EQ(GetFieldText(rs.Field("n")), "");
  EXPECT_TRUE(rs.Field("n").IsNull());
  EXPECT_EQ(GetFieldText(rs.Field("i")), "-42");
  EXPECT_EQ(GetFieldText(rs.Field("r")), "2.5");
  EXPECT_EQ(GetFieldText(rs.Field("T")), "Gate");  // column names ignore case
  EXPECT_EQ(rs.Field("big").AsUInt32(), 4294967295u);
  EXPECT_EQ(rs.Field("big").AsInt32(), -1);
  // A column the query did not return, and reading past the end, give null.
  EXPECT_TRUE(rs.Field("missing").IsNull());
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_TRUE(rs.Field("t").IsNull());
}

TEST_F(DbTest, ValuesWithQuotesRoundTripAsParameters) {
  ASSERT_EQ(OpenSystemDb(), 1);
  const std::string nasty = "O'Brien \"gate\"; DROP TABLE [LOG]; -- 门口";
  ASSERT_EQ(
      ExecSql(SystemDb(), "INSERT INTO [LOG] ([DATE], [TIME], [USER], [OPERATE], [DETAIL]) VALUES (?, ?, ?, ?, ?)",
              {"2024-02-29", "23:59:59", nasty, "Add ", nullptr}),
      1);
  Recordset rs;
  ASSERT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [LOG] WHERE [USER] = ?", {nasty}), 1);
  ASSERT_EQ(rs.RecordCount(), 1u);
  EXPECT_EQ(rs.Text("USER"), nasty);
  EXPECT_EQ(rs.Text("DETAIL"), "");
  EXPECT_EQ(rs.Text("DATE") + " " + rs.Text("TIME"), "2024-02-29 23:59:59");
  EXPECT_EQ(RowCount(SystemDb(), "LOG"), 1);
}

TEST_F(DbTest, StatementsAreRefusedWhenTheyCarryMoreThanTheirValues) {
  ASSERT_EQ(OpenSystemDb(), 1);
  struct Case {
    const char* sql;
    SqlParams params;
  } cases[] = {
      {"DELETE FROM [LOG]; DROP TABLE [USER]", {}},
      {"UPDATE [USER] SET [OPERATE] = ? WHERE [USERNAME] = ?", {0}},
      {"UPDATE [USER] SET [OPERATE] = ?", {0, "admin"}},
      {"SELECT nothing FROM [NoSuchTable]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecSql(SystemDb(), c.sql, c.params), 0) << c.sql;
  EXPECT_EQ(RowCount(SystemDb(), "USER"), 1);
  Connection closed;
  EXPECT_EQ(ExecSql(closed, "DELETE FROM [LOG]"), 0);
  Recordset rs;
  EXPECT_EQ(OpenRecordset(rs, closed, "SELECT 1"), 0);
}

TEST_F(DbTest, OpenRecordsetOnAnOpenRecordsetReopensIt) {
  ASSERT_EQ(OpenSystemDb(), 1);
  Recordset rs;
  ASSERT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [USER] ORDER BY [ID]"), 1);
  ASSERT_EQ(rs.RecordCount(), 1u);
  rs.MoveNext();
  ASSERT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [GroupInfo] WHERE [ID] > ? ORDER BY [ID] ASC", {150}), 1);
  EXPECT_EQ(rs.RecordCount(), 10u);
  EXPECT_FALSE(rs.IsEOF());
  EXPECT_EQ(rs.Int("ID"), 151);
  EXPECT_FALSE(rs.HasColumn("USERNAME"));
  // A query that fails leaves the record set closed, not holding old rows.
  EXPECT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [NoSuchTable]"), 0);
  EXPECT_FALSE(rs.IsOpen());
  EXPECT_EQ(rs.RecordCount(), 0u);
}

TEST_F(DbTest, FirstRunCreatesEveryTableWithItsRows) {
  ASSERT_EQ(OpenSystemDb(), 1);
  ASSERT_EQ(OpenAlarmDb(), 1);
  // The columns the programs read and write, by table.
  const std::map<std::string, std::vector<std::string>> system = {
      {"USER", {"ID", "USERNAME", "PASSWORD", "RIGHT", "OPERATE"}},
      {"LOG", {"ID", "DATE", "TIME", "USER", "OPERATE", "DETAIL"}},
      {"LocalCfg",
       {"FirstRun", "AutoRun", "StartWarden", "LockTime", "ReconnectCount", "AlarmLogReserved", "OpLogReserved",
        "RecPacket", "RecProc_Full", "RecSaveOfDay", "AlarmRecSaveOfDay", "PicPath", "RecDrive", "DriveReserved",
        "VolumeSize", "DelPro"}},
      {"Device",
       {"ID",
        "Type",
        "ParentID",
        "ChannelNum",
        "ChannelCount",
        "HostType",
        "TransSvrHostType",
        "Protocol",
        "RecScheduleID",
        "TriggerID_md",
        "TriggerID_input",
        "ParentGroupID",
        "GroupSeq",
        "ParentRegionID",
        "HttpPort",
        "RtspPort",
        "PlayStreamMode",
        "RecStreamMode",
        "BackgroundRecord",
        "TransType",
        "TransSvrPort",
        "Name",
        "Host",
        "Describe",
        "User",
        "Password",
        "TransSvrHost"}},
      {"Schedule", {"ID", "Name", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
      {"Trigger", {"ID", "TriggerProc", "SoundType", "RingTime", "RecSpan", "SoundFile", "Name"}},
      {"GroupInfo", {"ID", "GroupName", "Layout", "Is_Patrol", "PatrolDelay"}},
      {"EMapInfo", {"ID", "ParentID", "OrgName", "GiveName"}},
      {"EMapElementInfo",
       {"IconType", "ParentMapID", "LinkObjID", "TextRGB", "Is_ShowName", "CX", "CY", "IocnName", "Describe"}},
      {"Castline", {"ListenIP", "RTSPPort", "TransPerChannel"}},
      {"Depot", {"ListenIP", "ListenPort"}},
  };
  for (const auto& [table, columns] : system) {
    Recordset rs;
    ASSERT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [" + table + "] WHERE 0"), 1) << table;
    EXPECT_EQ(rs.Columns(), columns) << table;
  }
  Recordset alarm;
  ASSERT_EQ(OpenAlarmRecordset(alarm, "SELECT * FROM [ALARM] WHERE 0"), 1);
  EXPECT_EQ(alarm.Columns(), (std::vector<std::string>{"ID", "DATE", "TIME", "TYPE", "DEVICE", "USER"}));

  Recordset rs;
  ASSERT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [GroupInfo] ORDER BY [ID] ASC"), 1);
  ASSERT_EQ(rs.RecordCount(), 160u);
  EXPECT_EQ(rs.Int("ID"), 1);
  EXPECT_EQ(rs.Text("GroupName"), "Group 1");
  ASSERT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [LocalCfg]"), 1);
  ASSERT_EQ(rs.RecordCount(), 1u);
  EXPECT_EQ(rs.Int("FirstRun"), 1);
  ASSERT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [USER]"), 1);
  ASSERT_EQ(rs.RecordCount(), 1u);
  EXPECT_EQ(rs.Text("USERNAME"), "admin");
  EXPECT_EQ(rs.Int("RIGHT"), 0);
  EXPECT_EQ(rs.Int("OPERATE"), 0x7FFF);
  EXPECT_EQ(CheckUserPassword(rs.Text("PASSWORD"), ""), PasswordMatch::Yes);
  for (const char* host : {"Castline", "Depot"}) EXPECT_EQ(RowCount(SystemDb(), host), 1) << host;
  // A device inserted with the columns the client writes gets the defaults
  // of a new device for the rest.
  ASSERT_EQ(ExecSql(SystemDb(), "INSERT INTO [Device] ([ID], [Type], [Name]) VALUES (?, ?, ?)", {10, 3, "Gate"}), 1);
  ASSERT_EQ(OpenRecordset(rs, SystemDb(), "SELECT * FROM [Device]"), 1);
  EXPECT_EQ(rs.Int("Protocol"), 1);
  EXPECT_EQ(rs.Int("GroupSeq"), -1);
  EXPECT_EQ(rs.Int("RtspPort"), 554);
  EXPECT_EQ(rs.Text("Describe"), "");

  // A second first-run step leaves existing databases alone.
  CloseSystemDb();
  ASSERT_EQ(CreateMissingDatabases(), 1);
  ASSERT_EQ(OpenSystemDb(), 1);
  EXPECT_EQ(RowCount(SystemDb(), "Device"), 1);
  EXPECT_EQ(CreateDatabaseFile(SystemDbPath(), DbFile::System, kDefaultDbPassword), 0);
}

TEST(DbPassword, SettingFileIsPrivateAndKeysTheDatabases) {
  TempHome home;
  EXPECT_EQ(DatabasePassword(), "mpqe");
  ASSERT_EQ(mkdir(home.file("Data").c_str(), 0755), 0);
  WriteFile(DbPasswordPath(), "s3cret word\nsecond line\n");
  chmod(DbPasswordPath().c_str(), 0644);
  EXPECT_EQ(DatabasePassword(), "s3cret word");
  struct stat st {};
  ASSERT_EQ(stat(DbPasswordPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(CreateMissingDatabases(), 1);
  EXPECT_EQ(OpenSystemDb(), 1);
  EXPECT_EQ(OpenAlarmDb(), 1);
  Connection c;
  EXPECT_EQ(OpenConnection(c, SystemDbPath(), kDefaultDbPassword), 0);
  CloseAlarmDb();
  CloseSystemDb();
  ASSERT_TRUE(WriteDatabasePassword("other"));
  EXPECT_EQ(OpenSystemDb(), 0);
  EXPECT_EQ(OpenAlarmDb(), 0);
}

// The tools started before the client ever ran said only "Connect system
// mdb failed!" or "connect database failed". Their texts stay; the reason
// follows them.
TEST(ToolStart, AFailedOpenSaysWhy) {
  TempHome home;
  const ClosesSystemDb closeDb;
  std::vector<std::string> shown;
  const auto show = [&shown](const std::string& text) { shown.push_back(text); };
  EXPECT_FALSE(OpenSystemDbForTool(10, "Connect system mdb failed!", show));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "Connect system mdb failed!\n\nThere is no system database (Data/system data.mdb) in the program "
            "folder " +
                home.path() + "/. Start the client once: it creates the databases.");

  // The installation of the build's template: opening it derives no key,
  // so only the wrong password below costs a derivation.
  ASSERT_EQ(vimra::test::CreateFreshDatabases(), 1);
  const std::string password = DatabasePassword();
  ASSERT_TRUE(WriteDatabasePassword("other"));
  EXPECT_FALSE(OpenSystemDbForTool(12, "connect database failed", show));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "connect database failed\n\nThe system database " + SystemDbPath() +
                          " does not open: the database password does not match it, it cannot be read, or it is "
                          "damaged.");

  ASSERT_TRUE(WriteDatabasePassword(password));
  EXPECT_TRUE(OpenSystemDbForTool(10, "Connect system mdb failed!", show));
  EXPECT_EQ(shown.size(), 2u);
}

// A tool's start tried a database that does not open a dozen times over at
// once, each try deriving the key from the password anew: seconds of work
// on a loaded machine that no try could change. It tries again only while
// another connection holds the file.
TEST(ToolStart, OnlyAFileHeldByAnotherConnectionIsTriedAgain) {
  TempHome home;
  const ClosesSystemDb closeDb;
  ASSERT_EQ(vimra::test::CreateFreshDatabases(), 1);
  const std::string password = DatabasePassword();
  ASSERT_TRUE(WriteDatabasePassword("other"));
  // The work of the tries, as this thread's processor time: what the
  // machine's load does to the wall clock does not count.
  const auto workOf = [](int attempts) {
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    EXPECT_FALSE(OpenSystemDbForTool(attempts, "connect database failed", nullptr));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    return (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
  };
  const double once = workOf(1);
  const double twelve = workOf(12);
  EXPECT_LT(twelve, 3 * once) << "ms of work: one try " << once << ", twelve tries " << twelve;

  // What the tries go by: only a hold of another connection may be gone
  // at the next try.
  Connection holder, tried;
  ASSERT_EQ(OpenConnection(holder, SystemDbPath(), password), 1);
  ASSERT_EQ(ExecSql(holder, "BEGIN EXCLUSIVE"), 1);
  bool held = false;
  EXPECT_EQ(OpenConnection(tried, SystemDbPath(), password, &held), 0);
  EXPECT_TRUE(held);
  ASSERT_EQ(ExecSql(holder, "COMMIT"), 1);
  for (const auto& [file, password] :
       {std::pair<std::string, std::string>{SystemDbPath(), "other"}, {home.file("Data/none.mdb"), password}}) {
    held = true;
    EXPECT_EQ(OpenConnection(tried, file, password, &held), 0);
    EXPECT_FALSE(held) << file;
  }
  EXPECT_EQ(OpenConnection(tried, SystemDbPath(), password, &held), 1);
}

// The reasons stayed English in every language: they are language texts
// that every program's language file can give.
TEST(ToolStart, TheReasonFollowsTheLanguage) {
  TempHome home;
  WriteFile(home.file("Tool.ini"), "[Selected Language]\nLanguage ID=2052\n[Language ID to File]\n2052=Tool-zh.ini\n");
  WriteFile(home.file("Tool-zh.ini"),
            "[Language Info]\nLanguage ID=2052\n[String]\n1768=没有数据库:%s\n1769=打不开 %s\n");
  vimra::lang::SetToolIni("Tool.ini");
  ASSERT_EQ(vimra::lang::LoadLanguage(), 2052);
  std::vector<std::string> shown;
  const auto show = [&shown](const std::string& text) { shown.push_back(text); };
  EXPECT_FALSE(OpenSystemDbForTool(1, "connect database failed", show));
  ASSERT_EQ(CreateMissingDatabases(), 1);
  ASSERT_TRUE(WriteDatabasePassword("other"));
  EXPECT_FALSE(OpenSystemDbForTool(1, "connect database failed", show));
  EXPECT_EQ(shown, (std::vector<std::string>{"connect database failed\n\n没有数据库:" + home.path() + "/",
                                             "connect database failed\n\n打不开 " + SystemDbPath()}));
  vimra::lang::ResetLanguageForTest();
}

TEST_F(DbTest, CompactionKeepsTheRows) {
  ASSERT_EQ(OpenAlarmDb(), 1);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(ExecAlarmSql("INSERT INTO [ALARM] ([DATE], [TIME], [TYPE], [DEVICE], [USER]) VALUES (?, ?, ?, ?, ?)",
                           {"2024-01-01", "10:00:00", "Motion Detection", std::string(500, 'd'), "admin"}),
              1);
  }
  ASSERT_EQ(ExecAlarmSql("DELETE FROM [ALARM] WHERE [ID] > ?", {10}), 1);
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(AlarmDbPath().c_str(), &before), 0);
  EXPECT_EQ(CompactAlarmDb(1), 1);
  ASSERT_EQ(stat(AlarmDbPath().c_str(), &after), 0);
  EXPECT_LT(after.st_size, before.st_size);
  EXPECT_TRUE(IsAlarmDbOpen());
  Recordset rs;
  ASSERT_EQ(OpenAlarmRecordset(rs, "SELECT count(*) AS [n] FROM [ALARM]"), 1);
  EXPECT_EQ(rs.Int("n"), 10);

  CloseAlarmDb();
  EXPECT_EQ(CompactAlarmDb(0), 1);
  EXPECT_FALSE(IsAlarmDbOpen());
  EXPECT_EQ(CompactSystemDb(), 1);
  EXPECT_EQ(CompactDatabase(home_.file("Data/none.mdb"), kDefaultDbPassword), 0);
  EXPECT_FALSE(FileExists(home_.file("Data/none.mdb")));
}

TEST_F(DbTest, CompactionWhileAnotherProcessReadsFailsAndReopens) {
  ASSERT_EQ(OpenAlarmDb(), 1);
  ASSERT_EQ(ExecAlarmSql("INSERT INTO [ALARM] ([DATE], [TIME], [TYPE]) VALUES ('2024-01-01', '10:00:00', 'x')"), 1);
  const std::string content = ReadFile(AlarmDbPath());
  {
    Reader reader(AlarmDbPath(), kDefaultDbPassword);
    ASSERT_TRUE(reader.WaitReady());
    EXPECT_EQ(CompactAlarmDb(1), 0);
    EXPECT_TRUE(IsAlarmDbOpen());
    EXPECT_EQ(ReadFile(AlarmDbPath()), content);
    EXPECT_EQ(CompactDatabase(AlarmDbPath(), kDefaultDbPassword), 0);
    EXPECT_EQ(reader.Finish(), 0);
  }
  EXPECT_EQ(ExecAlarmSql("INSERT INTO [ALARM] ([DATE], [TIME], [TYPE]) VALUES (?, ?, ?)",
                         {"2024-01-02", "11:00:00", "Alarm Input"}),
            1);
  Recordset rs;
  ASSERT_EQ(OpenAlarmRecordset(rs, "SELECT * FROM [ALARM] ORDER BY [ID]"), 1);
  ASSERT_EQ(rs.RecordCount(), 2u);
  rs.MoveNext();
  EXPECT_EQ(rs.Text("TYPE"), "Alarm Input");
}

TEST(UserPassword, HashedAndClearValues) {
  const std::string hash = HashUserPassword("Pa55 word");
  ASSERT_TRUE(IsHashedPassword(hash));
  EXPECT_EQ(hash.find("Pa55"), std::string::npos);
  EXPECT_NE(HashUserPassword("Pa55 word"), hash);  // a fresh salt every time
  struct Case {
    std::string stored;
    std::string typed;
    PasswordMatch match;
  } cases[] = {
      {hash, "Pa55 word", PasswordMatch::Yes},
      {hash, "pa55 word", PasswordMatch::No},
      {hash, "", PasswordMatch::No},
      {HashUserPassword(""), "", PasswordMatch::Yes},
      {"1234", "1234", PasswordMatch::YesClearValue},
      {"1234", "12345", PasswordMatch::No},
      {"", "", PasswordMatch::YesClearValue},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckUserPassword(c.stored, c.typed), c.match) << c.stored << " / " << c.typed;
}

namespace {

// The files of a program folder that hold secrets or records, with the mode
// each must have.
std::map<std::string, unsigned> PrivatePaths(const std::string& home) {
  std::map<std::string, unsigned> paths = {
      {home + "/Data", 0700u}, {home + "/Log", 0700u}, {home + "/Record", 0700u},
      {SystemDbPath(), 0600u}, {AlarmDbPath(), 0600u}, {DbPasswordPath(), 0600u},
  };
  if (DIR* d = opendir((home + "/Log").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') paths[home + "/Log/" + e->d_name] = 0600u;
    closedir(d);
  }
  return paths;
}

// How many of `paths` the account `uid` can open (folders are listed), or
// -1 when it cannot even read `control`, a file open to everyone in the same
// folder: then the folders above keep it out and nothing is shown.
int OpenableAs(uid_t uid, const std::string& control, const std::map<std::string, unsigned>& paths) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(200);
    int fd = open(control.c_str(), O_RDONLY);
    if (fd < 0) _exit(201);
    close(fd);
    int opened = 0;
    for (const auto& [path, mode] : paths) {
      fd = open(path.c_str(), O_RDONLY);
      if (fd >= 0) ++opened;
      if (fd >= 0) close(fd);
    }
    _exit(opened);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -2;
  int code = WEXITSTATUS(status);
  return code == 201 ? -1 : code == 200 ? -2 : code;
}

}  // namespace

// Data/ was made 0755 and the databases 0644, keyed with the default
// password: any account of the machine could read the device passwords.
TEST(ProgramFolder, ASecondAccountCannotReadTheDatabasesOrTheLogs) {
  TempHome home;
  ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);  // an installed program folder others may enter
  WriteFile(home.file("config.ini"), "[STRING]\n");
  ASSERT_EQ(chmod(home.file("config.ini").c_str(), 0644), 0);

  auto start = [] {
    ASSERT_EQ(CreateMissingDatabases(), 1);
    vimra::InitLogDir();
    vimra::WriteLog("login %s", "admin");
  };
  start();
  auto paths = PrivatePaths(home.path());
  ASSERT_EQ(paths.size(), 7u);
  for (const auto& [path, mode] : paths) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
  }

  // Folders and files of an older installation are tightened at start.
  for (const auto& [path, mode] : paths) chmod(path.c_str(), mode == 0700u ? 0755 : 0644);
  start();
  for (const auto& [path, mode] : paths) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
  }

  if (geteuid() == 0) {
    int opened = OpenableAs(65534, home.file("config.ini"), paths);
    if (opened == -1) std::cout << "other accounts cannot reach " << home.path() << " at all; modes checked only\n";
    EXPECT_TRUE(opened == 0 || opened == -1) << opened;
  }
  vimra::SetLogDir(std::string());
}

// Files written with one engine's default cipher settings must open with a
// later engine whose defaults differ; the fixture holds the form every
// database of the suite was written in.
TEST(CipherSettings, AnExistingDatabaseOpensWhateverTheEngineDefaults) {
  TempHome home;
  ASSERT_EQ(CreateMissingDatabases(), 1);
  const std::string old = home.file("Data/old.mdb");
  WriteFile(old, ReadFile(DataFile("alarm_sqlcipher3.mdb")));

  Connection scratch;
  ASSERT_EQ(OpenConnection(scratch, SystemDbPath(), kDefaultDbPassword), 1);
  struct EngineDefaults {
    Connection& c;
    ~EngineDefaults() {
      ExecSql(c, "PRAGMA cipher_default_page_size = 1024");
      ExecSql(c, "PRAGMA cipher_default_kdf_iter = 64000");
    }
  } restore{scratch};
  // The defaults of a later engine.
  ASSERT_EQ(ExecSql(scratch, "PRAGMA cipher_default_page_size = 4096"), 1);
  ASSERT_EQ(ExecSql(scratch, "PRAGMA cipher_default_kdf_iter = 256000"), 1);

  auto pragma = [](Connection& c, const std::string& name) {
    Recordset rs;
    if (!OpenRecordset(rs, c, "PRAGMA " + name) || rs.Columns().empty()) return std::string("?");
    return rs.Text(rs.Columns()[0]);
  };
  for (int pass = 0; pass < 2; ++pass) {  // before and after a compaction
    Connection c;
    ASSERT_EQ(OpenConnection(c, old, kDefaultDbPassword), 1) << pass;
    EXPECT_EQ(pragma(c, "cipher_page_size"), "1024");
    EXPECT_EQ(pragma(c, "kdf_iter"), "64000");
    Recordset rs;
    ASSERT_EQ(OpenRecordset(rs, c, "SELECT * FROM [ALARM]"), 1);
    ASSERT_EQ(rs.RecordCount(), 1u);
    EXPECT_EQ(rs.Text("DEVICE"), "Gate");
    CloseConnection(c);
    if (pass == 0) { ASSERT_EQ(CompactDatabase(old, kDefaultDbPassword), 1); }
  }
}

// A clear value of an older database was compared only when the lengths
// matched, so the time taken told the length of the stored password.
TEST(UserPassword, ClearValueCompareTakesAsLongForAnyLength) {
  const std::string stored(1 << 22, 'p');
  const std::string sameLength = std::string(stored.size() - 1, 'p') + "q";
  const std::string longer = stored + "p";
  auto fastest = [&](const std::string& typed) {
    auto best = std::chrono::nanoseconds::max();
    for (int i = 0; i < 5; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(CheckUserPassword(stored, typed), PasswordMatch::No);
      best =
          std::min(best, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0));
    }
    return best.count();
  };
  const auto same = fastest(sameLength);
  const auto other = fastest(longer);
  // Without the fix the other length took a few nanoseconds against
  // milliseconds for the right one (a factor of tens of thousands); with it
  // both cost about the same. The wide margin keeps a loaded machine, which
  // can slow either side, from failing the test by chance.
  EXPECT_GT(other * 100, same) << other << " ns against " << same << " ns";
}
