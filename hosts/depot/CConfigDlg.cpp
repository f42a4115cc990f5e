#include "CConfigDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "HostAddresses.h"
#include "DepotStrings.h"
#include "LangTranslate.h"

namespace vimra::depot {

CConfigDlg::CConfigDlg(const std::string& address, int port, QWidget* parent)
    : QDialog(parent), addresses_(new QComboBox(this)), port_(new QSpinBox(this)) {
  setWindowTitle(QStringLiteral("Settings"));

  hosts::FillAddressList(addresses_, address);

  port_->setRange(0, 65535);
  port_->setValue(port);

  auto* form = new QFormLayout;
  form->addRow(new QLabel(QStringLiteral("Listen IP:"), this), addresses_);
  form->addRow(new QLabel(QStringLiteral("Listen port:"), this), port_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  lang::TranslateDialog(this, IDD_CONFIG);
}

std::string CConfigDlg::Address() const { return addresses_->currentText().toStdString(); }

int CConfigDlg::Port() const { return port_->value(); }

}  // namespace vimra::depot
