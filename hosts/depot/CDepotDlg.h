// The window of the record file server host: the client log on the service
// hosts' shared window (ServiceHostDialog: start, stop, settings, "top
// most", the notification-area icon that closing hides the window behind;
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

class QTableView;

namespace vimra::depot {

class CConfigDlg;

class CDepotDlg : public hosts::ServiceHostDialog {
 public:
  explicit CDepotDlg(QWidget* parent = nullptr);
  ~CDepotDlg() override;

  void OnSettings() override;

  DepotController& Controller() { return *controller_; }
  QTableView* LogView() const { return ListView(); }
  // The settings dialog, replaceable for tests.
  std::function<bool(CConfigDlg& dialog)> runSettings;

 protected:
  // Database and settings.
  bool SetUpService() override;
  bool StartService() override;
  void StopService() override;
  void ServiceReady() override;
  void customEvent(QEvent* event) override;

 private:
  std::unique_ptr<DepotController> controller_;
};

// The program's icon, drawn rather than loaded.
QIcon DepotIcon();

}  // namespace vimra::depot
