/*
 * Translates between a LocalConfig and the selections of the software and recording pages. The
 * Show functions turn stored values into list indices and edit texts. The Store functions turn
 * them back and leave a field untouched when its list has no valid selection. The Click functions
 * keep the visibility flags of the delete-by radios and the size limit in step with the chosen
 * radios. StoreRecordPage checks every edit and the disk choice before writing anything, so a
 * refused page leaves cfg as it was.
 */
#include "LocalConfigPages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "LangPack.h"
#include "RecordRoots.h"

namespace vimra {

namespace {

template <size_t N>
int IndexOf(const std::array<int, N>& items, int value) {
  // The first match wins, so in kReconnectItems a 0 finds index 0, never 1; a value not in the
  // list gives -1, which selects nothing.
  for (size_t i = 0; i < N; ++i)
    if (items[i] == value) return static_cast<int>(i);
  return -1;
}

template <size_t N>
bool Valid(const std::array<int, N>& items, int index) {
  // Rejects -1 and any index past the end, so a store skips that field.
  return index >= 0 && static_cast<size_t>(index) < items.size();
}

constexpr double kGb = 1024.0 * 1024.0 * 1024.0;

// The framework's integer check of an edit: the number, or the message.
std::optional<std::string> ParseInt(const std::string& text, int low, int high, int* value) {
  // Blanks at both ends are trimmed, so " 12 " reads as 12.
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  const std::string t = text.substr(b, e - b);
  char* end = nullptr;
  // Reset so that ERANGE can only come from this strtol.
  errno = 0;
  const long v = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
  // An empty text is never parsed, so end is read only after strtol set it; trailing text such as
  // "12a" stops end at 'a' and is refused.
  if (t.empty() || *end != '\0' || errno == ERANGE) return std::string("Please enter an integer.");
  // The range is checked on the long before narrowing: "700" against 0..600 gives "Please enter an
  // integer between 0 and 600.".
  if (v < low || v > high) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "Please enter an integer between %d and %d.", low, high);
    return std::string(msg);
  }
  *value = static_cast<int>(v);
  return std::nullopt;
}

}  // namespace

SoftwarePage ShowSoftwarePage(const LocalConfig& cfg) {
  SoftwarePage p;
  // A stored count missing from the list, such as 45, shows no selection and is kept by
  // StoreSoftwarePage.
  p.alarmDays = cfg.AlarmLogReserved == 0 ? 0 : IndexOf(kLogDayItems, cfg.AlarmLogReserved);
  p.opLogDays = cfg.OpLogReserved == 0 ? 0 : IndexOf(kLogDayItems, cfg.OpLogReserved);
  // -1 and a stored 0 both show the first item, which stores -1.
  p.reconnect = cfg.ReconnectCount == -1 ? 0 : std::max(0, IndexOf(kReconnectItems, cfg.ReconnectCount));
  // The default WindowCount 0 is not in the list, so nothing is selected.
  p.windowCount = IndexOf(kWindowCountItems, cfg.WindowCount);
  p.lockTime = IndexOf(kLockTimeItems, cfg.LockTime);
  p.autoRun = cfg.AutoRun != 0;
  p.startWarden = cfg.StartWarden != 0;
  return p;
}

void StoreSoftwarePage(const SoftwarePage& p, LocalConfig* cfg) {
  if (Valid(kLogDayItems, p.alarmDays)) cfg->AlarmLogReserved = p.alarmDays == 0 ? 0 : kLogDayItems[p.alarmDays];
  if (Valid(kLogDayItems, p.opLogDays)) cfg->OpLogReserved = p.opLogDays == 0 ? 0 : kLogDayItems[p.opLogDays];
  // Index 0 stores -1 (unlimited) and index 1 stores a real 0.
  if (Valid(kReconnectItems, p.reconnect)) cfg->ReconnectCount = p.reconnect == 0 ? -1 : kReconnectItems[p.reconnect];
  if (Valid(kWindowCountItems, p.windowCount)) cfg->WindowCount = kWindowCountItems[p.windowCount];
  if (Valid(kLockTimeItems, p.lockTime)) cfg->LockTime = kLockTimeItems[p.lockTime];
  cfg->AutoRun = p.autoRun ? 1 : 0;
  cfg->StartWarden = p.startWarden ? 1 : 0;
}

std::vector<DiskRow> ListRecordDisks(const std::string& recDrive) {
  std::vector<DiskRow> rows;
  for (const RecordRoot& root : PresentRecordRoots()) {
    DiskRow row;
    row.letter = root.letter;
    row.mountPoint = root.mountPoint;
    RootSpace space;
    if (GetRecordRootSpace(root.letter, &space)) {
      // Bytes to GB by 1024^3: 536870912000 bytes show as 500.00; both sizes stay 0 when the space
      // cannot be read.
      row.totalGb = static_cast<double>(space.total) / kGb;
      row.freeGb = static_cast<double>(space.freeToUser) / kGb;
    }
    // The letters of RecDrive are upper-cased before they are compared with the root's letter.
    row.checked = std::any_of(recDrive.begin(), recDrive.end(),
                              [&](char c) { return std::toupper(static_cast<unsigned char>(c)) == root.letter; });
    rows.push_back(std::move(row));
  }
  // Rows follow PresentRecordRoots' order, and StoreRecordPage builds RecDrive in row order, so
  // storing the page replaces the stored disk order. A listed disk that is not present gets no row
  // and is dropped.
  return rows;
}

RecordPage ShowRecordPage(const LocalConfig& cfg) {
  RecordPage p;
  p.disks = ListRecordDisks(cfg.RecDrive);
  p.recordMinutes = IndexOf(kRecordMinuteItems, cfg.RecPacket);
  p.volumeLimit = IndexOf(kVolumeLimitItems, cfg.VolumeSize);
  p.picPath = cfg.PicPath;
  p.normalDays = std::to_string(cfg.RecSaveOfDay);
  p.alarmDays = std::to_string(cfg.AlarmRecSaveOfDay);
  p.reservedGb = std::to_string(cfg.DriveReserved);
  // Any other RecProc_Full leaves whenFull at kNone with the delete-by controls hidden.
  if (cfg.RecProc_Full == 1) {
    p.whenFull = WhenFull::kStop;
  } else if (cfg.RecProc_Full == 2) {
    p.whenFull = WhenFull::kDeleteOldest;
    p.deleteByShown = true;
    // Every DelPro other than 3 shows as by file.
    p.deleteBy = cfg.DelPro == 3 ? DeleteBy::kDay : DeleteBy::kFile;
    p.limitShown = p.deleteBy == DeleteBy::kFile;
  }
  return p;
}

void ClickStopWhenFull(RecordPage* p) {
  p->whenFull = WhenFull::kStop;
  p->deleteByShown = false;
  p->limitShown = false;
}

void ClickDeleteOldest(RecordPage* p) {
  p->whenFull = WhenFull::kDeleteOldest;
  p->deleteByShown = true;
  // The size limit comes back only when by file was already chosen.
  if (p->deleteBy == DeleteBy::kFile) p->limitShown = true;
}

void ClickDeleteByDay(RecordPage* p) {
  p->deleteBy = DeleteBy::kDay;
  p->limitShown = false;
}

void ClickDeleteByFile(RecordPage* p) {
  p->deleteBy = DeleteBy::kFile;
  p->limitShown = true;
}

std::optional<std::string> StoreRecordPage(const RecordPage& p, LocalConfig* cfg) {
  int normalDays = 0, alarmDays = 0, reserved = 0;
  // The first failing check returns its message, and nothing has been written yet.
  if (auto msg = ParseInt(p.normalDays, 0, 600, &normalDays)) return msg;
  if (auto msg = ParseInt(p.alarmDays, 0, 600, &alarmDays)) return msg;
  if (auto msg = ParseInt(p.reservedGb, 1, 10, &reserved)) return msg;
  std::string drives;
  for (const DiskRow& row : p.disks)
    if (row.checked && drives.size() < kMaxRecDrive) drives += row.letter;
  if (drives.empty()) return lang::GetLangString(203);

  cfg->RecDrive = drives;
  if (Valid(kRecordMinuteItems, p.recordMinutes)) cfg->RecPacket = kRecordMinuteItems[p.recordMinutes];
  cfg->PicPath = p.picPath.substr(0, kMaxPicPath);
  cfg->RecSaveOfDay = normalDays;
  cfg->AlarmRecSaveOfDay = alarmDays;
  cfg->DriveReserved = reserved;
  // kNone leaves RecProc_Full, DelPro and VolumeSize as they were, and so does a DeleteBy of kNone
  // for DelPro.
  if (p.whenFull == WhenFull::kDeleteOldest) {
    cfg->RecProc_Full = 2;
    if (p.deleteBy == DeleteBy::kDay) cfg->DelPro = 3;
    if (p.deleteBy == DeleteBy::kFile) cfg->DelPro = 4;
    // The size limit is stored even when deleting by day, where it is hidden.
    if (Valid(kVolumeLimitItems, p.volumeLimit)) cfg->VolumeSize = kVolumeLimitItems[p.volumeLimit];
  } else if (p.whenFull == WhenFull::kStop) {
    cfg->RecProc_Full = 1;
  }
  return std::nullopt;
}

std::string FormatGb(double gb) {
  char buf[32];
  // Two decimals: 465.7631 gives "465.76".
  std::snprintf(buf, sizeof buf, "%.2f", gb);
  return buf;
}

}  // namespace vimra
