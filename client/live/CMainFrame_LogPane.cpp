// The operation log pane and the purge of old log and alarm rows come with
// the operation log part of the client; the pane's columns are set at the
// frame's creation (CMainFrame_Panes.cpp).
#include "CMainFrame.h"

namespace vimra {

void CMainFrame::AddOperationLogRow(const OperationLogEntry&) {}

void CMainFrame::PurgeOldLogs() { Step("PurgeOldLogs"); }

}  // namespace vimra
