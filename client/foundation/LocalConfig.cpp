/*
 * Loads, checks and saves the client's LocalConfig against the LocalCfg table of the system
 * database. Loading starts from defaults built on the default record letter. It then copies the
 * stored columns, cuts both strings to their limits and runs CheckDrives so that absent disks drop
 * out. Saving writes every stored field in one UPDATE with FirstRun cleared, so the next load
 * reads the row instead of keeping defaults. WindowCount is neither read nor written.
 */
#include "LocalConfig.h"

#include <cctype>

#include "AppMessage.h"
#include "Database.h"
#include "LangPack.h"
#include "RecordRoots.h"
#include "Trace.h"

namespace vimra {

namespace {

bool IsDriveForm(const std::string& path) {
  // Only a letter and a colon are checked: "C:" and "C:\x" qualify, a UNC or relative path does
  // not.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string SnapshotFolderOn(char letter) {
  // Letter 0 means no record root, so there is no snapshot folder either.
  if (!letter) return std::string();
  return std::string(1, letter) + ":\\Snapshot\\";
}

std::string Cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

}  // namespace

void ShowText(const std::string& text) { AppMessageBox(text); }

char DefaultDriveLetter() { return DefaultRecordLetter(); }

LocalConfig DefaultLocalConfig() {
  LocalConfig cfg;
  const char letter = DefaultDriveLetter();
  cfg.RecDrive = letter ? std::string(1, letter) : std::string();
  cfg.PicPath = SnapshotFolderOn(letter);
  return cfg;
}

void CheckDrives(LocalConfig* cfg) {
  std::string present;
  for (char c : cfg->RecDrive) {
    // Letters are upper-cased and anything else is dropped: "d;e" with only D present becomes "D".
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isalpha(static_cast<unsigned char>(letter)) && IsRecordRootPresent(letter)) present += letter;
  }
  const char def = DefaultDriveLetter();
  // With no present disk and no default letter, RecDrive ends empty.
  if (present.empty() && def) present = std::string(1, def);
  cfg->RecDrive = present;
  // Only the first character is replaced, so with F absent and D the default, "F:\Snapshot\"
  // becomes "D:\Snapshot\".
  if (IsDriveForm(cfg->PicPath) && !IsRecordRootPresent(cfg->PicPath[0])) {
    if (def)
      cfg->PicPath[0] = def;
    else
      cfg->PicPath.clear();
  }
}

LocalConfig LoadLocalConfig(const ShowTextFn& show) {
  LocalConfig cfg = DefaultLocalConfig();
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [LocalCfg]")) {
    if (show) show(lang::GetLangString(235));
    return cfg;
  }
  // A missing row or a nonzero FirstRun returns the defaults without a message.
  if (rs.IsEOF() || rs.Int("FirstRun") != 0) return cfg;
  cfg.AutoRun = rs.Int("AutoRun");
  cfg.StartWarden = rs.Int("StartWarden");
  cfg.LockTime = rs.Int("LockTime");
  cfg.ReconnectCount = rs.Int("ReconnectCount", -1);
  cfg.AlarmLogReserved = rs.Int("AlarmLogReserved");
  cfg.OpLogReserved = rs.Int("OpLogReserved");
  cfg.RecPacket = rs.Int("RecPacket");
  cfg.RecProc_Full = rs.Int("RecProc_Full");
  cfg.RecSaveOfDay = rs.Int("RecSaveOfDay");
  cfg.AlarmRecSaveOfDay = rs.Int("AlarmRecSaveOfDay");
  // Cut applies the same 127-byte limits that the save applies.
  cfg.PicPath = Cut(rs.Text("PicPath"), kMaxPicPath);
  cfg.RecDrive = Cut(rs.Text("RecDrive"), kMaxRecDrive);
  cfg.DriveReserved = rs.Int("DriveReserved");
  cfg.VolumeSize = rs.Int("VolumeSize");
  cfg.DelPro = rs.Int("DelPro");
  CheckDrives(&cfg);
  return cfg;
}

int SaveLocalConfig(const LocalConfig& cfg, const ShowTextFn& show) {
  // There is no WHERE clause, so every row of LocalCfg receives these values.
  static constexpr char kUpdate[] =
      "UPDATE [LocalCfg] SET [FirstRun] = 0, [AutoRun] = ?, [StartWarden] = ?, [LockTime] = ?, "
      "[ReconnectCount] = ?, [AlarmLogReserved] = ?, [OpLogReserved] = ?, [RecPacket] = ?, [RecProc_Full] = ?, "
      "[RecSaveOfDay] = ?, [AlarmRecSaveOfDay] = ?, [PicPath] = ?, [RecDrive] = ?, [DriveReserved] = ?, "
      "[VolumeSize] = ?, [DelPro] = ?";
  // The values must follow the placeholders' order; a new column needs both lists changed.
  if (db::ExecSql(
          db::SystemDb(), kUpdate,
          {cfg.AutoRun, cfg.StartWarden, cfg.LockTime, cfg.ReconnectCount, cfg.AlarmLogReserved, cfg.OpLogReserved,
           cfg.RecPacket, cfg.RecProc_Full, cfg.RecSaveOfDay, cfg.AlarmRecSaveOfDay, Cut(cfg.PicPath, kMaxPicPath),
           Cut(cfg.RecDrive, kMaxRecDrive), cfg.DriveReserved, cfg.VolumeSize, cfg.DelPro}))
    return 1;
  // Only the statement text is traced, not the values.
  VTRACE_ERROR("localcfg", "%s", kUpdate);
  if (show) show(lang::GetLangString(235));
  return 0;
}

}  // namespace vimra
