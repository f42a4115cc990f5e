// What the device code asks of the main frame. The device tree, the device
// list, the groups, the video panes, the pop-up players and the map come
// with their own parts of the client; until then the calls that concern
// them have nothing to update.
#include "AppMessage.h"
#include "CMainFrame.h"
#include "OperationLog.h"

namespace vimra {

void CMainFrame::DisconnectAllDevices() {
  for (const auto& [id, device] : devices_.Devices()) {
    if (!device) continue;
    device->Disconnect(0);
    device->Disconnect(1);
  }
}

void CMainFrame::SendDeviceViewState(CIDevice*, int) {}
void CMainFrame::ShowMessage(const std::string& text) { AppMessageBox(text); }
void CMainFrame::SetPopupTitle(uint32_t, const std::string&) {}
void CMainFrame::ClosePopupsOfDevice(uint32_t) {}
void CMainFrame::DeleteMapIconsOfDevice(uint32_t) {}
void CMainFrame::TreeAddDevice(CIDevice*) {}
void CMainFrame::TreeRenameDevice(CIDevice*) {}
void CMainFrame::TreeRemoveDevice(CIDevice*) {}
void CMainFrame::ListAddDevice(CIDevice*) {}
void CMainFrame::ListUpdateDevice(CIDevice*, int, int) {}
void CMainFrame::ListRemoveDevice(CIDevice*) {}
uint32_t CMainFrame::FindGroupMember(uint32_t) { return kNoGroupMember; }
void CMainFrame::RenameGroupMember(uint32_t, CIDevice*) {}
int CMainFrame::RemoveDeviceFromGroups(uint32_t) { return 0; }

void CMainFrame::AddOperationLog(const OperationLogEntry& entry) {
  AddOperationLogRow(entry);
  WriteOperationLog(entry);
}

}  // namespace vimra
