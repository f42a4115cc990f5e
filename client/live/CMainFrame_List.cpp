// The device state window in the frame: its creation and the device code's
// row changes. The status messages reach the list through the frame's
// dispatch (FrameMessages.h).
#include "CDeviceList.h"
#include "CMainFrame.h"

namespace vimra {

QWidget* CMainFrame::CreateDeviceState() {
  CDeviceList::Hooks hooks;
  hooks.lookup = [this](uint32_t id) { return devices_.GetDevice(id); };
  hooks.send = [this](uint32_t msg, uintptr_t w, intptr_t l) { WindowProc(msg, w, l); };
  hooks.post = [this](uint32_t msg, uintptr_t w, intptr_t l) { PostWindowMessage(handle_, msg, w, l); };
  hooks.stopAllRecording = [this] { devices_.StopAllRecording(); };
  deviceStateWnd_ = new CDeviceState(std::move(hooks), this);
  return deviceStateWnd_;
}

void CMainFrame::ListAddDevice(CIDevice* device) {
  if (deviceStateWnd_) deviceStateWnd_->List()->AddDevice(device);
}

void CMainFrame::ListUpdateDevice(CIDevice* device, int kind, int value) {
  if (deviceStateWnd_) deviceStateWnd_->List()->UpdateDevice(device, kind, value);
}

void CMainFrame::ListRemoveDevice(CIDevice* device) {
  if (deviceStateWnd_) deviceStateWnd_->List()->RemoveDevice(device);
}

}  // namespace vimra
