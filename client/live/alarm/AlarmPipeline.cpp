// Threads: see AlarmPipeline.h.
#include "AlarmPipeline.h"

#include <utility>

#include "CIDevice.h"
#include "Clock.h"
#include "Database.h"
#include "DeviceText.h"
#include "LangPack.h"
#include "OperationLog.h"

namespace vimra {

// An unknown type gives empty text, and MakeAlarmEvent stores it as an empty type text.
std::string AlarmTypeText(int type) {
  switch (type) {
    case kAlarmMotion: return lang::GetLangString(162);
    case kAlarmInput: return lang::GetLangString(246);
    case kAlarmVideoLoss: return lang::GetLangString(163);
    case kAlarmVideoBlind: return lang::GetLangString(164);
    default: return std::string();
  }
}

std::unique_ptr<AlarmEvent> MakeAlarmEvent(const CIDevice& device, int type, int slot, uint32_t tick,
                                           const std::string& userName) {
  const int32_t trigger = device.GetTriggerID(type);
  // A type without linkage yields null, which Post ignores, so nothing is queued.
  if (trigger == 0) return nullptr;
  auto e = std::make_unique<AlarmEvent>();
  e->tick = tick;
  e->deviceId = device.GetID();
  e->triggerId = static_cast<uint32_t>(trigger);
  e->slot = static_cast<uint32_t>(slot);
  e->type = type;
  // Each text is cut to its bound here, so the list row and the log row get the same values.
  e->userName = Utf8Prefix(userName, kAlarmUserChars);
  e->deviceName = Utf8Prefix(device.GetName(), kAlarmDeviceChars);
  e->typeText = Utf8Prefix(AlarmTypeText(type), kAlarmTypeChars);
  return e;
}

bool AcceptAlarm(LastAlarmList& last, std::unique_ptr<AlarmEvent> event, const AlarmEvent** accepted) {
  // A linear search for the entry of the same type and device; the stream slot is not compared.
  for (auto it = last.begin(); it != last.end(); ++it) {
    if ((*it)->type != event->type || (*it)->deviceId != event->deviceId) continue;
    // Example: last tick 4294966296 and new tick 3000; the unsigned difference wraps to 4000,
    // which is under 5000, so it is a repeat and the event is freed.
    if (event->tick - (*it)->tick < kAlarmRepeatMs) return false;  // unsigned: right across the wrap
    // The old entry is erased before the new one is appended, so this call never leaves two
    // entries for the same device and type.
    last.erase(it);
    break;
  }
  last.push_back(std::move(event));
  // The pointer is to the owned event, not to the vector slot, so it stays valid when the vector
  // grows, until a later accepted alarm of the same pair erases it.
  if (accepted) *accepted = last.back().get();
  return true;
}

void ProcessAlarm(const AlarmEvent& e, IAlarmActions& actions) {
  // The row is added first and outside the trigger lock, so it appears even when the trigger is
  // gone.
  actions.AddAlarmRow(e);
  actions.WithTrigger(e.triggerId, [&](const TriggerInfo* t) {
    if (!t) return;
    // Example: bits holding TriggerSound and TriggerPopup give a sound request and then a pop-up
    // post, in that order.
    const int32_t bits = t->TriggerProc;
    if (bits & TriggerEmap) actions.PostAlarmEmap(e.deviceId);
    if (bits & TriggerAlarmLog) actions.InsertAlarmLog(e);
    if (bits & TriggerSound) actions.RequestAlarmSound(t->RingTime, t->SoundFile, t->SoundType);
    if (bits & TriggerRecord) actions.PostAlarmRecord(e.deviceId, t->RecSpan);
    if (bits & TriggerPopup) actions.PostAlarmPopup(e.deviceId);
  });
}

bool InsertAlarmLog(const AlarmEvent& e) {
  const int64_t now = NowSeconds();
  // The date and time are of the insert, not of the alarm; the result is true only when the call
  // returns exactly 1.
  return db::ExecAlarmSql("INSERT INTO [ALARM] ([DATE], [TIME], [TYPE], [DEVICE], [USER]) VALUES (?, ?, ?, ?, ?)",
                          {LocalDateText(now), LocalTimeText(now), e.typeText, e.deviceName, e.userName}) == 1;
}

void AlarmQueueState::Post(std::unique_ptr<AlarmEvent> event) {
  // A null event, as MakeAlarmEvent returns when there is no linkage, is dropped without waking
  // the worker.
  if (!event) return;
  std::lock_guard<std::mutex> lock(AlarmQueueLock);
  AlarmQueue.push_back(std::move(event));
  // Set after the append, so a worker that found the queue empty just before does not sleep past
  // this alarm.
  AlarmQueueEvent.Set();
}

void AlarmQueueState::StopWorker() {
  // The flag is set before the event, so the woken worker sees it at its loop test.
  AlarmStopFlag.store(1);
  AlarmQueueEvent.Set();
}

void RunAlarmWorker(AlarmQueueState& s, IAlarmActions& actions) {
  // The flag is tested only here: alarms still queued when it is set stay in the queue
  // unprocessed.
  while (!s.AlarmStopFlag.load()) {
    std::unique_ptr<AlarmEvent> e;
    {
      std::lock_guard<std::mutex> lock(s.AlarmQueueLock);
      if (!s.AlarmQueue.empty()) {
        e = std::move(s.AlarmQueue.front());
        s.AlarmQueue.pop_front();
      }
    }
    if (!e) {
      // The event is set after every append, so one that came after the
      // test above is still set here.
      s.AlarmQueueEvent.Wait();
      continue;
    }
    const AlarmEvent* accepted = nullptr;
    if (AcceptAlarm(s.LastAlarm, std::move(e), &accepted)) ProcessAlarm(*accepted, actions);
  }
}

}  // namespace vimra
