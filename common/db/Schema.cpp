// The schema of the suite's two databases and the rows a new installation
// starts with, in one place. Texts are UTF-8; integers are the 32-bit values
// the programs read; yes/no columns hold 1 or 0. LOG and ALARM keep DATE as
// 'YYYY-MM-DD' and TIME as 'HH:MM:SS' in local time, so that DATE || ' ' ||
// TIME orders and compares as the moment of the row.
#include "Schema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Database.h"
#include "Trace.h"
#include "UserPassword.h"
#include "Util.h"

namespace vimra::db {

namespace {

constexpr char kSchemaModule[] = "db";

// ---- "Data/system data.mdb" ---------------------------------------------------
const char* const kSystemTables[] = {
    // Users and rights. The client's login, lock and exit dialogs check names
    // and passwords; the user manager adds, changes and deletes ordinary
    // users; every guarded command reads OPERATE. PASSWORD holds the hashed
    // form (UserPassword.h).
    "CREATE TABLE [USER] ("
    " [ID] INTEGER PRIMARY KEY AUTOINCREMENT,"
    " [USERNAME] TEXT NOT NULL UNIQUE,"
    " [PASSWORD] TEXT NOT NULL DEFAULT '',"
    " [RIGHT] INTEGER NOT NULL DEFAULT 1,"
    " [OPERATE] INTEGER NOT NULL DEFAULT 0)",

    // Operation log. The client inserts a row per configuration change and
    // login, its log viewer queries by DATE + TIME, the purge deletes old rows.
    "CREATE TABLE [LOG] ("
    " [ID] INTEGER PRIMARY KEY AUTOINCREMENT,"
    " [DATE] TEXT NOT NULL,"
    " [TIME] TEXT NOT NULL,"
    " [USER] TEXT,"
    " [OPERATE] TEXT,"
    " [DETAIL] TEXT)",

    // The client's local settings, one row. The client reads it when its main
    // window is created and updates it from the settings sheet and the record
    // disk supervision; while FirstRun is 1 the stored values are not read.
    "CREATE TABLE [LocalCfg] ("
    " [FirstRun] INTEGER NOT NULL DEFAULT 1,"
    " [AutoRun] INTEGER DEFAULT 0,"
    " [StartWarden] INTEGER DEFAULT 0,"
    " [LockTime] INTEGER DEFAULT 0,"
    " [ReconnectCount] INTEGER DEFAULT -1,"
    " [AlarmLogReserved] INTEGER DEFAULT 30,"
    " [OpLogReserved] INTEGER DEFAULT 30,"
    " [RecPacket] INTEGER DEFAULT 30,"
    " [RecProc_Full] INTEGER DEFAULT 2,"
    " [RecSaveOfDay] INTEGER DEFAULT 0,"
    " [AlarmRecSaveOfDay] INTEGER DEFAULT 0,"
    " [PicPath] TEXT DEFAULT '',"
    " [RecDrive] TEXT DEFAULT '',"
    " [DriveReserved] INTEGER DEFAULT 1,"
    " [VolumeSize] INTEGER DEFAULT 20,"
    " [DelPro] INTEGER DEFAULT 4)",

    // Devices: video servers, their channels and IP cameras, one row each;
    // ID is a multiple of 10. The client loads, inserts, updates and deletes
    // rows and keeps group membership in ParentGroupID and GroupSeq; the
    // relay host looks sources up here; the broadcast tool, the record
    // player and the time tool read it. Defaults are those of a new device.
    "CREATE TABLE [Device] ("
    " [ID] INTEGER PRIMARY KEY,"
    " [Type] INTEGER DEFAULT 2,"
    " [ParentID] INTEGER DEFAULT 0,"
    " [ChannelNum] INTEGER DEFAULT 0,"
    " [ChannelCount] INTEGER DEFAULT 0,"
    " [HostType] INTEGER DEFAULT 1,"
    " [TransSvrHostType] INTEGER DEFAULT 1,"
    " [Protocol] INTEGER DEFAULT 1,"
    " [RecScheduleID] INTEGER DEFAULT 0,"
    " [TriggerID_md] INTEGER DEFAULT 0,"
    " [TriggerID_input] INTEGER DEFAULT 0,"
    " [ParentGroupID] INTEGER DEFAULT 0,"
    " [GroupSeq] INTEGER DEFAULT -1,"
    " [ParentRegionID] INTEGER DEFAULT 0,"
    " [HttpPort] INTEGER DEFAULT 80,"
    " [RtspPort] INTEGER DEFAULT 554,"
    " [PlayStreamMode] INTEGER DEFAULT 0,"
    " [RecStreamMode] INTEGER DEFAULT 0,"
    " [BackgroundRecord] INTEGER DEFAULT 0,"
    " [TransType] INTEGER DEFAULT 0,"
    " [TransSvrPort] INTEGER DEFAULT 554,"
    " [Name] TEXT DEFAULT '',"
    " [Host] TEXT DEFAULT '',"
    " [Describe] TEXT DEFAULT '',"
    " [User] TEXT DEFAULT '',"
    " [Password] TEXT DEFAULT '',"
    " [TransSvrHost] TEXT DEFAULT '')",
    "CREATE INDEX [Device_ParentGroupID] ON [Device] ([ParentGroupID], [GroupSeq])",

    // Record schedules: seven day texts of 100 digits each ("3" = record).
    // The client loads them at start and writes them after its schedule
    // editor closes.
    "CREATE TABLE [Schedule] ("
    " [ID] INTEGER PRIMARY KEY,"
    " [Name] TEXT DEFAULT '',"
    " [Sunday] TEXT DEFAULT '',"
    " [Monday] TEXT DEFAULT '',"
    " [Tuesday] TEXT DEFAULT '',"
    " [Wednesday] TEXT DEFAULT '',"
    " [Thursday] TEXT DEFAULT '',"
    " [Friday] TEXT DEFAULT '',"
    " [Saturday] TEXT DEFAULT '')",

    // Alarm linkages. The client loads them at start and writes them after
    // its alarm linkage editor closes; the alarm worker acts on them.
    "CREATE TABLE [Trigger] ("
    " [ID] INTEGER PRIMARY KEY,"
    " [TriggerProc] INTEGER DEFAULT 0,"
    " [SoundType] INTEGER DEFAULT 0,"
    " [RingTime] INTEGER DEFAULT 0,"
    " [RecSpan] INTEGER DEFAULT 0,"
    " [SoundFile] TEXT DEFAULT '',"
    " [Name] TEXT DEFAULT '')",

    // The 160 group slots (10 per screen for 16 screens), matched to slots
    // in ascending ID. The client reads them at start and updates a row when
    // a group changes; it never inserts or deletes rows.
    "CREATE TABLE [GroupInfo] ("
    " [ID] INTEGER PRIMARY KEY,"
    " [GroupName] TEXT DEFAULT '',"
    " [Layout] INTEGER DEFAULT 4,"
    " [Is_Patrol] INTEGER DEFAULT 0,"
    " [PatrolDelay] INTEGER DEFAULT 30)",

    // Electronic maps (pictures in Map/). The client loads, adds, renames,
    // re-pictures and deletes them.
    "CREATE TABLE [EMapInfo] ("
    " [ID] INTEGER PRIMARY KEY,"
    " [ParentID] INTEGER DEFAULT 0,"
    " [OrgName] TEXT DEFAULT '',"
    " [GiveName] TEXT DEFAULT '')",

    // Device icons on the maps, found by LinkObjID (at most one row per
    // device). The client's map view writes them; deleting a device deletes
    // its row. The column names IocnName and Is_ShowName are spelt so.
    "CREATE TABLE [EMapElementInfo] ("
    " [IconType] INTEGER DEFAULT 1,"
    " [ParentMapID] INTEGER DEFAULT 0,"
    " [LinkObjID] INTEGER DEFAULT 0,"
    " [TextRGB] INTEGER DEFAULT 255,"
    " [Is_ShowName] INTEGER DEFAULT 1,"
    " [CX] INTEGER DEFAULT 0,"
    " [CY] INTEGER DEFAULT 0,"
    " [IocnName] TEXT DEFAULT '',"
    " [Describe] TEXT DEFAULT '')",
    "CREATE INDEX [EMapElementInfo_LinkObjID] ON [EMapElementInfo] ([LinkObjID])",

    // The relay host's settings, one row (the last row read wins). The relay
    // host reads it at start and updates every row from its settings dialog.
    "CREATE TABLE [Castline] ("
    " [ListenIP] TEXT DEFAULT '(0.0.0.0)Any',"
    " [RTSPPort] INTEGER DEFAULT 554,"
    " [TransPerChannel] INTEGER DEFAULT 10)",

    // The record file server host's settings, one row (the last row read
    // wins). The server host reads it at start and updates every row from its
    // settings dialog.
    "CREATE TABLE [Depot] ("
    " [ListenIP] TEXT DEFAULT '(0.0.0.0)Any',"
    " [ListenPort] INTEGER DEFAULT 9000)",
};

// ---- "Data/Alarm.mdb" ---------------------------------------------------------
const char* const kAlarmTables[] = {
    // Alarm history. The client's alarm worker inserts a row per logged
    // alarm, the log viewer queries by DATE + TIME and TYPE, the purge
    // deletes old rows and compacts the file.
    "CREATE TABLE [ALARM] ("
    " [ID] INTEGER PRIMARY KEY AUTOINCREMENT,"
    " [DATE] TEXT NOT NULL,"
    " [TIME] TEXT NOT NULL,"
    " [TYPE] TEXT,"
    " [DEVICE] TEXT,"
    " [USER] TEXT)",
};

constexpr int kGroupSlots = 160;
constexpr int kGroupsPerScreen = 10;
constexpr int kAllRights = 0x7FFF;

// The rows the programs expect in a new system database.
bool InsertSystemRows(Connection& c, const FirstRunAccount& superUser) {
  // The one LocalCfg row, still marked as never saved: the client computes
  // its defaults (drives, snapshot folder) until the first save.
  if (!ExecSql(c, "INSERT INTO [LocalCfg] ([FirstRun]) VALUES (1)")) return false;

  // One row per group slot, named after its place on its screen.
  for (int i = 0; i < kGroupSlots; ++i) {
    std::string name = "Group " + std::to_string(i % kGroupsPerScreen + 1);
    if (!ExecSql(c, "INSERT INTO [GroupInfo] ([ID], [GroupName]) VALUES (?, ?)", {i + 1, name})) return false;
  }

  // The client never creates a super user, so a new database brings one
  // with every right.
  std::string hash = HashUserPassword(superUser.password);
  if (hash.empty()) return false;
  if (!ExecSql(c, "INSERT INTO [USER] ([USERNAME], [PASSWORD], [RIGHT], [OPERATE]) VALUES (?, ?, 0, ?)",
               {superUser.name, hash, kAllRights})) {
    return false;
  }

  // The hosts read their settings row at start and do not start without it.
  if (!ExecSql(c, "INSERT INTO [Castline] DEFAULT VALUES")) return false;
  return ExecSql(c, "INSERT INTO [Depot] DEFAULT VALUES") != 0;
}

template <size_t N>
bool CreateTables(Connection& c, const char* const (&tables)[N]) {
  for (const char* sql : tables) {
    if (!ExecSql(c, sql)) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

int CreateDatabaseFile(const std::string& path, DbFile which, const std::string& password,
                       const FirstRunAccount& superUser) {
  if (Exists(path)) return 0;
  // Built under a temporary name and linked into place at the end, so that
  // an interrupted creation never leaves a half-made database behind under
  // the real name.
  const std::string tmp = path + ".creating";
  unlink(tmp.c_str());
  // The engine keeps this mode for the file and gives it to its journals.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    VTRACE_ERROR(kSchemaModule, "cannot create %s: %s", tmp.c_str(), strerror(errno));
    return 0;
  }
  close(fd);

  bool ok;
  {
    // An empty file is an empty database: the key takes effect with the
    // first page written.
    Connection c;
    ok = OpenConnection(c, tmp, password) && ExecSql(c, "BEGIN");
    if (ok) {
      ok = which == DbFile::System ? CreateTables(c, kSystemTables) && InsertSystemRows(c, superUser)
                                   : CreateTables(c, kAlarmTables);
      ok = ExecSql(c, ok ? "COMMIT" : "ROLLBACK") && ok;
    }
  }
  // link() refuses to replace a file that appeared meanwhile.
  if (ok && link(tmp.c_str(), path.c_str()) != 0) ok = false;
  unlink(tmp.c_str());
  if (!ok) VTRACE_ERROR(kSchemaModule, "creating %s failed", path.c_str());
  return ok ? 1 : 0;
}

int CreateMissingDatabases(const FirstRunAccount& superUser) {
  // The databases hold the devices' passwords under a key that many
  // installations leave at its default: only the folder's rights keep other
  // accounts of the machine out.
  SecureAppFolders();
  const std::string dataDir = GetAppDir() + "Data";
  if (!Exists(dataDir)) {
    VTRACE_ERROR(kSchemaModule, "cannot create %s", dataDir.c_str());
    return 0;
  }
  if (!Exists(DbPasswordPath()) && !WriteDatabasePassword(kDefaultDbPassword)) {
    VTRACE_ERROR(kSchemaModule, "cannot write the database password setting");
    return 0;
  }
  const std::string password = DatabasePassword();
  if (!Exists(SystemDbPath())) CreateDatabaseFile(SystemDbPath(), DbFile::System, password, superUser);
  if (!Exists(AlarmDbPath())) CreateDatabaseFile(AlarmDbPath(), DbFile::Alarm, password, superUser);
  return Exists(SystemDbPath()) && Exists(AlarmDbPath()) ? 1 : 0;
}

}  // namespace vimra::db
