#include "FrameMessages.h"

#include <cstdio>

#include "DeviceWindowRules.h"
#include "Profile.h"
#include "RecordRoots.h"
#include "UserRight.h"
#include "Util.h"

namespace vimra {

bool IsWindowStateChange(uint32_t msg, uintptr_t wParam) {
  return msg == WM_NCLBUTTONDBLCLK || (msg == WM_SYSCOMMAND && (wParam == SC_MINIMIZE || wParam == SC_RESTORE));
}

void HandleDeviceStatus(IFrameCalls& frame, CIDevice* device, uintptr_t wParam, intptr_t lParam) {
  const int evtClass = static_cast<int>((wParam >> 16) & 0xFFFF);
  const int value = static_cast<int>(wParam & 0xFFFF);
  const intptr_t slot = lParam;
  switch (evtClass) {
    case kStatusConnection:
      if (value == kConnectionGaveUp) {
        if (slot == device->GetPlayStreamMode()) frame.StopDeviceView(device);
        if (slot == device->GetRecStreamMode()) frame.SetDeviceRecord(device, 0, 0);
      }
      // Both tests run: the two streams may be one.
      if (slot == device->GetPlayStreamMode()) frame.RefreshPlayerState(device);
      if (slot == device->GetRecStreamMode()) frame.ListUpdateDevice(device, 6, value);
      break;
    case kStatusMotion: frame.PostAlarmEvent(device, 0, static_cast<int>(slot)); break;
    case kStatusAlarmInput: frame.PostAlarmEvent(device, 1, static_cast<int>(slot)); break;
    case kStatusRecord:
      if (value == kRecordPacketEnded) {
        // The file reached its time limit (or the stream changed): the next
        // file follows under a new name. This is the system's own roll-over,
        // not the user's command, so no record right is asked: a scheduled
        // recording of a user without it goes on.
        if (device->IsRecording()) frame.SetDeviceRecord(device, 0, 1);
        WriteLog("Record packet finish. device:%s", device->GetName().c_str());
        frame.SetDeviceRecord(device, 1, 1);
        // Its drive may have stopped answering since the last disk check;
        // the recording is not lost while another drive can take it.
        if (!device->IsRecording()) frame.KeepForNextRecordDrive(device);
      } else if (value == kRecordStopped) {
        // A record that the library ended by itself, a write that failed
        // among others, ends the device's recording as a stop does: the
        // player and the device list show it stopped, and the schedule may
        // start it again. This is the system's own stop: no record right is
        // asked. A file that reached its length goes on in the next one at
        // the notice that follows this one.
        if (device->IsRecordEnded()) frame.SetDeviceRecord(device, 0, 1);
        frame.ListUpdateDevice(device, 4, value);
      } else if (value == kRecordStarted) {
        frame.ListUpdateDevice(device, 1, value);
      }
      break;
    case kStatusTalk:
      // A notice of a talk that was turned off since is late, also when
      // another talk of the device runs now.
      if (device->IsCurrentTalkNotice(lParam)) frame.EndDeviceTalk(device, value);
      break;
  }
}

FrameMessageResult DispatchFrameMessage(IFrameCalls& frame, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg >= WM_DEVICE_STATUS_BASE) {
    // A number whose id is not in the map is no device status message.
    if (CIDevice* device = frame.GetDevice(msg - WM_DEVICE_STATUS_BASE))
      HandleDeviceStatus(frame, device, wParam, lParam);
    return FrameMessageResult::kDefault;
  }
  if (IsWindowStateChange(msg, wParam))
    return CheckUserRight(RightWindowState, 1) ? FrameMessageResult::kDefault : FrameMessageResult::kRefused;

  const auto id = static_cast<uint32_t>(wParam);
  switch (msg) {
    case WM_SCHEDULE_DELETED: frame.ClearScheduleRefs(static_cast<int32_t>(wParam)); break;
    case WM_TRIGGER_DELETED: frame.ClearTriggerRefs(static_cast<int32_t>(wParam)); break;
    case WM_ALARM_POPUP: frame.OnAlarmPopup(id); break;
    case WM_ALARM_EMAP: frame.OnAlarmEmap(id); break;
    case WM_ALARM_RECORD: frame.OnAlarmRecord(id, static_cast<int>(lParam)); break;
    case WM_PLAY_DEVICE: {
      if (frame.GetPlayMode() != kFreePlay) break;  // patrol owns the panes
      const int screen = frame.CurrentViewTab();
      if (screen < 0 || screen >= frame.ScreenCount()) break;
      if (CIDevice* device = frame.GetDevice(id)) frame.StartLiveView(screen, device);
      break;
    }
    case WM_DEVICE_CONFIG:
      // A device deleted since the post is not configured in its place.
      if (CIDevice* device = frame.GetDevice(id)) frame.OnDeviceConfig(device);
      break;
    case WM_DEVICE_VIEWSTATE:
      if (CIDevice* device = frame.GetDevice(id)) frame.SendDeviceViewState(device, static_cast<int>(lParam));
      break;
    case WM_DEVICE_SELECTED: {
      CIDevice* device = id ? frame.GetDevice(id) : nullptr;
      // A host that cannot stand in an address as a host (a stored or
      // imported text) would change which page opens: none then.
      const QString site = device ? DeviceWebPageUrl(device->GetHost(), device->GetHttpPort()) : QString();
      if (!site.isEmpty()) frame.ShowDevicePage(site.toStdString() + "/Pages/system.html");
      const int screen = frame.CurrentViewTab();
      if (screen >= 0 && screen < frame.ScreenCount()) frame.SelectPlayerOfDevice(screen, device);
      break;
    }
    case WM_RECORD_INFO: ApplyRecordInfo(wParam, lParam); break;
    case WM_DEVICE_RECORD:
      if (CIDevice* device = frame.GetDevice(static_cast<uint32_t>(lParam)))
        frame.DeviceRecordCommand(device, static_cast<int>(wParam));
      break;
  }
  return FrameMessageResult::kDefault;
}

RecordInfoDay DecodeRecordInfo(uintptr_t packed) {
  RecordInfoDay day;
  day.drive = static_cast<char>(packed & 0xFF);
  char section[32];
  std::snprintf(section, sizeof section, "%4d-%02d-%02d", static_cast<int>((packed >> 8) & 0xFF) + 1980,
                static_cast<int>((packed >> 16) & 0xF), static_cast<int>((packed >> 20) & 0x1F));
  day.section = section;
  return day;
}

void ApplyRecordInfo(uintptr_t packed, intptr_t flag) {
  const RecordInfoDay day = DecodeRecordInfo(packed);
  const std::string root = RecordRootOf(day.drive);
  if (root.empty()) return;
  // The record folders are named as the recorder makes them, whatever case
  // the message's writer used.
  const std::string file =
      ResolveFileNoCase(ResolveFileNoCase(ResolveFileNoCase(root + "/record") + "/Normal") + "/record_info.ini");
  if (flag == 1)
    WritePrivateProfileString(day.section.c_str(), nullptr, nullptr, file.c_str());
  else
    WritePrivateProfileString(day.section.c_str(), "delete dir", "1", file.c_str());
}

}  // namespace vimra
