#include "ServiceHostDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>

#include "Ipc.h"
#include "LangTranslate.h"

namespace vimra::hosts {

ServiceHostDialog::ServiceHostDialog(const QString& title, const QIcon& icon, QWidget* parent)
    : QDialog(parent), title_(title), icon_(icon), topMost_(new QCheckBox(QStringLiteral("Top most"), this)) {
  showMessage = [this](const QString& text) { QMessageBox::information(this, title_, text); };
  askOk = [this](const QString& text) {
    return QMessageBox::warning(this, title_, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  setWindowTitle(title);
  setWindowIcon(icon);
  connect(topMost_, &QCheckBox::clicked, this, [this](bool on) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    show();
  });
}

void ServiceHostDialog::OnExit() {
  if (!askOk(ExitQuestion())) return;
  show();
  StopForExit();
  if (tray_) tray_->hide();
  done(0);
}

void ServiceHostDialog::BringToFront() {
  show();
  raise();
  activateWindow();
}

void ServiceHostDialog::AddTrayIcon(int menuId, int exitCommandId) {
  if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(icon_, this);
  tray_->setToolTip(title_);
  auto* menu = new QMenu(this);
  QAction* exit = menu->addAction(QStringLiteral("Exit"));
  lang::SetCmdId(exit, exitCommandId);
  lang::TranslateMenu(menu, menuId);
  connect(exit, &QAction::triggered, this, [this] { OnExit(); });
  tray_->setContextMenu(menu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger) return;
    if (isVisible())
      hide();
    else
      BringToFront();
  });
  tray_->show();
}

void ServiceHostDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!tray_) {
    // Nowhere to hide to: closing is the way out.
    OnExit();
    return;
  }
  if (!tray_->isVisible()) tray_->show();
  hide();
}

void ServiceHostDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

std::unique_ptr<ipc::WindowRegistration> RegisterHostWindow(ServiceHostDialog& dialog, const char* windowClass,
                                                            const char* title) {
  QPointer<ServiceHostDialog> target(&dialog);
  ipc::WindowHandlers handlers;
  // Runs on the registry's thread: only hands the request to the GUI thread.
  handlers.raise = [target](bool) {
    QMetaObject::invokeMethod(
        target.data(),
        [target] {
          if (target) target->BringToFront();
        },
        Qt::QueuedConnection);
  };
  return ipc::RegisterWindow(windowClass, title, std::move(handlers));
}

}  // namespace vimra::hosts
