// Calls of the frame into parts of the client that are not built yet: the
// screens and their panes, the pop-out window, patrol, the device list and
// the group tree, the alarm pipeline and three dialogs. Each does nothing
// here; its part defines it in its own file when it lands, and the line
// here goes.
#include "CMainFrame.h"

namespace vimra {

// Screens: StopLiveView of every screen's pane.
void CMainFrame::StopDeviceView(CIDevice*) {}
// Screens: the first player showing the device (FindDevicePlayer) redraws
// its state text (RefreshPlayerState).
void CMainFrame::RefreshPlayerState(CIDevice*) {}
// Screens: the record button of the player that shows the device, else
// SetPaneRecord on screen 0.
void CMainFrame::DeviceRecordCommand(CIDevice*, int) {}
// Live-view grid: the screen's pane shows the device in its selected player.
void CMainFrame::StartLiveView(int, CIDevice*) {}
// Live-view grid: the pane selects the player showing the device.
void CMainFrame::SelectPlayerOfDevice(int, CIDevice*) {}
// Patrol: StartPatrol on every pane; StopPatrolAll kills the patrol timers
// and clears the group tree's playing marks.
void CMainFrame::StartPatrolAll() {}
void CMainFrame::StopPatrolAll() {}
// Patrol: one step of the screen's pane to the slot.
void CMainFrame::PatrolStep(int, int, int) {}
// Monitors: CMonitorConfig; without it the set-up ends as on Cancel.
bool CMainFrame::RunMonitorDialog(int*) { return false; }
// Screens: the panes and monitor hosts of screens 1 and up go, their
// devices detached first.
void CMainFrame::DestroyExtraScreens() {}
// Screens: every pane translated as dialog 160.
void CMainFrame::TranslateScreens() {}
// Screens: the pane goes back to its monitor host.
void CMainFrame::ReturnPaneToHost(int) {}
// Live-view grid: SetLayout, ShowPlayerBars and the bars-shown flag of a
// screen's pane.
void CMainFrame::SetLayout(int, int) {}
void CMainFrame::ShowPlayerBars(int, bool) {}
bool CMainFrame::PlayerBarsShown(int) { return true; }
// Pop-out window: PutWindow takes the window (one held before goes back
// first); PopOutHeldWindow is the window it holds.
void CMainFrame::PutWindow(QWidget*) {}
QWidget* CMainFrame::PopOutHeldWindow() { return nullptr; }
// Alarm pipeline: the alarm queue, pop-up players, map alarms and alarm
// recording.
void CMainFrame::PostAlarmEvent(CIDevice*, int, int) {}
void CMainFrame::OnAlarmPopup(uint32_t) {}
void CMainFrame::OnAlarmEmap(uint32_t) {}
void CMainFrame::OnAlarmRecord(uint32_t, int) {}
// Device configuration: CDevConfigPane with the device map and the device.
void CMainFrame::RunDeviceConfigPane(CIDevice*) {}

}  // namespace vimra
