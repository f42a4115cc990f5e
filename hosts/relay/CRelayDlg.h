// The window of the relay host: the list of the sources being relayed with
// their client counts on the service hosts' shared window
// (ServiceHostDialog: start, stop, settings, "top most", the
// notification-area icon that closing hides the window behind; where the
// desktop has no notification area the window never hides, and closing it
// asks to exit).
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

  void OnSettings() override;

  RelayController& Controller() { return *controller_; }
  WindowHandle Handle() const;
  QTableView* SourceView() const { return ListView(); }
  QTimer* CountsTimer() const { return timer_; }

  // The settings dialog, replaceable for tests.
  std::function<bool(CServerConfig& dialog)> runSettings;

 protected:
  // Settings; the list's titles and the counts timer once they are there.
  bool SetUpService() override;
  bool StartService() override;
  void StopService() override;
  void ServiceReady() override;

 private:
  WindowBinding* binding_;
  QTimer* timer_;
  std::unique_ptr<RelayController> controller_;
};

// The program's icon, drawn rather than loaded.
QIcon RelayIcon();

}  // namespace vimra::relay
