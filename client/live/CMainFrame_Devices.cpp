// What the device code asks of the main frame. The map's part
// (DeleteMapIconsOfDevice) is in CMainFrame_Emap.cpp. The device tree, the device list and the groups answer in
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

void CMainFrame::AddOperationLog(const OperationLogEntry& entry) {
  AddOperationLogRow(entry);
  WriteOperationLog(entry);
}

}  // namespace vimra
