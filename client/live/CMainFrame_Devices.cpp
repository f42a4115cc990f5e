// What the device code asks of the main frame. The map comes with its own
// part of the client; until then the call that concerns it has nothing to
// update. The device tree, the device list and the groups answer in
// CMainFrame_Tree/_List/_Groups.cpp, the pop-up players in
// CMainFrame_Alarms.cpp, the video panes with the screens.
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
void CMainFrame::DeleteMapIconsOfDevice(uint32_t) {}

void CMainFrame::AddOperationLog(const OperationLogEntry& entry) {
  AddOperationLogRow(entry);
  WriteOperationLog(entry);
}

}  // namespace vimra
