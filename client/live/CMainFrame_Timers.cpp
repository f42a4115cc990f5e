// The frame's four timers: housekeeping every 30 minutes, record disk
// supervision every 4 s, scheduled recording every 3 s, and the heartbeat
// to the supervising program every 2 s. Timers run on the user-interface
// thread, so their actions never overlap each other or a command.
#include "CMainFrame.h"

namespace vimra {

namespace {

uint32_t PeriodOf(uint32_t id) {
  switch (id) {
    case CMainFrame::TIMER_HOUSEKEEPING: return 1800000;
    case CMainFrame::TIMER_DISK_CHECK: return 4000;
    case CMainFrame::TIMER_SCHEDULE_RECORD: return 3000;
    case CMainFrame::TIMER_WARDEN_HEARTBEAT: return 2000;
  }
  return 0;
}

}  // namespace

void CMainFrame::SetTimers(std::initializer_list<uint32_t> ids) {
  for (uint32_t id : ids) timers_->SetTimer(id, PeriodOf(id), [this, id] { OnTimer(id); });
}

void CMainFrame::OnTimer(uint32_t id) {
  switch (id) {
    case TIMER_HOUSEKEEPING:
      PurgeOldLogs();
      SaveDisplay();
      break;
    case TIMER_DISK_CHECK: CheckRecordDisks(); break;
    case TIMER_SCHEDULE_RECORD: CheckScheduledRecording(); break;
    case TIMER_WARDEN_HEARTBEAT:
      if (config_.StartWarden) PostWarden(1);
      break;
  }
}

void CMainFrame::OnDestroy() {
  // Patrol timers belong to the video panes, which stop them with patrol.
  for (uint32_t id : {TIMER_HOUSEKEEPING, TIMER_DISK_CHECK, TIMER_SCHEDULE_RECORD, TIMER_WARDEN_HEARTBEAT})
    timers_->KillTimer(id);
}

}  // namespace vimra
