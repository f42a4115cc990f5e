// The device commands of the players' bars and context menu: recording,
// snapshot, sound, talk and alarm output. Sound and talk belong to one
// device at a time per pane; recording state lives in the device and the
// pane only asks it. The alarm output's web request runs on the device's
// request queue; its answer comes back here as a message or the device's
// alarm-output mark.
#include <filesystem>

#include "AlarmOutput.h"
#include "AppMessage.h"
#include "CIDevice.h"
#include "CVideoPane.h"
#include "ILiveViewHost.h"
#include "LangPack.h"
#include "UserRight.h"
#include "Util.h"

namespace vimra {

namespace {

constexpr int kBarTalkButton = 4;

}  // namespace

void CVideoPane::RecordToggle(CIDevice* device, bool fromMenu) {
  if (!device) return;
  if (fromMenu) {
    if (!device->IsRecording()) {
      SetPaneRecord(device, true, false);
    } else if (device->IsScheduleRecord()) {
      AppMessageBox(lang::GetLangString(226));
    } else {
      SetPaneRecord(device, false, false);
    }
    return;
  }
  if (device->GetRecScheduleID() != 0 && device->IsScheduleRecord()) {
    AppMessageBox(lang::GetLangString(226));
    return;
  }
  if (device->IsRecording()) {
    SetPaneRecord(device, false, false);
    if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->UpdatePlayerBar();
  } else {
    SetPaneRecord(device, true, false);
  }
}

void CVideoPane::SetPaneRecord(CIDevice* device, bool on, bool silent) {
  if (!device) return;
  if (!silent && !CheckUserRight(RightRecord, 1)) return;
  if ((device->IsRecording() != 0) == on) return;
  const char* name = device->GetName().c_str();
  if (!on) {
    if (device->StopRecord())
      WriteLog("StopRecord device:%s", name);
    else
      WriteLog("StopRecord failed! device:%s", name);
    device->SetBackgroundRecord(0);
    if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->UpdatePlayerBar();
    return;
  }
  if (host_->NoUsableRecordDrive()) {
    AppMessageBox(lang::GetLangString(243));
    return;
  }
  const std::string path = host_->NewRecordFileName(device);
  // An empty path (no record root to write into) fails like the library.
  if (!path.empty() && device->StartRecord(path, host_->RecordFileMinutes() * 60)) {
    device->SetBackgroundRecord(1);
    if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->UpdatePlayerBar();
    WriteLog("StartRecord device:%s", name);
  } else {
    WriteLog("StartRecord failed! device:%s", name);
  }
}

void CVideoPane::SnapshotDevice(CIDevice* device) {
  if (!device) return;
  if (!CheckUserRight(RightSnapshot, 1)) return;
  const std::string path = host_->NewSnapshotFileName(device);
  if (path.empty() || !device->Snapshot(path)) {
    AppMessageBox("Snapshot Failed");
    return;
  }
  // The file lies in the day's folder under the snapshot folder: opened in
  // the file browser when the pane has not opened it last.
  const std::string folder = std::filesystem::path(path).parent_path().string() + "/";
  if (folder == lastSnapshotFolder_) return;
  lastSnapshotFolder_ = folder;
  host_->OpenFolder(folder);
}

int CVideoPane::PaneSoundOn(CIDevice* device) {
  if (!CheckUserRight(RightAudioTalk, 1)) return 0;
  if (!device) return 0;
  if (device == soundDevice_) return 1;
  if (soundDevice_) PaneSoundOff(soundDevice_);
  if (!device->OpenAudio(1)) return 0;
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->SetSoundButton(true);
  soundDevice_ = device;
  return 1;
}

int CVideoPane::PaneSoundOff(CIDevice* device) {
  if (!CheckUserRight(RightAudioTalk, 1)) return 0;
  if (!device || device != soundDevice_) return 0;
  if (!device->OpenAudio(0)) return 0;
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->SetSoundButton(false);
  soundDevice_ = nullptr;
  return 1;
}

int CVideoPane::PaneTalkOn(CIDevice* device) {
  if (!CheckUserRight(RightAudioTalk, 1)) return 0;
  if (!device) return 0;
  if (talkDevice_) PaneTalkOff(talkDevice_);
  if (!device->OpenTalk(1)) return 0;
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->Bar()->Button(kBarTalkButton).SetState(true);
  talkDevice_ = device;
  return 1;
}

int CVideoPane::PaneTalkOff(CIDevice* device) {
  if (!device || device != talkDevice_) return 0;
  if (!device->OpenTalk(0)) return 0;
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->Bar()->Button(kBarTalkButton).SetState(false);
  talkDevice_ = nullptr;
  return 1;
}

void CVideoPane::AlarmOutputRequest(bool on) {
  CIDevice* d = selected_ ? selected_->Device() : nullptr;
  if (!d) return;
  AlarmOutputTarget target;
  target.host = d->GetHost();
  target.rtspPort = d->GetRtspPort();
  target.channel = d->GetChannelNum();
  target.user = d->GetUser();
  target.password = d->GetPassword();
  const uint32_t id = d->GetID();
  ILiveViewHost* const host = host_;
  // The answer may come after the pane is gone: it finds the device again
  // by its ID through the frame, which outlives its request queue.
  host_->RunDeviceRequest(
      id, [target, on] { return static_cast<int32_t>(SendAlarmOutput(target, on)); },
      [host, id, on](int32_t result) {
        const auto outcome = static_cast<AlarmOutputOutcome>(result);
        if (outcome == AlarmOutputOutcome::kDone) {
          if (CIDevice* device = host->GetDevice(id)) on ? device->StartAlarmOut() : device->StopAlarmOut();
        } else if (const char* message = AlarmOutputMessage(outcome)) {
          AppMessageBox(message);
        }
      });
}

}  // namespace vimra
