// Calls of the frame into parts of the client that are not built yet:
// patrol. It does nothing here; its part defines it in its own file when
// it lands, and the line here goes.
#include "CMainFrame.h"

namespace vimra {

// Patrol: one step of the screen's pane to the slot.
void CMainFrame::PatrolStep(int, int, int) {}

}  // namespace vimra
