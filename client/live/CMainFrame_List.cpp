// The device state window in the frame: its creation, the device code's
// row changes, and the recording column following the status messages.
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

void CMainFrame::ListDeviceStatus(CIDevice* device, uintptr_t wParam, intptr_t lParam) {
  if (!deviceStateWnd_ || !device) return;
  const int evtClass = static_cast<int>((wParam >> 16) & 0xFFFF);
  const int value = static_cast<int>(wParam & 0xFFFF);
  CDeviceList* list = deviceStateWnd_->List();
  // Connection states count only for the stream that records.
  if (evtClass == 1 && device->GetRecStreamMode() == lParam) {
    list->UpdateDevice(device, kListRecordStreamState, value);
  } else if (evtClass == 6 && value == 0) {
    list->UpdateDevice(device, kListRecordStarted, 0);
  } else if (evtClass == 6 && value == 1) {
    list->UpdateDevice(device, kListRecordStopped, 0);
  }
}

}  // namespace vimra
