// Record schedules and alarm linkages (triggers): their records, the main
// frame's schedule list and trigger map, tables Schedule and Trigger of the
// system database, and the one time rule of scheduled recording.
//
// Threads: loading, saving and lookups run on the user-interface thread.
// The schedule editor changes the list under theApp.ScheduleLock; the
// alarm linkage editor changes the trigger map, and the alarm worker reads
// it, under theApp.TriggerLock. Load runs before the alarm worker starts
// and ClearTriggers after it has ended, so neither takes a lock; the saves
// only read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "COV_SentinelApp.h"
#include "IMainFrame.h"

namespace vimra {

inline constexpr int kScheduleDays = 7;     // from Sunday
inline constexpr int kScheduleCells = 100;  // 0..95 the quarter hours, 96..99 unused
inline constexpr int32_t kCellRecord = 3;
inline constexpr size_t kScheduleNameChars = 31;
inline constexpr size_t kTriggerNameChars = 31;
inline constexpr size_t kSoundFileChars = 63;

// One record schedule: in which quarter hours of the week a device records
// on its own. Cell c of a day is the quarter hour starting c x 15 minutes
// after midnight; 3 records, anything else does not.
struct ScheduleInfo {
  int32_t ID = 0;    // never 0 for a stored schedule
  std::string Name;  // at most 31 characters
  std::array<std::array<int32_t, kScheduleCells>, kScheduleDays> Cells{};
};

// Clears a record: ID 0, empty name, every cell 0.
void InitScheduleRecord(ScheduleInfo* record);

// TriggerProc bits: the actions linked to an alarm, carried out in this order.
inline constexpr int32_t TriggerEmap = 1;
inline constexpr int32_t TriggerAlarmLog = 2;
inline constexpr int32_t TriggerSound = 4;
inline constexpr int32_t TriggerRecord = 8;
inline constexpr int32_t TriggerPopup = 16;

// One alarm linkage. A new record starts all zero.
struct TriggerInfo {
  int32_t ID = 0;  // 0 is never a trigger
  int32_t TriggerProc = 0;
  int32_t SoundType = 0;  // 0 the beep pattern, 1 SoundFile
  int32_t RingTime = 0;   // seconds of sound
  std::string SoundFile;  // a wave file of the program's Sound folder, at most 63 characters
  int32_t RecSpan = 0;    // seconds of alarm recording
  std::string Name;       // at most 31 characters
};

// A trigger's sound file as a plain file name of the Sound folder: the last
// part after any '/' or '\\', empty for "." and "..", so that no stored or
// imported name reaches outside that folder.
std::string PlainSoundFileName(const std::string& name);

// Trigger ID to record; the map owns the records.
using TriggerMap = std::map<int32_t, std::unique_ptr<TriggerInfo>>;

class ScheduleStore {
 public:
  explicit ScheduleStore(IMainFrame& frame, COV_SentinelApp& app = theApp);

  // Appends every row of table Schedule, in ascending ID.
  void LoadSchedules();
  // Makes table Schedule hold exactly the schedule list: rows of kept
  // schedules updated, of new ones inserted, of removed ones deleted.
  void SaveSchedule();
  // The first schedule of the list with that ID, or null. Valid until the
  // list changes.
  ScheduleInfo* FindSchedule(int32_t id);
  // An ID for a new schedule: one above every ID of the list, stored or
  // handed out during this run (never 0; when that would pass the largest
  // int32, the smallest free positive one). Not the tick count: that
  // repeats across restarts and can be 0.
  int32_t NewScheduleId();

  // Inserts every row of table Trigger into the map (the first of a
  // repeated ID wins) and sets the application's linkage counter one above
  // the largest ID, so that new triggers never take a stored ID.
  void LoadTriggers();
  // Makes table Trigger hold exactly the trigger map, as SaveSchedule does.
  void SaveTrigger();
  // Frees every trigger and empties the map.
  void ClearTriggers();

  std::vector<ScheduleInfo>& Schedules() { return schedules_; }
  TriggerMap& Triggers() { return triggers_; }

 private:
  IMainFrame& frame_;
  COV_SentinelApp& app_;
  std::vector<ScheduleInfo> schedules_;
  TriggerMap triggers_;
  std::set<int32_t> usedScheduleIds_;  // stored or handed out this run
};

// Whether the device using this schedule records now: the cell of the
// current local weekday and quarter hour holds 3. An unknown schedule never
// records.
bool IsInRecordSchedule(int32_t scheduleId, ScheduleStore& frame);

}  // namespace vimra
