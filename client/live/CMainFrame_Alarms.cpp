// The alarm pipeline in the frame: PostAlarmEvent queues a device's alarm
// for the alarm worker; the worker's actions reach the frame through
// FrameAlarmActions (the alarm list by a queued row, the trigger map under
// TriggerLock, the map, recording and pop-up actions as messages to the
// frame's window); the sound thread plays the alarm sound job on the wave
// device. The rules are in alarm/ (its readme).
//
// Threads: PostAlarmEvent, OnAlarmRecord, OnAlarmEmap and the list on the
// user-interface thread; AlarmThreadProc and AlarmSoundThreadProc on their
// own threads, which reach the frame only through AlarmShared::WithFrame.
#include <algorithm>

#include "AlarmList.h"
#include "CMainFrame.h"
#include "COV_SentinelApp.h"
#include "Clock.h"
#include "FrameMessages.h"
#include "LangTranslate.h"
#include "Util.h"
#include "WaveSound.h"

namespace vimra {

namespace {

class FrameAlarmActions : public IAlarmActions {
 public:
  explicit FrameAlarmActions(std::shared_ptr<AlarmShared> shared) : shared_(std::move(shared)) {}

  void AddAlarmRow(const AlarmEvent& e) override {
    const AlarmRow row = MakeAlarmRow(e, NowSeconds());
    shared_->WithFrame([&](CMainFrame& f) {
      if (f.AlarmListCtrl()) COV_ListCtrl::PostAlarmRow(f.AlarmListCtrl(), row);
    });
  }
  void WithTrigger(uint32_t id, const std::function<void(const TriggerInfo*)>& fn) override {
    shared_->WithFrame([&](CMainFrame& f) {
      std::lock_guard<std::mutex> lock(theApp.TriggerLock);
      frameWnd_ = f.Handle();
      const TriggerMap& map = f.Schedules().Triggers();
      auto it = map.find(static_cast<int32_t>(id));
      fn(it == map.end() ? nullptr : it->second.get());
    });
  }
  void PostAlarmEmap(uint32_t deviceId) override { Post(WM_ALARM_EMAP, deviceId, 0); }
  void PostAlarmRecord(uint32_t deviceId, int32_t seconds) override { Post(WM_ALARM_RECORD, deviceId, seconds); }
  void PostAlarmPopup(uint32_t deviceId) override { Post(WM_ALARM_POPUP, deviceId, 0); }
  void InsertAlarmLog(const AlarmEvent& e) override { vimra::InsertAlarmLog(e); }  // a failure is not reported
  void RequestAlarmSound(int32_t ringSeconds, const std::string& file, int32_t type) override {
    shared_->SoundJob.Request(ringSeconds, file, type);
  }

 private:
  // Called inside WithTrigger, with the gate held: the frame is there.
  void Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) { PostWindowMessage(frameWnd_, msg, wParam, lParam); }
  std::shared_ptr<AlarmShared> shared_;
  WindowHandle frameWnd_ = 0;
};

// The alarm sound on the wave output: the beeps as tones, a file of the
// program's Sound folder held in memory and looped.
class WaveAlarmSoundOut : public IAlarmSoundOut {
 public:
  void Beep(uint32_t hertz, uint32_t ms) override { PlayTone(hertz, ms); }
  void PlayFile(const std::string& soundFile) override {
    // A name is a file of the Sound folder, never a path elsewhere.
    if (soundFile.empty() || soundFile.find_first_of("/\\") != std::string::npos || soundFile == ".." ||
        soundFile == ".")
      return;
    if (wave_.LoadWaveFile(GetAppDir() + "Sound/" + soundFile)) wave_.PlayLoop();
  }
  void StopFile() override { wave_.Stop(); }

 private:
  WaveSound wave_;
};

}  // namespace

void AlarmThreadProc(std::shared_ptr<AlarmShared> shared) {
  NameThread("alarm-worker");
  {
    FrameAlarmActions actions(shared);
    RunAlarmWorker(*shared, actions);
  }
  shared->MarkAlarmWorkerEnded();
}

void AlarmSoundThreadProc(std::shared_ptr<AlarmShared> shared) {
  NameThread("alarm-sound");
  {
    WaveAlarmSoundOut out;
    RunAlarmSound(shared->SoundJob, out);
  }
  shared->MarkSoundThreadEnded();
}

QTreeWidget* CMainFrame::CreateAlarmList() {
  auto* list = new COV_ListCtrl(this);
  lang::SetCtrlId(list, 20005);
  list->setAlternatingRowColors(true);
  list->SetSoundJob(&workers_.Alarm()->SoundJob);
  alarmCtrl_ = list;
  return list;
}

void CMainFrame::PostAlarmEvent(CIDevice* device, int alarmType, int slot) {
  if (!device) return;
  AlarmShared& shared = *workers_.Alarm();
  const uint32_t tick = shared.AlarmTick ? shared.AlarmTick() : TickMs();
  shared.Post(MakeAlarmEvent(*device, alarmType, slot, tick, theApp.m_strCurUser));
}

void CMainFrame::OnAlarmRecord(uint32_t deviceId, int seconds) {
  CIDevice* device = GetDevice(deviceId);
  if (!device) return;
  // Without a screen there is no alarm record name to give.
  const std::string path = screens_.count > 0 ? BuildRecordFileName(device, 1) : std::string();
  device->StartAlarmRecord(path, seconds);
}

// The electronic map comes with the map part; until then no map holds an
// icon of any device, so an e-map alarm shows nothing.
void CMainFrame::OnAlarmEmap(uint32_t) {}

// ---- pop-up players ------------------------------------------------------------------

void CMainFrame::CreatePopups() {
  popupSet_ = std::make_unique<PopupSet>([this](uint32_t id) { return GetDevice(id); });
  for (int i = 0; i < kPopupCount; ++i) {
    auto* popup = new CPopPlayer(*popupSet_, i, this);
    popup->hide();
    popups_[i] = popup;
  }
}

CPopPlayer* CMainFrame::Popup(int index) const {
  return index >= 0 && index < kPopupCount ? static_cast<CPopPlayer*>(popups_[index]) : nullptr;
}

CPopPlayer* CMainFrame::ShowDevicePopup(uint32_t deviceId, int show) {
  if (!popupSet_) return nullptr;
  return Popup(popupSet_->OnAlarmPopup(deviceId, show != 0));
}

void CMainFrame::OnAlarmPopup(uint32_t deviceId) { ShowDevicePopup(deviceId, 1); }

void CMainFrame::SetPopupTitle(uint32_t deviceId, const std::string& name) {
  if (popupSet_) popupSet_->SetPopupTitle(deviceId, name);
}

void CMainFrame::ClosePopupsOfDevice(uint32_t deviceId) {
  if (!popupSet_) return;
  // The pop-ups close after the device store's deletion has finished.
  for (int i : popupSet_->PopupsOfDevice(deviceId)) {
    CPopPlayer* popup = Popup(i);
    QMetaObject::invokeMethod(
        popup, [popup] { popup->close(); }, Qt::QueuedConnection);
  }
}

void CMainFrame::ClosePopupClients() {
  if (!popupSet_) return;
  for (int i = 0; i < kPopupCount; ++i) popupSet_->OnDestroy(i);
}

}  // namespace vimra
