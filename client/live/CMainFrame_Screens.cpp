// Screens and monitors, patrol and the saved display. The live-view grid
// and the monitor set-up come with the live-view part of the client; until
// then screen 0 is an empty pane on the main view's first tab.
#include <QWindowStateChangeEvent>

#include "CMainFrame.h"

namespace vimra {

void CMainFrame::CreateScreens(int count) {
  screens_.count = count;
  for (int i = 0; i < count && i < 16; ++i) screens_.panes[i] = new PlaceholderPane("CVideoPane", this);
}

void CMainFrame::SaveDisplay() { Step("SaveDisplay"); }

void CMainFrame::RestoreDisplay() { Step("RestoreDisplay"); }

void CMainFrame::OnQueryOpen() {
  // The pop-out window and the pop-up players that show a device come back
  // with the main window; they arrive with their parts.
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) OnQueryOpen();
  }
  QMainWindow::changeEvent(event);
}

}  // namespace vimra
