// The device configuration pane in the frame: what it works on, run
// modally once OnDeviceConfig granted the configuration right.
#include "CDevConfigPane.h"
#include "CDeviceList.h"
#include "CDragTreeCtrl.h"
#include "CMainFrame.h"

namespace vimra {

DevConfigContext CMainFrame::DeviceConfigContext() {
  DevConfigContext context;
  context.store = &devices_;
  context.schedules = &schedules_;
  context.clearDeviceViews = [this] {
    if (dragTree_) dragTree_->ClearDevices();
    if (deviceStateWnd_) deviceStateWnd_->List()->DeleteAllItems();
  };
  return context;
}

void CMainFrame::RunDeviceConfigPane(CIDevice* device) {
  CDevConfigPane pane(DeviceConfigContext(), device ? device->GetID() : 0, this);
  pane.exec();
}

}  // namespace vimra
