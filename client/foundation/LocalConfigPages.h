// The rules of the two local settings pages, without widgets: what each
// control shows for a LocalConfig, what the controls store back, which
// recording controls are visible after which click, and the checks that can
// keep the sheet open. CSystemCfgSheet.h holds the thin widgets.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "LocalConfig.h"

namespace vimra {

// Choice lists, in the order the pages show them.
inline constexpr std::array<int, 11> kLogDayItems = {0, 3, 7, 15, 20, 30, 60, 90, 120, 180, 360};
// The first 0 means unlimited (-1); the second is a real 0.
inline constexpr std::array<int, 4> kReconnectItems = {0, 0, 1, 10};
inline constexpr std::array<int, 9> kWindowCountItems = {1, 4, 6, 8, 9, 16, 20, 25, 36};
inline constexpr std::array<int, 5> kLockTimeItems = {0, 1, 5, 30, 60};
inline constexpr std::array<int, 6> kRecordMinuteItems = {5, 10, 20, 30, 40, 60};
inline constexpr std::array<int, 4> kVolumeLimitItems = {5, 10, 20, 50};

// ---- software page (dialog 141) -----------------------------------------------
// Selections are indices into the lists above; -1 selects nothing.
struct SoftwarePage {
  int alarmDays = -1;
  int opLogDays = -1;
  int reconnect = 0;
  int windowCount = -1;
  int lockTime = -1;
  bool autoRun = false;
  bool startWarden = false;
};

SoftwarePage ShowSoftwarePage(const LocalConfig& cfg);
// A list without a selection leaves its field as it is.
void StoreSoftwarePage(const SoftwarePage& page, LocalConfig* cfg);

// ---- recording page (dialog 132) ----------------------------------------------
struct DiskRow {
  char letter = 0;
  std::string mountPoint;
  double totalGb = 0;  // bytes / 1024^3
  double freeGb = 0;   // space free to the user
  bool checked = false;
};

enum class WhenFull { kNone, kStop, kDeleteOldest };  // radios 1004 / 1005
enum class DeleteBy { kNone, kDay, kFile };           // radios 1269 / 1270

struct RecordPage {
  std::vector<DiskRow> disks;
  int recordMinutes = -1;  // index into kRecordMinuteItems
  std::string picPath;
  std::string normalDays;  // edit 1183, 0..600
  std::string alarmDays;   // edit 1184, 0..600
  std::string reservedGb;  // edit 1026, 1..10
  WhenFull whenFull = WhenFull::kNone;
  DeleteBy deleteBy = DeleteBy::kNone;
  int volumeLimit = -1;  // index into kVolumeLimitItems
  // Shown state of 1269, 1270 (the two delete-by radios) and of 1271, 1273
  // (the size limit's label and list).
  bool deleteByShown = false;
  bool limitShown = false;
};

// The present record disks with their sizes, checked as RecDrive lists them.
std::vector<DiskRow> ListRecordDisks(const std::string& recDrive);

RecordPage ShowRecordPage(const LocalConfig& cfg);
void ClickStopWhenFull(RecordPage* page);
void ClickDeleteOldest(RecordPage* page);
void ClickDeleteByDay(RecordPage* page);
void ClickDeleteByFile(RecordPage* page);

// Stores the page into cfg, or refuses with the message to show (a range
// message, or language text 203 when no disk is checked) and changes
// nothing.
std::optional<std::string> StoreRecordPage(const RecordPage& page, LocalConfig* cfg);

// "%.2f" of a size in GB.
std::string FormatGb(double gb);

}  // namespace vimra
