// The main frame as the device code sees it: the calls that the devices
// and their stores make into the live view (panes, pop-ups, maps,
// recording), the device tree and list, the groups, the operation log and
// message boxes. The client's main window implements it; tests stand in.
//
// Every call comes on the user-interface thread. Library threads never call
// here: their notifications reach the main window as posted
// WM_DEVICE_STATUS messages (CIDevice.h).
#pragma once

#include <cstdint>
#include <string>

#include "OperationLogEntry.h"

namespace vimra {

class CIDevice;

// FindGroupMember's answer when no group holds the device.
inline constexpr uint32_t kNoGroupMember = 0xFFFF;

class IMainFrame {
 public:
  virtual ~IMainFrame() = default;

  // WM_DEVICE_VIEWSTATE, sent: handled (the device's tree icon refreshed)
  // before the call returns, so the device may go away right after.
  virtual void SendDeviceViewState(CIDevice* device, int state) = 0;
  // An OK box with the exclamation icon and the application name.
  virtual void ShowMessage(const std::string& text) = 0;

  // ---- live view, pop-ups, maps and recording
  virtual int ScreenCount() = 0;
  // Stops the device's live view in that screen's pane (the stop-video
  // right is checked there).
  virtual void StopLiveView(int screen, CIDevice* device) = 0;
  // Every player showing the device takes its current name as caption.
  virtual void UpdateDeviceCaption(CIDevice* device) = 0;
  // Restarts the device's live view (live) and recording (record) where
  // they run; both 0 changes nothing.
  virtual void ReconnectDevice(CIDevice* device, int live, int record) = 0;
  // Starts (1) or stops (0) the device's recording on every screen; silent
  // skips the record right check.
  virtual void SetDeviceRecord(CIDevice* device, int on, int silent) = 0;
  virtual void SetPopupTitle(uint32_t deviceId, const std::string& name) = 0;
  virtual void ClosePopupsOfDevice(uint32_t deviceId) = 0;
  virtual void DeleteMapIconsOfDevice(uint32_t deviceId) = 0;

  // ---- device tree and device list
  virtual void TreeAddDevice(CIDevice* device) = 0;
  virtual void TreeRenameDevice(CIDevice* device) = 0;
  virtual void TreeRemoveDevice(CIDevice* device) = 0;
  virtual void ListAddDevice(CIDevice* device) = 0;
  // Rewrites the device's row; kind -1 rewrites all of it.
  virtual void ListUpdateDevice(CIDevice* device, int kind, int value) = 0;
  // Also removes a video server's channel rows.
  virtual void ListRemoveDevice(CIDevice* device) = 0;

  // ---- groups
  // (group index << 8) | member index of the first group holding the
  // device, else kNoGroupMember.
  virtual uint32_t FindGroupMember(uint32_t deviceId) = 0;
  virtual void RenameGroupMember(uint32_t groupMember, CIDevice* device) = 0;
  // Removes the device from the first group holding it; 1 when one did.
  virtual int RemoveDeviceFromGroups(uint32_t deviceId) = 0;

  // ---- operation log: the log pane's row and the LOG table's
  virtual void AddOperationLog(const OperationLogEntry& entry) = 0;
};

}  // namespace vimra
