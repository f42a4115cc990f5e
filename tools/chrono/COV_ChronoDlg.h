// The time tool's dialog (dialog 102, "Chrono"): the device list, the chosen
// list with each device's last result, Get time, the PC clock, Synchronize
// time, automatic synchronisation and auto-start; it lives in the
// notification area and starts hidden there. The rules are in
// ChronoController; this widget shows them and forwards the user's actions.
//
// Threads: the user-interface thread. The worker reaches the dialog only by
// posting WM_SYNC_RESULT and WM_SYNC_DONE to its window handle.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "ChronoController.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTableView;
class QTimer;

namespace vimra {
class WindowBinding;
}

namespace vimra::tools {
class ToolListModel;
}

namespace vimra::chrono {

class COV_ChronoDlg : public QDialog {
  Q_OBJECT
 public:
  // Control ids of the dialog, as the language file names them.
  enum Ctrl {
    kDeviceList = 1000,
    kChosenList = 1001,
    kChooseAll = 1002,
    kClearChosen = 1003,
    kDeviceDate = 1008,
    kDeviceTime = 1009,
    kPcDate = 1012,
    kPcTime = 1013,
    kSynchronize = 1014,
    kAutoGroup = 1015,
    kPickedDevice = 1016,
    kGetTime = 1017,
    kInterval = 1018,
    kAutoStart = 1019,
    kAutoSyn = 1020,
    // Labels of this dialog that carry no id of their own elsewhere.
    kDeviceClockGroup = 2001,
    kPcClockGroup = 2002,
    kMinutesLabel = 2003,
  };
  static constexpr int kDialogId = 102;
  static constexpr int kTrayMenuId = 131;
  static constexpr int kExitCommand = 32772;
  // The About box's version line.
  static constexpr uint32_t kVersionText = 106;

  explicit COV_ChronoDlg(web::Timeouts timeouts = {}, QWidget* parent = nullptr);
  ~COV_ChronoDlg() override;

  // Fills the lists and reads the settings; messages for what failed. The
  // dialog stays hidden while a notification area exists to reach it from.
  void InitDialog();
  // Menu 32772: saves and ends the program.
  void Exit();
  // Shows the window in front (the icon's double-click, a second start).
  void BringToFront();

  // Where messages go (a message box unless replaced, e.g. by tests).
  void SetMessageHandler(std::function<void(const QString&)> handler) { showMessage_ = std::move(handler); }

  ChronoController& Controller() { return controller_; }
  QSystemTrayIcon* Tray() const { return tray_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  void BuildTray();
  void Refresh();
  void ReadFields();
  void ShowPcClock();
  void GetTime();
  void ToggleShown();

  WindowBinding* binding_;  // a child of the dialog
  std::unique_ptr<SyncWorker::Sink> sink_;
  ChronoController controller_;
  std::function<void(const QString&)> showMessage_;

  QTableView* deviceList_ = nullptr;
  QTableView* chosenList_ = nullptr;
  tools::ToolListModel* deviceModel_ = nullptr;
  tools::ToolListModel* chosenModel_ = nullptr;
  QPushButton* chooseAll_ = nullptr;
  QPushButton* clearChosen_ = nullptr;
  QPushButton* synchronize_ = nullptr;
  QPushButton* getTime_ = nullptr;
  QLabel* picked_ = nullptr;
  QLabel* deviceDate_ = nullptr;
  QLabel* deviceTime_ = nullptr;
  QLabel* pcDate_ = nullptr;
  QLabel* pcTime_ = nullptr;
  QSpinBox* interval_ = nullptr;
  QCheckBox* autoStart_ = nullptr;
  QCheckBox* autoSyn_ = nullptr;
  QTimer* timer1_ = nullptr;
  QTimer* timer2_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
};

}  // namespace vimra::chrono
