// The two pages under the search dialog's tabs: the IP page (CIPConifg,
// dialog 130) and the Wi-Fi page (CWifiConfig, dialog 131). They show the
// fields of IpFields and WifiSetup and hand the user's actions to them (the
// IP page's Modify and Ping to the dialog, which owns the sockets).
// User-interface thread only.
#pragma once

#include <QAbstractItemView>
#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

#include "IpPage.h"
#include "LangTranslate.h"
#include "WifiSetup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vimra::search {

class SsidListModel;

// A control with its id for the language file.
template <typename W>
W* WithId(W* widget, int id) {
  lang::SetCtrlId(widget, id);
  return widget;
}

// A list of the tool: full-row selection, grid lines, no editing, clickable
// headers whose clicks the owner sorts by, columns of the given widths.
QTableView* MakeListView(QAbstractItemModel* model, int id, std::initializer_list<int> widths,
                         QAbstractItemView::SelectionMode selection, QWidget* parent);

// An IPv4 field: four dotted numbers; missing or blank parts read as 0, and
// 0.0.0.0 shows as an empty field.
class IpEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit IpEdit(QWidget* parent = nullptr);
  uint32_t Value() const;
  void SetValue(uint32_t address);
};

class CIPConifg : public QWidget {
  Q_OBJECT
 public:
  enum Ctrl {
    kModify = 1004,
    kNewIp = 1005,
    kMask = 1006,
    kGateway = 1007,
    kCurrentIp = 1008,
    kDhcp = 1009,
    kPing = 1010,
    kCurrentLabel = 1011,
    kNewLabel = 1012,
    kMaskLabel = 1013,
    kGatewayLabel = 1014,
  };
  static constexpr int kDialogId = 130;
  // The height below which the page scrolls.
  static constexpr int kPageHeight = 300;

  explicit CIPConifg(QWidget* parent = nullptr);

  IpFields ReadFields() const;
  void ShowFields(const IpFields& fields);

  std::function<void()> onModify;
  std::function<void()> onPing;

 private:
  void DhcpChanged();

  IpEdit* current_;
  IpEdit* newIp_;
  IpEdit* mask_;
  IpEdit* gateway_;
  QCheckBox* dhcp_;
};

class CWifiConfig : public QWidget {
  Q_OBJECT
 public:
  enum Ctrl {
    kEnable = 1017,
    kSsid = 1019,
    kMode = 1021,
    kKeyIndexLabel = 1022,
    kKeyIndex = 1023,
    kScan = 1025,
    kSelect = 1027,
    kKey = 1028,
    kDelete = 1029,
    kSave = 1030,
    kSsidList = 1034,
    // Labels that carry no id of their own elsewhere.
    kSsidLabel = 2001,
    kModeLabel = 2002,
    kKeyLabel = 2003,
  };
  static constexpr int kDialogId = 131;
  static constexpr int kPageHeight = 400;

  // `target`: the device of the dialog's first selected row, if any.
  CWifiConfig(WifiSetup& wifi, Prompter& prompter, std::function<std::optional<WifiTarget>()> target,
              QWidget* parent = nullptr);

  // The Wi-Fi tab was clicked: the device's settings into the page.
  void WifiGet();
  void WifiScan();
  void WifiSave();

 private:
  void ReadForm();
  void ShowForm();
  std::optional<size_t> SelectedRow() const;

  WifiSetup& wifi_;
  Prompter& prompter_;
  std::function<std::optional<WifiTarget>()> target_;
  SsidListModel* model_;
  QCheckBox* enable_;
  QLineEdit* ssid_;
  QComboBox* mode_;
  QLabel* keyIndexLabel_;
  QComboBox* keyIndex_;
  QLineEdit* key_;
  QTableView* list_;
};

// The question of a Wi-Fi request that the device refused (401): its user
// name and password, the password hidden as it is typed.
// The login dialog's texts: the device's address, the user name and the
// password fields.
inline constexpr uint32_t kTextLoginRefused = 146;
inline constexpr uint32_t kTextUserName = 147;
inline constexpr uint32_t kTextPassword = 148;

class DeviceLoginDialog : public QDialog {
  Q_OBJECT
 public:
  DeviceLoginDialog(const std::string& address, QWidget* parent = nullptr);
  DeviceLogin Login() const;
  QLineEdit* user;
  QLineEdit* password;
};

}  // namespace vimra::search
