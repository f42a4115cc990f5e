// What the service hosts' settings dialogs share: the listen address
// (every address, or one of this host's), the port, OK and Cancel. A host
// adds its own rows below them, then finishes the dialog.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QFormLayout;
class QSpinBox;
class QVBoxLayout;

namespace vimra::hosts {

// The control ids of the shared rows (the language file's keys); each
// label has its own, so that it takes its text from the language file.
struct HostSettingsIds {
  int addressList = 0;
  int addressLabel = 0;
  int port = 0;
  int portLabel = 0;
};

class HostSettingsDialog : public QDialog {
 public:
  // OK and Cancel are controls 1 and 2.
  static constexpr int kOkId = 1;
  static constexpr int kCancelId = 2;

  // The list holds "(0.0.0.0)Any" and this host's addresses; `address` is
  // selected when listed, else the first entry.
  HostSettingsDialog(const std::string& address, const QString& portLabel, int port, const HostSettingsIds& ids,
                     QWidget* parent = nullptr);

  std::string Address() const;
  int Port() const;

  QComboBox* AddressList() const { return addresses_; }
  QSpinBox* PortBox() const { return port_; }

 protected:
  void AddRow(const QString& label, int labelId, QWidget* field, int fieldId);
  // Last in each host's constructor, once every row is in: OK and Cancel
  // (after the rows, also in the tab order), then the language texts.
  void Finish(int dialogId);

 private:
  QComboBox* addresses_;
  QSpinBox* port_;
  QFormLayout* form_;
  QVBoxLayout* layout_;
};

}  // namespace vimra::hosts
