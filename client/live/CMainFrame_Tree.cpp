// The device tree in the frame: its creation and filling, and what the
// device code asks of it (insert, rename, remove, view state).
#include "CDeviceList.h"
#include "CDragTreeCtrl.h"
#include "CGroupTree.h"
#include "CMainFrame.h"

namespace vimra {

QWidget* CMainFrame::CreateDeviceTree() {
  DeviceWindowHooks hooks;
  hooks.lookup = [this](uint32_t id) { return devices_.GetDevice(id); };
  // Sent messages are handled before the call returns, as the tree expects.
  hooks.send = [this](uint32_t msg, uintptr_t w, intptr_t l) { WindowProc(msg, w, l); };
  hooks.post = [this](uint32_t msg, uintptr_t w, intptr_t l) { PostWindowMessage(handle_, msg, w, l); };
  dragTree_ = new CDragTreeCtrl(std::move(hooks), this);
  return dragTree_;
}

// After the stores were loaded: the tree, the group tree and the list.
void CMainFrame::FillDeviceWindows() {
  if (dragTree_) dragTree_->FillDevices(devices_.Devices());
  FillGroupTree();
  if (deviceStateWnd_) deviceStateWnd_->FillDeviceList(devices_.Devices());
}

void CMainFrame::SendDeviceViewState(CIDevice* device, int) {
  if (dragTree_) dragTree_->UpdateDeviceIcon(device);
}

void CMainFrame::TreeAddDevice(CIDevice* device) {
  if (dragTree_) dragTree_->AddDevice(device);
}

void CMainFrame::TreeRenameDevice(CIDevice* device) {
  if (dragTree_) dragTree_->RenameDevice(device);
}

void CMainFrame::TreeRemoveDevice(CIDevice* device) {
  if (dragTree_) dragTree_->RemoveDevice(device);
}

}  // namespace vimra
