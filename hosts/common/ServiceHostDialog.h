// What the service hosts' windows share: a table of what the service does
// above start, stop and settings buttons and the "top most" switch, the
// set-up that leaves the window inert when the service cannot be set up,
// the notification-area icon (a click shows or hides the window, its menu
// holds "Exit"), closing that only hides the window behind the icon, a
// confirmed exit, and Esc and Enter swallowed. Where the desktop has no
// notification area there is no icon and the window never hides: closing
// it then asks to exit.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class QAbstractItemModel;
class QCheckBox;
class QPushButton;
class QSystemTrayIcon;
class QTableView;

namespace vimra::ipc {
class WindowRegistration;
}

namespace vimra::hosts {

// A host's dialog, control, menu and command ids and its exit question (the
// language file's keys).
struct HostWindowIds {
  int dialog = 0;
  int start = 0;
  int stop = 0;
  int settings = 0;
  int topMost = 0;
  int trayMenu = 0;
  int trayExit = 0;
  uint32_t exitQuestion = 0;
};

class ServiceHostDialog : public QDialog {
 public:
  // `settingsText` is the settings button's own text.
  ServiceHostDialog(const QString& title, const QIcon& icon, const char* settingsText, const HostWindowIds& ids,
                    QWidget* parent = nullptr);

  // The dialog's set-up: the service's set-up, the icon, the start. A
  // service that cannot be set up leaves the window there, inert.
  void InitDialog();

  // Button and menu actions.
  void OnStart();
  void OnStop();
  virtual void OnSettings() = 0;
  // Asks first; on OK shows the window, stops the service, removes the
  // icon and ends the dialog.
  void OnExit();
  // Shows the window in front (also when hidden behind the icon).
  void BringToFront();

  QTableView* ListView() const { return list_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QCheckBox* TopMostBox() const { return topMost_; }
  QSystemTrayIcon* TrayIcon() const { return tray_; }  // null without a notification area

  // Why the service cannot be set up or started: written to the error
  // output as well, then shown in a message box (showMessage).
  void ShowFailure(const QString& text);

  // Message boxes, replaceable for tests.
  std::function<void(const QString& text)> showMessage;
  std::function<bool(const QString& text)> askOk;

 protected:
  // The service behind the buttons. SetUpService and StartService report
  // their failures themselves.
  virtual bool SetUpService() = 0;
  virtual bool StartService() = 0;
  virtual void StopService() = 0;
  // After a successful set-up, just before the first start.
  virtual void ServiceReady() {}

  // The table's rows and its column widths (once the model is there).
  void ShowModel(QAbstractItemModel* model, std::initializer_list<int> columnWidths);

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetRunning(bool running);
  // The icon with its menu of one entry; nothing where there is no
  // notification area.
  void AddTrayIcon();

  const QString title_;
  const QIcon icon_;
  const HostWindowIds ids_;
  QCheckBox* topMost_;
  QTableView* list_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* settings_;
  QSystemTrayIcon* tray_ = nullptr;
};

// Writes a failure that a host also shows in a message box to its error
// output, as one line headed by the program's name: a host run without a
// screen, or hidden behind its icon, waits in that box unseen, and the
// operator still has to learn why it does not serve.
void WriteFailure(const QString& program, const QString& text);

// Other programs of the suite find the window by its title and bring it to
// the front, also from behind the notification icon.
std::unique_ptr<ipc::WindowRegistration> RegisterHostWindow(ServiceHostDialog& dialog, const char* windowClass,
                                                            const char* title);

}  // namespace vimra::hosts
