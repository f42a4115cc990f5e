#include "WindowFront.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace vimra {

void BringWindowToFront(QWidget* window, bool restoreMinimised) {
  if (!window) return;
  // Only the minimised flag goes: showNormal() would also take back a
  // maximised window's size.
  if (restoreMinimised && window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  if (!window->isVisible()) window->show();
  window->raise();
  window->activateWindow();
}

std::function<void(bool restoreMinimised)> QueuedRaise(QWidget* window) {
  QPointer<QWidget> target(window);
  return [target](bool restoreMinimised) {
    QMetaObject::invokeMethod(
        target.data(),
        [target, restoreMinimised] {
          if (target) BringWindowToFront(target.data(), restoreMinimised);
        },
        Qt::QueuedConnection);
  };
}

}  // namespace vimra
