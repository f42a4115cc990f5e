// Screens and monitors, the saved display, the frame's side of the tab
// window and the pop-out window, and what the grids ask of the frame.
// Patrol, the groups and the PTZ panel come with their parts; the hooks
// they fill are marked below.
#include <QWindowStateChangeEvent>

#include "CGuiTabWnd.h"
#include "CMainFrame.h"
#include "CPopWndPane.h"
#include "CVideoPane.h"
#include "LangPack.h"
#include "LiveViewMessages.h"
#include "VideoWidget.h"

namespace vimra {

namespace {

QString Lang(uint32_t id) { return QString::fromStdString(lang::GetLangString(id)); }

}  // namespace

void CMainFrame::SetUpScreens() {
  screens_.buildRecordFileName = [this](CIDevice* device, bool alarm) { return BuildRecordFileName(device, alarm); };
  MonitorEntries entries{};
  int chosen = 0;
  // Cancelled: the frame runs without screens.
  if (RunMonitorDialog(this, &entries, &chosen)) screens_.CreateScreens(entries, chosen);
}

void CMainFrame::WireLiveView() {
  // Both messages of the tab window are sent: handled when the call returns.
  const MessageSender send = [this](uint32_t msg, uintptr_t w, intptr_t l) { OnLiveViewMessage(msg, w, l); };
  view_->TabWnd()->SetFrameSender(send);
  view_->TabWnd()->SetMainWindowSender(send);
  const WindowHandle self = handle_;
  popWnd_->SetFrameSenders(send, [self](uint32_t msg, uintptr_t w, intptr_t l) { PostWindowMessage(self, msg, w, l); });
  for (uint32_t msg : {WM_TAB_POPOUT, WM_POPPANE_CLOSED, WM_SCREEN_TAB_CHANGED})
    binding_->OnMessage(msg, [this, msg](uintptr_t w, intptr_t l) { OnLiveViewMessage(msg, w, l); });
}

void CMainFrame::OnLiveViewMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The windows travel as addresses, compared with the frame's own windows
  // and never followed otherwise.
  auto* window = reinterpret_cast<QWidget*>(wParam);
  switch (msg) {
    case WM_TAB_POPOUT: OnTabPopOut(window); break;
    case WM_POPPANE_CLOSED: OnPopPaneClosed(window); break;
    case WM_SCREEN_TAB_CHANGED: OnScreenTabChanged(static_cast<int>(wParam), static_cast<int>(lParam)); break;
    default: break;
  }
}

void CMainFrame::OnTabPopOut(QWidget* window) {
  uint32_t title = 0;
  if (window && window == screens_.panes[0])
    title = 153;
  else if (window && window == emapView_)
    title = 130;
  else if (window && window == deviceState_)
    title = 293;
  if (!title) return;
  popWnd_->PutWindow(window);
  popWnd_->setWindowTitle(Lang(title));
  popWnd_->show();
  popWnd_->shown = true;
}

void CMainFrame::OnPopPaneClosed(QWidget* window) {
  if (!window || !view_) return;
  if (window == screens_.panes[0]) {
    const QString caption = screens_.count == 1 ? Lang(153) : QString("%1-%2").arg(Lang(153)).arg(1);
    view_->AddPaneTab(window, caption, -1, 0);
  } else if (window == emapView_) {
    view_->AddPaneTab(window, Lang(130), -1, 1);
  } else if (window == deviceState_) {
    view_->AddPaneTab(window, Lang(293), -1, 1);
  } else {
    return;
  }
  view_->SelectPaneTab(window);
}

void CMainFrame::OnScreenTabChanged(int left, int chosen) {
  if (!view_) return;
  if (left >= 1 && left < screens_.count) screens_.ReturnPaneToHost(left);
  if (chosen >= 1 && chosen < screens_.count && screens_.panes[chosen]) {
    CVideoPaneContainer* page = tabPages_[chosen - 1];
    CVideoPane* pane = screens_.panes[chosen];
    pane->setParent(page);
    pane->setGeometry(page->rect());
    pane->show();
  }
}

void CMainFrame::StopAllViews() {
  if (!view_) return;
  for (const auto& [id, device] : devices_.Devices())
    if (device && device->IsViewOpen()) screens_.StopDeviceView(device.get());
}

void CMainFrame::SaveDisplay() {
  Step("SaveDisplay");
  screens_.SaveDisplay(&devices_.Devices());
}

void CMainFrame::RestoreDisplay() {
  Step("RestoreDisplay");
  screens_.RestoreDisplay(&devices_.Devices());
}

void CMainFrame::OnPatrolPlay() {
  Step("OnPatrolPlay");
  playMode_ = PatrolPlay;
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
}

void CMainFrame::SetDeviceRecord(CIDevice* device, int on, int silent) {
  screens_.SetDeviceRecord(device, on != 0, silent != 0);
}

// ---- waiting for patrol, the groups and the PTZ panel

void CMainFrame::StartPatrol(CVideoPane*) {}
void CMainFrame::PatrolCommand(CVideoPane*, int) {}
uint32_t CMainFrame::PatrolDwellMs(int, int) { return 0; }
void CMainFrame::SetGroupItemImage(int, int, int) {}
int CMainFrame::CurrentGroupMemberCount(CVideoPane*) { return 0; }
void CMainFrame::SaveGroupOrder(CVideoPane*) {}
void CMainFrame::RefreshImageSliders(CIDevice*) {}

}  // namespace vimra
