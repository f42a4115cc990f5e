// The editors of record schedules and alarm linkages, run modally on the
// frame's schedule list and trigger map (client/editors). Their commands
// (CMainFrame_Panes.cpp) write the tables afterwards.
#include "CAlarmLinkage.h"
#include "CMainFrame.h"
#include "CScheduleConfig.h"
#include "COV_SentinelApp.h"
#include "FrameMessages.h"

namespace vimra {

void CMainFrame::RunScheduleDialog() {
  CScheduleConfig dialog(
      schedules_, theApp.ScheduleLock,
      [this](int32_t id) { WindowProc(WM_SCHEDULE_DELETED, static_cast<uint32_t>(id), 0); }, this);
  dialog.exec();
}

void CMainFrame::RunAlarmLinkageDialog() {
  CAlarmLinkage dialog(
      schedules_.Triggers(), theApp.TriggerLock, theApp.m_nLinkageSeq,
      [this](int32_t id) { WindowProc(WM_TRIGGER_DELETED, static_cast<uint32_t>(id), 0); }, nullptr, this);
  dialog.exec();
}

}  // namespace vimra
