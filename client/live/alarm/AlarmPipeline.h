// The alarm pipeline without windows: an alarm notification of a device
// becomes an AlarmEvent (MakeAlarmEvent), is queued for the alarm worker
// (AlarmQueueState::Post), drops out when it repeats within 5 s of the last
// accepted alarm of the same device and type (AcceptAlarm), and otherwise
// becomes an alarm list row and the actions its linkage asks for
// (ProcessAlarm), carried out through IAlarmActions.
//
// Threads: MakeAlarmEvent and Post on the user-interface thread;
// RunAlarmWorker, AcceptAlarm and ProcessAlarm on the alarm worker. The
// queue is guarded by AlarmQueueLock, held only to test, take or append;
// the last-alarm list belongs to the worker alone while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Event.h"
#include "ScheduleStore.h"

namespace vimra {

class CIDevice;

inline constexpr int kAlarmMotion = 0;
inline constexpr int kAlarmInput = 1;
inline constexpr int kAlarmVideoLoss = 2;
inline constexpr int kAlarmVideoBlind = 3;

// Alarms of one device and type closer than this to the last accepted one
// are repeats.
inline constexpr uint32_t kAlarmRepeatMs = 5000;

// Bounds of the copied texts, in characters (the stored field's room less
// its terminator and one spare, as the alarm log has always had them).
inline constexpr size_t kAlarmUserChars = 62;
inline constexpr size_t kAlarmDeviceChars = 126;
inline constexpr size_t kAlarmTypeChars = 30;

// One queued alarm.
struct AlarmEvent {
  uint32_t tick = 0;  // TickMs when it was posted
  uint32_t deviceId = 0;
  uint32_t triggerId = 0;  // the device's linkage for this type, never 0 when queued
  uint32_t slot = 0;       // 0 first stream, 1 second stream
  int32_t type = 0;        // kAlarmMotion ...
  std::string userName;    // logged in when posted
  std::string deviceName;
  std::string typeText;  // language text of the type
};

// The language text of an alarm type; empty for an unknown type.
std::string AlarmTypeText(int type);

// The event for a notification of the device, filled as the list and the
// log show it; null when the device has no linkage for that type (such an
// alarm leaves no trace at all).
std::unique_ptr<AlarmEvent> MakeAlarmEvent(const CIDevice& device, int type, int slot, uint32_t tick,
                                           const std::string& userName);

using LastAlarmList = std::vector<std::unique_ptr<AlarmEvent>>;

// The repeat filter: true when the event is accepted, which makes it the
// last alarm of its device and type (the previous one is freed). The window
// counts from the last accepted alarm, across the tick's wrap; the stream
// slot is not compared.
bool AcceptAlarm(LastAlarmList& last, std::unique_ptr<AlarmEvent> event, const AlarmEvent** accepted = nullptr);

// What the worker does to the rest of the client. The three Post calls
// post WM_ALARM_EMAP, WM_ALARM_RECORD and WM_ALARM_POPUP to the main frame.
class IAlarmActions {
 public:
  virtual ~IAlarmActions() = default;
  // The alarm list's new row; it must not wait for the list's thread.
  virtual void AddAlarmRow(const AlarmEvent& event) = 0;
  // Runs fn under TriggerLock with the trigger of that id, null when none.
  virtual void WithTrigger(uint32_t triggerId, const std::function<void(const TriggerInfo*)>& fn) = 0;
  virtual void PostAlarmEmap(uint32_t deviceId) = 0;
  virtual void PostAlarmRecord(uint32_t deviceId, int32_t seconds) = 0;
  virtual void PostAlarmPopup(uint32_t deviceId) = 0;
  virtual void InsertAlarmLog(const AlarmEvent& event) = 0;
  virtual void RequestAlarmSound(int32_t ringSeconds, const std::string& soundFile, int32_t soundType) = 0;
};

// The row, then the linkage's actions in the order of its bits: e-map,
// alarm log, sound, alarm recording, pop-up. A trigger deleted since the
// alarm was queued gives the row only.
void ProcessAlarm(const AlarmEvent& event, IAlarmActions& actions);

// A row of table ALARM for the event, its values bound: the local date and
// time of now, the type text, device and user. False when it failed.
bool InsertAlarmLog(const AlarmEvent& event);

// The queue between the user-interface thread and the alarm worker.
struct AlarmQueueState {
  std::mutex AlarmQueueLock;
  std::deque<std::unique_ptr<AlarmEvent>> AlarmQueue;  // guarded by AlarmQueueLock
  LastAlarmList LastAlarm;                             // the worker's while it runs
  Event AlarmQueueEvent{false};                        // auto-reset: an alarm was queued, or stop
  std::atomic<int> AlarmStopFlag{0};
  // The tick a new alarm gets; empty: TickMs. Tests set it before the
  // first alarm; the user-interface thread reads it.
  std::function<uint32_t()> AlarmTick;

  void Post(std::unique_ptr<AlarmEvent> event);
  // Sets the stop flag and wakes the worker.
  void StopWorker();
};

// The alarm worker's loop: until the stop flag is set, takes each queued
// alarm in order, filters it and processes it.
void RunAlarmWorker(AlarmQueueState& state, IAlarmActions& actions);

}  // namespace vimra
