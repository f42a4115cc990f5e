// The device configuration dialog in the frame: the right check, and what
// the dialog works on.
#include "CDevConfigPane.h"
#include "CDeviceList.h"
#include "CDragTreeCtrl.h"
#include "CMainFrame.h"
#include "UserRight.h"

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

void CMainFrame::OpenDeviceConfig(uint32_t deviceId) {
  if (!CheckUserRight(RightDeviceConfig, 1)) return;
  CDevConfigPane pane(DeviceConfigContext(), deviceId, this);
  pane.exec();
}

}  // namespace vimra
