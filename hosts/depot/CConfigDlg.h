// The settings dialog of the record file server host: the listen address
// (every address, or one of this host's) and the listen port.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QSpinBox;

namespace vimra::depot {

class CConfigDlg : public QDialog {
 public:
  // The list holds "(0.0.0.0)Any" and this host's addresses; `address` is
  // selected when listed, else the first entry.
  CConfigDlg(const std::string& address, int port, QWidget* parent = nullptr);

  std::string Address() const;
  int Port() const;

  QComboBox* AddressList() const { return addresses_; }
  QSpinBox* PortBox() const { return port_; }

 private:
  QComboBox* addresses_;
  QSpinBox* port_;
};

}  // namespace vimra::depot
