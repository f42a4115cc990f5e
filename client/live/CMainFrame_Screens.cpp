// Screens and monitors, the saved display, the frame's calls into the
// screens and their panes, and what the grids ask of the frame. Patrol's
// steps are in CMainFrame_Patrol.cpp, the PTZ panel's in CMainFrame_Ptz.cpp.
#include <QWindowStateChangeEvent>

#include "AppMessage.h"
#include "CGroupTree.h"
#include "CGuiTabWnd.h"
#include "CMainFrame.h"
#include "CPopWndPane.h"
#include "CVideoPane.h"
#include "GroupStore.h"
#include "LangPack.h"
#include "LiveViewMessages.h"
#include "Vidlink.h"

namespace vimra {

namespace {

// Talk that the stream library ended, with the device's name: no sound
// device here, or the device did not take the talk connection.
constexpr uint32_t kTextTalkNoSound = 1740;
constexpr uint32_t kTextTalkRefused = 1741;
constexpr int kPausePatrol = 32891;
constexpr int kPreviousGroup = 32899;
constexpr int kNextGroup = 32898;

}  // namespace

void CMainFrame::SetUpScreens() {
  screens_.buildRecordFileName = [this](CIDevice* device, bool alarm) { return BuildRecordFileName(device, alarm); };
  int count = 0;
  // Cancelled: the frame runs without screens.
  if (RunMonitorDialog(&count)) CreateScreens(count);
}

void CMainFrame::WireLiveView() {
  // The tab window's messages are sent: handled when the call returns. The
  // pop-out window posts when it is closed and sends when full screen ends.
  const MessageSender send = [this](uint32_t msg, uintptr_t w, intptr_t l) { WindowProc(msg, w, l); };
  view_->TabWnd()->SetFrameSender(send);
  view_->TabWnd()->SetMainWindowSender(send);
  const WindowHandle self = handle_;
  popWnd_->SetFrameSenders(send, [self](uint32_t msg, uintptr_t w, intptr_t l) { PostWindowMessage(self, msg, w, l); });
}

bool CMainFrame::RunMonitorDialog(int* count) {
  monitorEntries_ = {};
  return vimra::RunMonitorDialog(this, &monitorEntries_, count);
}

void CMainFrame::CreateScreens(int count) { screens_.CreateScreens(monitorEntries_, count); }

void CMainFrame::DestroyExtraScreens() {
  // The devices shown on the screens that go stop drawing into them first.
  for (int i = 1; i < screens_.count; ++i) {
    CVideoPane* pane = screens_.panes[i];
    for (int p = 0; pane && p < CVideoPane::kPlayers; ++p) {
      if (CIDevice* d = pane->Player(p)->Device()) {
        d->SetViewWnd(0);
        d->SetRecordWnd(0);
      }
    }
  }
  screens_.DestroyExtraScreens();
}

void CMainFrame::TranslateScreens() { screens_.TranslateScreens(); }

void CMainFrame::ReturnPaneToHost(int screen) { screens_.ReturnPaneToHost(screen); }

void CMainFrame::StopDeviceView(CIDevice* device) { screens_.StopDeviceView(device); }

void CMainFrame::RefreshPlayerState(CIDevice* device) {
  if (CVideoPlayer* p = screens_.FindDevicePlayer(device)) p->RefreshPlayerState(device);
}

void CMainFrame::EndDeviceTalk(CIDevice* device, int reason) {
  screens_.EndDeviceTalk(device);
  const uint32_t text = reason == OVNET_TALK_NO_SOUND_DEVICE ? kTextTalkNoSound : kTextTalkRefused;
  AppMessageBox(lang::LangFormat(text, "%s", device->GetName().c_str()));
}

void CMainFrame::DeviceRecordCommand(CIDevice* device, int command) { screens_.DeviceRecordCommand(device, command); }

void CMainFrame::StartLiveView(int screen, CIDevice* device) {
  if (screen < 0 || screen >= screens_.count || !screens_.panes[screen] || !device) return;
  CVideoPane* pane = screens_.panes[screen];
  pane->StartLiveView(device, pane->SelectedPlayer());
}

void CMainFrame::SelectPlayerOfDevice(int screen, CIDevice* device) {
  if (screen >= 0 && screen < screens_.count && screens_.panes[screen])
    screens_.panes[screen]->SelectPlayerOfDevice(device);
}

void CMainFrame::StartPatrolAll() { screens_.StartPatrolAll(); }

void CMainFrame::StopPatrolAll() { screens_.StopPatrolAll(); }

void CMainFrame::SetLayout(int screen, int paneCount) {
  if (screen >= 0 && screen < screens_.count && screens_.panes[screen]) screens_.panes[screen]->SetLayout(paneCount);
}

void CMainFrame::ShowPlayerBars(int screen, bool shown) {
  if (screen >= 0 && screen < screens_.count && screens_.panes[screen]) screens_.panes[screen]->ShowPlayerBars(shown);
}

bool CMainFrame::PlayerBarsShown(int screen) {
  return screen >= 0 && screen < screens_.count && screens_.panes[screen] ? screens_.panes[screen]->BarsShown() : true;
}

void CMainFrame::PutWindow(QWidget* window) {
  popWnd_->PutWindow(window);
  popWnd_->shown = true;
}

QWidget* CMainFrame::PopOutHeldWindow() { return popWnd_->HostedWindow(); }

void CMainFrame::SaveDisplay() {
  Step("SaveDisplay");
  screens_.SaveDisplay(&devices_.Devices());
}

void CMainFrame::RestoreDisplay() {
  Step("RestoreDisplay");
  screens_.RestoreDisplay(&devices_.Devices());
}

void CMainFrame::OnQueryOpen() {
  // The popped-out window comes back with the main window; the pop-up
  // players come with their part.
  if (popWnd_ && popWnd_->shown) popWnd_->show();
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) OnQueryOpen();
  }
  QMainWindow::changeEvent(event);
}

// ---- IMainFrame: the device code's calls into the screens

void CMainFrame::StopLiveView(int screen, CIDevice* device) {
  if (screen < 0 || screen >= screens_.count || !screens_.panes[screen]) return;
  screens_.panes[screen]->StopLiveView(device);
  // The device is being deleted: a view the user may not stop still lets
  // go of it, as no player may keep a device that is gone.
  screens_.panes[screen]->ForgetDevice(device);
}

void CMainFrame::UpdateDeviceCaption(CIDevice* device) { screens_.UpdateDeviceCaption(device); }

void CMainFrame::ReconnectDevice(CIDevice* device, int live, int record) {
  screens_.ReconnectDevice(device, live != 0, record != 0);
  // Both: the way to the device or its account changed (see ScreenSet).
  if (device && live && record && popupSet_) popupSet_->RenewDevice(device->GetID());
}

void CMainFrame::SetDeviceRecord(CIDevice* device, int on, int silent) {
  screens_.SetDeviceRecord(device, on != 0, silent != 0);
}

// ---- ILiveViewHost: groups and patrol

uint32_t CMainFrame::PatrolDwellMs(int screen, int slot) {
  if (!groups_ || screen < 0 || screen > 15 || slot < 0 || slot > 9) return 0;
  return static_cast<uint32_t>(std::max(0, groups_->Group(screen * 10 + slot).PatrolDelay)) * 1000;
}

void CMainFrame::SetGroupItemImage(int screen, int slot, int image) {
  if (!groupTreeCtrl_) return;
  if (QTreeWidgetItem* item = groupTreeCtrl_->GetMemberItem(screen, slot)) groupTreeCtrl_->SetItemImage(item, image);
}

int CMainFrame::CurrentGroupMemberCount(CVideoPane* pane) {
  const int slot = pane ? pane->patrolSlot : -1;
  if (!groups_ || slot < 0 || slot > 9 || pane->Screen() > 15) return 0;
  return static_cast<int>(groups_->Group(pane->Screen() * 10 + slot).members.size());
}

void CMainFrame::PatrolCommand(CVideoPane* pane, int command) {
  // The previous and next group act on screen 0, whichever pane asked.
  if (command == kPreviousGroup || command == kNextGroup)
    PatrolStep(0, command == kNextGroup ? 1 : 0, -1);
  else if (command == static_cast<int>(CVideoPane::TIMER_PATROL) && pane)
    PatrolStep(pane->Screen(), 1, -1);
  else if (command == kPausePatrol)
    TogglePatrolPause();
}

}  // namespace vimra
