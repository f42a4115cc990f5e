// Controls that the add-device dialog and the device pages build alike:
// limited edits, digits-only edits, choice lists, the host and relay group,
// and pointing the user at a refused field.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "DeviceFormRules.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

namespace vimra {

class IpAddressEdit;

QString Qs(const std::string& text);
std::string Std(const QString& text);

// Control ids of the labels beside the fields, alike in every device
// dialog, so that each label takes its text from the dialog's language
// section.
enum FieldLabelId : int {
  kLabelDeviceName = 1292,
  kLabelDeviceType = 1293,
  kLabelChannelCount = 1294,
  kLabelUserName = 1295,
  kLabelPassword = 1296,
  kLabelRtspPort = 1297,
  kLabelRelayPort = 1298,
  kLabelProtocol = 1299,
  kLabelChannelName = 1300,
  kLabelChannelNumber = 1301,
  kLabelMotion = 1302,
  kLabelAlarmInput = 1303,
  kLabelSchedule = 1304,
  kLabelLiveView = 1305,
  kLabelRecording = 1306,
};

// A label of a control id showing `text` (UTF-8).
QLabel* TextLabel(QWidget* parent, const char* text, int ctrlId);
// An edit of a control id that takes at most `limit` characters.
QLineEdit* MakeEdit(QWidget* parent, int ctrlId, int limit);
// An edit that takes digits only (port and number fields).
QLineEdit* MakeDigitsEdit(QWidget* parent, int ctrlId);
QLineEdit* MakePasswordEdit(QWidget* parent, int ctrlId, int limit);
// A multi-line edit that takes the Enter key.
QPlainTextEdit* MakeDescribeEdit(QWidget* parent, int ctrlId);
QComboBox* MakeList(QWidget* parent, int ctrlId, const ChoiceList& entries);

// Shows a text in a limited edit whole: a stored text longer than the
// limit is not cut behind the user's back, the check of Save reports it.
void SetLimitedText(QLineEdit* edit, const std::string& text, int limit);
// The list's selection (-1 none) and back.
void SelectEntry(QComboBox* list, int index);

// The control of a dialog with that id, null when it has none.
QWidget* FindControl(const QWidget* dialog, int ctrlId);

// Focus on the field, its first characters selected, the caret in view.
void PointAt(QWidget* field);

// The host radios and fields and the relay group of a dialog, under their
// control ids, kept in step with HostFields and HostEnabling.
class HostControls {
 public:
  struct Ids {
    int ipRadio = 1153, domainRadio = 1154, ip = 1074, domain = 1025;
    int relayCheck = 1155, relayIpRadio = 1158, relayDomainRadio = 1166, relayIp = 1077, relayDomain = 1269;
    int relayPort = 1105;
  };
  HostControls(QWidget* parent, const Ids& ids);

  // The user's clicks, and edits of any field (the relay port included).
  struct Handlers {
    std::function<void(int kind)> hostRadio;
    std::function<void(int kind)> relayRadio;
    std::function<void(bool on)> relayCheck;
    std::function<void()> edited;
  };
  void Connect(const Handlers& handlers);

  void Show(const HostFields& fields, const HostEnabling& enabling);
  void Read(HostFields& fields) const;

  // The host rows (radio and field each) and the relay rows (check box,
  // radio and field each, port) into two columns of a grid from `row` on;
  // the next free row.
  int AddHostRows(QGridLayout* grid, int row);
  int AddRelayRows(QGridLayout* grid, int row);

  QRadioButton* ipRadio;
  QRadioButton* domainRadio;
  IpAddressEdit* ip;
  QLineEdit* domain;
  QCheckBox* relayCheck;
  QRadioButton* relayIpRadio;
  QRadioButton* relayDomainRadio;
  IpAddressEdit* relayIp;
  QLineEdit* relayDomain;
  QLineEdit* relayPort;
};

}  // namespace vimra
