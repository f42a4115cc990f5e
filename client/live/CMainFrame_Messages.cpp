// The frame's window messages: WindowProc hands each to the dispatch rules
// (FrameMessages.h) and handles those that move its own windows (pop-out,
// return to a tab, screen tab changes) itself; the window-state right
// guards the user's minimise and restore. Also the frame's own part of
// IFrameCalls.
//
// The frame learns of the user's state change from the window system, once
// the window manager made it (a spontaneous event): a change the user may
// not make is undone at once. The frame's own changes are not guarded. The
// title bar's double click cannot be told apart from its buttons there:
// leaving the maximised state counts as restore, entering it is not
// guarded.
#include <QApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>

#include "AppMessage.h"
#include "CListenSearchSocket.h"
#include "CMainFrame.h"
#include "CPopWndPane.h"
#include "CVideoPane.h"
#include "FoundDeviceAdder.h"
#include "FrameCommands.h"
#include "FrameMessages.h"
#include "SmallWindows.h"

namespace vimra {

namespace {

// The system command of a state change the user made: minimise, restore
// (from the icon, or from maximised to normal), maximise; 0 for others.
uintptr_t SystemCommandOf(Qt::WindowStates before, Qt::WindowStates after) {
  if ((before ^ after) & Qt::WindowFullScreen) return 0;
  if (!(before & Qt::WindowMinimized) && (after & Qt::WindowMinimized)) return SC_MINIMIZE;
  if ((before & Qt::WindowMinimized) && !(after & Qt::WindowMinimized)) return SC_RESTORE;
  if ((before & Qt::WindowMaximized) && !(after & Qt::WindowMaximized)) return SC_RESTORE;
  if (!(before & Qt::WindowMaximized) && (after & Qt::WindowMaximized)) return SC_MAXIMIZE;
  return 0;
}

}  // namespace

intptr_t CMainFrame::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_SEARCH_HANDOVER) {
    if (searchListener_) adder_->AddHandedOver(searchListener_->TakeRecords());
    return 0;
  }
  // Devices announced by message; neither reaches the frame from another
  // program. Both go on to the default handling.
  adder_->OnMessage(msg, wParam, lParam);

  if (DispatchFrameMessage(*this, msg, wParam, lParam) == FrameMessageResult::kRefused) return 0;

  // Messages between the frame's own windows name the window by address; it
  // is only compared with the frame's windows, never followed.
  auto* window = reinterpret_cast<QWidget*>(wParam);
  switch (msg) {
    case WM_TAB_POPOUT: OnTabPopout(window); break;
    case WM_POPPANE_CLOSED: OnPopPaneClosed(window); break;
    case WM_SCREEN_TAB_CHANGED: OnScreenTabChanged(static_cast<int>(wParam), static_cast<int>(lParam)); break;
    case WM_SYSCOMMAND:
    case WM_NCLBUTTONDBLCLK: {
      // The default handling of the allowed window-state changes; a double
      // click on the title bar toggles the maximised state.
      if (msg == WM_NCLBUTTONDBLCLK) wParam = isMaximized() ? SC_RESTORE : SC_MAXIMIZE;
      if (wParam == SC_MINIMIZE) showMinimized();
      if (wParam == SC_RESTORE) showNormal();
      if (wParam == SC_MAXIMIZE) showMaximized();
      break;
    }
  }
  return 0;
}

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const uintptr_t command = SystemCommandOf(before, windowState());
    if (command && IsWindowStateChange(WM_SYSCOMMAND, command) &&
        DispatchFrameMessage(*this, WM_SYSCOMMAND, command, 0) == FrameMessageResult::kRefused) {
      // Undone once the window system's own report of the change has come
      // in, so that report is not taken for a second attempt.
      QMetaObject::invokeMethod(
          this, [this, before] { setWindowState(before); }, Qt::QueuedConnection);
      return true;
    }
  }
  return QMainWindow::event(event);
}

void CMainFrame::OnTabPopout(QWidget* window) {
  const QString title = PopOutTitle(window);
  if (title.isEmpty()) return;
  PutWindow(window);
  popWnd_->setWindowTitle(title);
  popWnd_->show();
}

void CMainFrame::OnPopPaneClosed(QWidget* window) {
  if (!view_ || !window) return;
  if (screens_.count > 0 && window == screens_.panes[0]) {
    view_->AddPaneTab(window, QString::fromStdString(ScreenTabCaption(0, screens_.count)), -1, 0);
  } else if (window == emapView_ || window == deviceState_) {
    view_->AddPaneTab(window, PopOutTitle(window), -1, 1);
  } else {
    return;
  }
  view_->SelectPaneTab(window);
}

void CMainFrame::OnScreenTabChanged(int left, int chosen) {
  if (!view_) return;
  if (left >= 1 && left < screens_.count) ReturnPaneToHost(left);
  if (chosen >= 1 && chosen < screens_.count && chosen <= static_cast<int>(tabPages_.size())) {
    QWidget* pane = screens_.panes[chosen];
    QWidget* page = tabPages_[chosen - 1];
    if (!pane || !page) return;
    pane->setParent(page);
    pane->setGeometry(page->rect());
    pane->show();
    pane->update();
  }
}

// ---- IFrameCalls: the frame's own part ------------------------------------------------

CIDevice* CMainFrame::GetDevice(uint32_t id) { return devices_.GetDevice(id); }

int CMainFrame::CurrentViewTab() { return view_ ? view_->TabWnd()->currentIndex() : -1; }

void CMainFrame::SetPlayMode(int mode) {
  playMode_ = mode;
  if (mode == PatrolPlay) patrolPaused_ = 0;
}

int CMainFrame::AnyViewOpen() {
  for (const auto& [id, device] : devices_.Devices())
    if (device && device->IsViewOpen()) return 1;
  return 0;
}

void CMainFrame::StopAllViews() {
  if (!view_) return;
  for (const auto& [id, device] : devices_.Devices())
    if (device && device->IsViewOpen()) StopDeviceView(device.get());
}

int CMainFrame::Confirm(const std::string& text, const std::string& caption) { return AppConfirm(text, caption); }

void CMainFrame::ShowWaitCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void CMainFrame::RemoveScreenTabs() {
  CGuiTabWnd* tabs = view_->TabWnd();
  for (QWidget* page : tabPages_) {
    const int index = page ? tabs->indexOf(page) : -1;
    if (index < 0) continue;
    tabs->removeTab(index);
    // The tab window leaves a removed window as it was: the current page
    // would stay over the grid that becomes current, taking its clicks
    // and drops.
    page->hide();
  }
  if (screens_.count > 0 && screens_.panes[0] && tabs->HasTab(screens_.panes[0])) tabs->ActivateTab(screens_.panes[0]);
}

void CMainFrame::AddScreenTab(int screen, const std::string& caption) {
  const QString text = QString::fromStdString(caption);
  if (screen == 0) {
    QWidget* pane = screens_.count > 0 ? screens_.panes[0] : nullptr;
    if (!pane) return;
    const int index = view_->TabWnd()->indexOf(pane);
    if (index >= 0) {
      view_->SetPaneTabCaption(index, text);
    } else if (pane != PopOutHeldWindow()) {
      // Made now, after the start-up monitor dialog was cancelled: the grid
      // has no place yet. A grid in the pop-out window gets its tab back
      // when it returns.
      view_->AddPaneTab(pane, text, -1, 0);
      view_->SelectPaneTab(pane);
    }
    return;
  }
  if (screen < 1 || screen > static_cast<int>(tabPages_.size()) || !tabPages_[screen - 1]) return;
  view_->AddPaneTab(tabPages_[screen - 1], text, -1, screen);
}

void CMainFrame::ShowDevicePage(const std::string& url) {
  if (explorer_->isVisible() && !url.empty()) explorer_->ShowUrl(url);
}

void CMainFrame::ClearScheduleRefs(int32_t scheduleId) { devices_.ClearScheduleRefs(scheduleId); }

void CMainFrame::ClearTriggerRefs(int32_t triggerId) { devices_.ClearTriggerRefs(triggerId); }

}  // namespace vimra
