// The window of the relay host: the list of the sources being relayed with
// their client counts, start and stop of the server, the settings, "top
// most", and the notification-area icon (ServiceHostDialog: closing the
// window hides it behind the icon; where the desktop has no notification
// area the window never hides, and closing it asks to exit).
//
// User-interface thread only. The engine's messages arrive through the
// window's handle (platform/window) as posted events and are handled by
// number; the dialog stops the engine before it goes.
#pragma once

#include <QIcon>
#include <functional>
#include <memory>

#include "RelayController.h"
#include "ServiceHostDialog.h"

class QPushButton;
class QTableView;
class QTimer;

namespace vimra {
class WindowBinding;
}

namespace vimra::relay {

class CServerConfig;

class CRelayDlg : public hosts::ServiceHostDialog {
 public:
  explicit CRelayDlg(QWidget* parent = nullptr);
  ~CRelayDlg() override;

  // The dialog's set-up: settings, icon, list, timer, start of the server.
  void InitDialog();

  // Button actions.
  void OnStart();
  void OnStop();
  void OnSettings();

  RelayController& Controller() { return *controller_; }
  WindowHandle Handle() const;
  QTableView* SourceView() const { return list_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QTimer* CountsTimer() const { return timer_; }

  // The settings dialog, replaceable for tests.
  std::function<bool(CServerConfig& dialog)> runSettings;

 protected:
  QString ExitQuestion() const override;
  void StopForExit() override;

 private:
  void SetRunning(bool running);

  WindowBinding* binding_;
  QTableView* list_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* settings_;
  QTimer* timer_;
  std::unique_ptr<RelayController> controller_;
};

// The program's icon, drawn rather than loaded.
QIcon RelayIcon();

}  // namespace vimra::relay
