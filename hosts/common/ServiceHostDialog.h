// What the service hosts' windows share: the notification-area icon (a
// click shows or hides the window, its menu holds "Exit"), closing that
// only hides the window behind the icon, a confirmed exit, Esc and Enter
// swallowed, and the "top most" switch. Where the desktop has no
// notification area there is no icon and the window never hides: closing
// it then asks to exit.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <memory>

class QCheckBox;
class QSystemTrayIcon;

namespace vimra::ipc {
class WindowRegistration;
}

namespace vimra::hosts {

class ServiceHostDialog : public QDialog {
 public:
  ServiceHostDialog(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

  // Asks first; on OK shows the window, stops the service, removes the
  // icon and ends the dialog.
  void OnExit();
  // Shows the window in front (also when hidden behind the icon).
  void BringToFront();

  QCheckBox* TopMostBox() const { return topMost_; }
  QSystemTrayIcon* TrayIcon() const { return tray_; }  // null without a notification area

  // Message boxes, replaceable for tests.
  std::function<void(const QString& text)> showMessage;
  std::function<bool(const QString& text)> askOk;

 protected:
  // The exit question, and what exit stops before the window ends.
  virtual QString ExitQuestion() const = 0;
  virtual void StopForExit() = 0;

  // The icon with its menu of one entry (menu and command ids for the
  // language file); nothing where there is no notification area.
  void AddTrayIcon(int menuId, int exitCommandId);

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  const QString title_;
  const QIcon icon_;
  QCheckBox* topMost_;
  QSystemTrayIcon* tray_ = nullptr;
};

// Other programs of the suite find the window by its title and bring it to
// the front, also from behind the notification icon.
std::unique_ptr<ipc::WindowRegistration> RegisterHostWindow(ServiceHostDialog& dialog, const char* windowClass,
                                                            const char* title);

}  // namespace vimra::hosts
