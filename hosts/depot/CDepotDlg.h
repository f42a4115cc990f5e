// The window of the record file server host: the client log, start and
// stop of the service, the settings, "top most", and the notification-area
// icon (ServiceHostDialog: closing the window hides it behind the icon;
// where the desktop has no notification area the window never hides, and
// closing it asks to exit).
//
// User-interface thread only. The engine's notices arrive as Qt events that
// own their data; the dialog stops the engine before it goes.
#pragma once

#include <QIcon>
#include <functional>
#include <memory>

#include "DepotController.h"
#include "ServiceHostDialog.h"

class QPushButton;
class QTableView;

namespace vimra::depot {

class CConfigDlg;

class CDepotDlg : public hosts::ServiceHostDialog {
 public:
  explicit CDepotDlg(QWidget* parent = nullptr);
  ~CDepotDlg() override;

  // The dialog's set-up: database, settings, icon, start of the service.
  void InitDialog();

  // Button and menu actions.
  void OnStart();
  void OnStop();
  void OnSettings();

  DepotController& Controller() { return *controller_; }
  QTableView* LogView() const { return log_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  // The settings dialog, replaceable for tests.
  std::function<bool(CConfigDlg& dialog)> runSettings;

 protected:
  QString ExitQuestion() const override;
  void StopForExit() override;
  void customEvent(QEvent* event) override;

 private:
  void SetRunning(bool running);

  QTableView* log_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* settings_;
  std::unique_ptr<DepotController> controller_;
};

// The program's icon, drawn rather than loaded.
QIcon DepotIcon();

}  // namespace vimra::depot
