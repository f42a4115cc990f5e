// Calls of the frame into parts of the client that are not built yet:
// patrol and three dialogs. Each does nothing here; its part defines it in
// its own file when it lands, and the line here goes.
#include "CMainFrame.h"

namespace vimra {

// Patrol: one step of the screen's pane to the slot.
void CMainFrame::PatrolStep(int, int, int) {}
// Device configuration: CDevConfigPane with the device map and the device.
void CMainFrame::RunDeviceConfigPane(CIDevice*) {}
// Editors: the schedule dialog on the schedule list, the alarm linkage
// dialog on the trigger map.
void CMainFrame::RunScheduleDialog() {}
void CMainFrame::RunAlarmLinkageDialog() {}

}  // namespace vimra
