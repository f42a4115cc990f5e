// Calls of the frame into parts of the client that are not built yet:
// patrol and two dialogs. Each does nothing here; its part defines it in
// its own file when it lands, and the line here goes.
#include "CMainFrame.h"

namespace vimra {

// Patrol: one step of the screen's pane to the slot.
void CMainFrame::PatrolStep(int, int, int) {}
// Editors: the schedule dialog on the schedule list, the alarm linkage
// dialog on the trigger map.
void CMainFrame::RunScheduleDialog() {}
void CMainFrame::RunAlarmLinkageDialog() {}

}  // namespace vimra
