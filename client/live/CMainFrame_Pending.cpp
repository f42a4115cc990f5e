// Calls of the frame into parts of the client that are not built yet:
// patrol, the alarm pipeline and three dialogs. Each does nothing here; its
// part defines it in its own file when it lands, and the line here goes.
#include "CMainFrame.h"

namespace vimra {

// Patrol: one step of the screen's pane to the slot.
void CMainFrame::PatrolStep(int, int, int) {}
// Alarm pipeline: the alarm queue, pop-up players, map alarms and alarm
// recording.
void CMainFrame::PostAlarmEvent(CIDevice*, int, int) {}
void CMainFrame::OnAlarmPopup(uint32_t) {}
void CMainFrame::OnAlarmEmap(uint32_t) {}
void CMainFrame::OnAlarmRecord(uint32_t, int) {}
// Device configuration: CDevConfigPane with the device map and the device.
void CMainFrame::RunDeviceConfigPane(CIDevice*) {}

}  // namespace vimra
