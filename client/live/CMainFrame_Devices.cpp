// What the device code asks of the main frame. The video panes, the pop-up
// players and the map come with their own parts of the client; until then
// the calls that concern them have nothing to update. The device tree, the
// device list and the groups answer in CMainFrame_Tree/_List/_Groups.cpp.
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

void CMainFrame::ShowMessage(const std::string& text) { AppMessageBox(text); }
void CMainFrame::SetPopupTitle(uint32_t, const std::string&) {}
void CMainFrame::ClosePopupsOfDevice(uint32_t) {}
void CMainFrame::DeleteMapIconsOfDevice(uint32_t) {}

void CMainFrame::AddOperationLog(const OperationLogEntry& entry) {
  AddOperationLogRow(entry);
  WriteOperationLog(entry);
}

}  // namespace vimra
