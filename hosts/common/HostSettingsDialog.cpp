#include "HostSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "HostAddresses.h"
#include "LangTranslate.h"

namespace vimra::hosts {

HostSettingsDialog::HostSettingsDialog(const std::string& address, const QString& portLabel, int port, QWidget* parent)
    : QDialog(parent),
      addresses_(new QComboBox(this)),
      port_(new QSpinBox(this)),
      form_(new QFormLayout),
      layout_(new QVBoxLayout(this)) {
  setWindowTitle(QStringLiteral("Settings"));
  FillAddressList(addresses_, address);
  port_->setRange(0, 65535);
  port_->setValue(port);

  AddRow(QStringLiteral("Listen IP:"), addresses_);
  AddRow(portLabel, port_);
  layout_->addLayout(form_);
}

void HostSettingsDialog::AddRow(const QString& label, QWidget* field) { form_->addRow(new QLabel(label, this), field); }

void HostSettingsDialog::Finish(int dialogId) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout_->addWidget(buttons);
  lang::TranslateDialog(this, dialogId);
}

std::string HostSettingsDialog::Address() const { return addresses_->currentText().toStdString(); }

int HostSettingsDialog::Port() const { return port_->value(); }

}  // namespace vimra::hosts
