// The window of the record file server host: the client log, start and
// stop of the service, the settings, "top most", and the notification-area
// icon. Closing the window hides it behind the icon; where the desktop has
// no notification area the window never hides, and closing it asks to exit.
//
// User-interface thread only. The engine's notices arrive as Qt events that
// own their data; the dialog stops the engine before it goes.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <memory>

#include "DepotController.h"

class QCheckBox;
class QPushButton;
class QSystemTrayIcon;
class QTableView;

namespace vimra::depot {

class CConfigDlg;

class CDepotDlg : public QDialog {
 public:
  explicit CDepotDlg(QWidget* parent = nullptr);
  ~CDepotDlg() override;

  // The dialog's set-up: database, settings, icon, start of the service.
  void InitDialog();

  // Button and menu actions.
  void OnStart();
  void OnStop();
  void OnSettings();
  void OnExit();  // asks first
  // Shows the window in front (also when hidden behind the icon).
  void BringToFront();

  DepotController& Controller() { return *controller_; }
  QTableView* LogView() const { return log_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QCheckBox* TopMostBox() const { return topMost_; }
  QSystemTrayIcon* TrayIcon() const { return tray_; }  // null without a notification area

  // Message boxes and the settings dialog, replaceable for tests.
  std::function<void(const QString& text)> showMessage;
  std::function<bool(const QString& text)> askOk;
  std::function<bool(CConfigDlg& dialog)> runSettings;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void SetRunning(bool running);
  void AddTrayIcon();

  QTableView* log_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* settings_;
  QCheckBox* topMost_;
  QSystemTrayIcon* tray_ = nullptr;
  QIcon icon_;
  std::unique_ptr<DepotController> controller_;
};

// The program's icon, drawn rather than loaded.
QIcon DepotIcon();

}  // namespace vimra::depot
