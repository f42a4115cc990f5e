// The search tool's dialog (dialog 102): the device list of the devices
// found, Search, Add (the hand-over to the client), Open Web, Select all, and
// the IP and Wi-Fi pages under two tabs. The rules live in DeviceList,
// IpPage, WifiSetup and HandOver; the sockets and the receive thread in
// DiscoveryEngine. This widget shows them and forwards the user's actions.
//
// Threads: the user-interface thread. The receive thread reaches the dialog
// only by posting WM_SEARCH_REPLY to its window handle; another program
// posts WM_SEARCH_CLOSE through the window registry.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>

#include "DeviceList.h"
#include "DiscoveryEngine.h"
#include "HandOver.h"
#include "WifiSetup.h"

class QPushButton;
class QScrollArea;
class QTabBar;
class QTableView;

namespace vimra {
class WindowBinding;
}

namespace vimra::search {

class CIPConifg;
class CWifiConfig;
class DeviceListModel;

// From another program: close the dialog, when it was started with "-Soft".
inline constexpr uint32_t WM_SEARCH_CLOSE = 6024;

// Everything the dialog is pointed at; tests replace the network ends.
struct SearchOptions {
  DiscoveryConfig discovery;
  uint16_t handOverPort = kClientHandOverPort;
  web::Timeouts handOverTimeouts{3000, 3000, 3000};
  web::Timeouts wifiTimeouts{3000, 1000, 5000};
  int pingTimeoutMs = 2000;
  std::string credential;  // of the Wi-Fi requests (Search.ini)
  bool soft = false;       // started by the client with "-Soft"
};

class COV_ScanfDlg : public QDialog {
  Q_OBJECT
 public:
  enum Ctrl {
    kDeviceList = 1000,
    kSearch = 1001,
    kAdd = 1002,
    kOpenWeb = 1003,
    kSelectAll = 1015,
    kTabs = 1031,
  };
  static constexpr int kDialogId = 102;

  // `prompter`: where messages and questions go (message boxes when null).
  explicit COV_ScanfDlg(SearchOptions options, Prompter* prompter = nullptr, QWidget* parent = nullptr);
  ~COV_ScanfDlg() override;

  // Where web pages open (the desktop's browser unless replaced).
  void SetUrlOpener(std::function<void(const QUrl&)> opener) { openUrl_ = std::move(opener); }

  // The actions, as the buttons and the list run them.
  void OnSearch();
  void OnAddToClient();
  void OnModifyIp();
  void OnPing();
  void OnOpenWeb();
  void SelectTab(int tab);

  WindowHandle Handle() const;

  const DeviceList& Devices() const { return devices_; }
  DiscoveryEngine& Engine() { return engine_; }
  // True once the close sequence has run (the receive thread is stopped).
  bool Closed() const { return closed_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class BoxPrompter;

  void BuildControls();
  void OnDiscoveryReply();
  // The tab strip's choice: its page shown, the Wi-Fi settings read.
  void ShowTab(int tab);
  void CloseSequence();
  void ListClicked(int row);
  void SortBy(int column);
  void OpenRowPage(const DeviceRow& row);
  // The selected rows in list order.
  std::vector<const DeviceRow*> SelectedRows() const;
  std::optional<WifiTarget> SelectedTarget() const;

  SearchOptions options_;
  std::unique_ptr<BoxPrompter> boxes_;
  Prompter& prompter_;
  std::function<void(const QUrl&)> openUrl_;
  WindowBinding* binding_;  // a child of the dialog
  DiscoveryEngine engine_;
  DeviceList devices_;
  WifiSetup wifi_;
  bool closed_ = false;

  DeviceListModel* model_ = nullptr;
  QTableView* list_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QScrollArea* ipArea_ = nullptr;
  QScrollArea* wifiArea_ = nullptr;
  CIPConifg* ipPage_ = nullptr;
  CWifiConfig* wifiPage_ = nullptr;
};

}  // namespace vimra::search
