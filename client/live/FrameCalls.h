// What the main frame's message dispatch and its play-mode and monitor
// commands ask of the parts of the client around them: the screens and
// their panes, the device windows, the alarm pipeline, the stores and the
// message boxes. The rules in FrameMessages.h and FrameCommands.h call
// only this; the main frame implements it, and tests stand in to see every
// call.
//
// Devices are looked up by id when a message is handled, so a device that
// went meanwhile is skipped. Every call comes on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace vimra {

class CIDevice;

class IFrameCalls {
 public:
  virtual ~IFrameCalls() = default;

  // ---- the frame's own state
  // The device of an id in the device map, or null.
  virtual CIDevice* GetDevice(uint32_t id) = 0;
  virtual int ScreenCount() = 0;
  // Index of the main view's current tab; -1 when there is no main view.
  virtual int CurrentViewTab() = 0;
  virtual int GetPlayMode() = 0;
  // Sets the play mode; entering patrol play also clears the paused flag.
  virtual void SetPlayMode(int mode) = 0;
  // 1 when a device of the map has an open view.
  virtual int AnyViewOpen() = 0;
  // Every open view is stopped through the screens (each stop asks for the
  // stop-video right).
  virtual void StopAllViews() = 0;
  // The question box: text, caption, OK and Cancel; 1 for OK.
  virtual int Confirm(const std::string& text, const std::string& caption) = 0;
  // The frame runs one of its commands as if the user chose it.
  virtual void SendCommand(int commandId) = 0;

  // ---- screens and their panes
  // The device's live view stops on every screen.
  virtual void StopDeviceView(CIDevice* device) = 0;
  // Recording of the device starts (on 1) or stops on every screen; silent
  // skips the record right check.
  virtual void SetDeviceRecord(CIDevice* device, int on, int silent) = 0;
  // The first player on any screen that shows the device (FindDevicePlayer)
  // shows its connection state afresh.
  virtual void RefreshPlayerState(CIDevice* device) = 0;
  // The stream library ended the device's talk, or cannot connect it (a
  // talk notification's value): the talk goes off on every screen and the
  // user is told why.
  virtual void EndDeviceTalk(CIDevice* device, int reason) = 0;
  // The device list's record command: 0 start, 1 or 2 stop.
  virtual void DeviceRecordCommand(CIDevice* device, int command) = 0;
  // The screen's pane shows the device in its selected player.
  virtual void StartLiveView(int screen, CIDevice* device) = 0;
  // The screen's pane selects the player that shows the device.
  virtual void SelectPlayerOfDevice(int screen, CIDevice* device) = 0;
  virtual void StartPatrolAll() = 0;
  virtual void StopPatrolAll() = 0;

  // ---- monitor set-up
  // The monitor dialog; true with the chosen number of screens on OK.
  virtual bool RunMonitorDialog(int* count) = 0;
  virtual bool HasMainView() = 0;
  virtual void ShowWaitCursor(bool on) = 0;
  // The tabs of screens 1 and up leave the main view's tab window; screen
  // 0's tab, when it has one, becomes current.
  virtual void RemoveScreenTabs() = 0;
  // Screens 1 and up go (their panes' devices detached first), then the
  // screen set is made again with the count.
  virtual void DestroyExtraScreens() = 0;
  virtual void CreateScreens(int count) = 0;
  // A further screen's tab page joins the tab window at the screen's
  // position with its caption. Screen 0's tab takes the caption; a screen 0
  // that had none (the start-up monitor dialog was cancelled) gets its tab
  // at position 0, made current; one held by the pop-out window gets its
  // tab when it comes back.
  virtual void AddScreenTab(int screen, const std::string& caption) = 0;

  // ---- device windows
  // The device list rewrites the device's row (kinds 1, 4 and 6).
  virtual void ListUpdateDevice(CIDevice* device, int kind, int value) = 0;
  // The device tree's icon of the device follows its view state.
  virtual void SendDeviceViewState(CIDevice* device, int state) = 0;
  // Opens the device configuration pane for the device (null: none chosen),
  // under the device configuration right.
  virtual void OnDeviceConfig(CIDevice* device) = 0;
  // When the web page pane is visible, it shows the address.
  virtual void ShowDevicePage(const std::string& url) = 0;
  virtual void ClearGroupTree() = 0;
  virtual void FillGroupTree() = 0;

  // ---- alarms
  // Alarm type 0 motion, 1 alarm input, with the stream slot.
  virtual void PostAlarmEvent(CIDevice* device, int alarmType, int slot) = 0;
  virtual void OnAlarmPopup(uint32_t deviceId) = 0;
  virtual void OnAlarmEmap(uint32_t deviceId) = 0;
  virtual void OnAlarmRecord(uint32_t deviceId, int seconds) = 0;

  // ---- recording
  // The device's file ended and its next one could not be made: the record
  // disk supervision carries the recording on when it moves to another
  // drive.
  virtual void KeepForNextRecordDrive(CIDevice* device) = 0;

  // ---- stores
  virtual void ClearScheduleRefs(int32_t scheduleId) = 0;
  virtual void ClearTriggerRefs(int32_t triggerId) = 0;
};

}  // namespace vimra
