#include "CPopWndPane.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include "Skin.h"
#include "Util.h"

namespace vimra {

CPopWndPane::CPopWndPane(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("CPopWndPane");
  setWindowTitle("Dialog");
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kMinWidth, kMinHeight);
  QIcon icon(QString::fromStdString(GetAppDir() + "Soft.ico"));
  setWindowIcon(icon.availableSizes().isEmpty() ? BuiltinAppIcon() : icon);
}

void CPopWndPane::PutWindow(QWidget* window) {
  if (hosted_) Post(hosted_);
  hosted_ = window;
  if (!window) return;
  window->setParent(this);
  window->setGeometry(rect());
  window->show();
}

void CPopWndPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (hosted_) hosted_->setGeometry(rect());
}

void CPopWndPane::closeEvent(QCloseEvent* event) {
  // The window hides itself; it is never destroyed by a close.
  event->ignore();
  if (fullScreen_) return;
  if (hosted_) Post(hosted_);
  hosted_ = nullptr;
  shown = false;
  hide();
}

void CPopWndPane::FullScreenOn() {
  if (fullScreen_) return;
  placement_ = normalGeometry();
  placementMaximised_ = isMaximized();
  fullScreen_ = true;
  const bool visible = isVisible();
  // Without caption and sizing frame; a change of the flags hides the
  // window, so it is shown again.
  setWindowFlag(Qt::FramelessWindowHint, true);
  if (placementMaximised_) showNormal();
  QScreen* primary = QGuiApplication::primaryScreen();
  const QRect screen = primary ? primary->geometry() : QRect(0, 0, width(), height());
  setGeometry(0, 0, screen.width(), screen.height());
  if (visible) show();
}

void CPopWndPane::FullScreenOff() {
  if (!fullScreen_) return;
  setWindowFlag(Qt::FramelessWindowHint, false);
  hide();
  if (placement_.isValid()) setGeometry(placement_);
  if (QWidget* window = hosted_) {
    // Sent: the frame has taken the window back when this returns.
    if (send_) send_(WM_POPPANE_CLOSED, reinterpret_cast<uintptr_t>(window), 0);
  }
  hosted_ = nullptr;
  shown = false;
  fullScreen_ = false;
}

}  // namespace vimra
