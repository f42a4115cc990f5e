// The operation log pane (CLogListCtrl, client/users) and the purge of old
// log and alarm rows by the local settings' retention.
#include "CLogListCtrl.h"
#include "CMainFrame.h"
#include "OperationLog.h"

namespace vimra {

void CMainFrame::AddOperationLogRow(const OperationLogEntry& entry) { logList_->AddOperationLogRow(entry); }

void CMainFrame::PurgeOldLogs() {
  Step("PurgeOldLogs");
  vimra::PurgeOldLogs(config_.OpLogReserved, config_.AlarmLogReserved);
}

}  // namespace vimra
