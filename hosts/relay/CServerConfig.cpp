#include "CServerConfig.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "HostAddresses.h"
#include "LangTranslate.h"
#include "RelayStrings.h"

namespace vimra::relay {

CServerConfig::CServerConfig(const std::string& address, int port, int perSource, QWidget* parent)
    : QDialog(parent), addresses_(new QComboBox(this)), port_(new QSpinBox(this)), perSource_(new QSpinBox(this)) {
  setWindowTitle(QStringLiteral("Settings"));
  hosts::FillAddressList(addresses_, address);
  port_->setRange(0, 65535);
  port_->setValue(port);
  perSource_->setRange(kFewestPerSource, kMostPerSource);
  perSource_->setValue(perSource);

  auto* form = new QFormLayout;
  form->addRow(new QLabel(QStringLiteral("Listen IP:"), this), addresses_);
  form->addRow(new QLabel(QStringLiteral("Port:"), this), port_);
  form->addRow(new QLabel(QStringLiteral("Most relayed connections per channel:"), this), perSource_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  lang::TranslateDialog(this, IDD_SETTINGS);
}

std::string CServerConfig::Address() const { return addresses_->currentText().toStdString(); }

int CServerConfig::Port() const { return port_->value(); }

int CServerConfig::PerSource() const { return perSource_->value(); }

}  // namespace vimra::relay
