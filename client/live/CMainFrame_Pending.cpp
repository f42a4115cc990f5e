// Calls of the frame into parts of the client that are not built yet:
// two dialogs. Each does nothing here; its part defines it in
// its own file when it lands, and the line here goes.
#include "CMainFrame.h"

namespace vimra {

// Editors: the schedule dialog on the schedule list, the alarm linkage
// dialog on the trigger map.
void CMainFrame::RunScheduleDialog() {}
void CMainFrame::RunAlarmLinkageDialog() {}

}  // namespace vimra
