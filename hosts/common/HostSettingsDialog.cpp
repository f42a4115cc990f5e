/*
 * Builds the settings dialogs' shared rows, a listen-address list and a port box, in a form inside
 * a vertical layout. A host's constructor adds its own rows with AddRow and then calls Finish,
 * which puts OK and Cancel below the form and translates each control by the id set on it.
 */
#include "HostSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "HostAddresses.h"
#include "LangTranslate.h"

namespace vimra::hosts {

HostSettingsDialog::HostSettingsDialog(const std::string& address, const QString& portLabel, int port,
                                       const HostSettingsIds& ids, QWidget* parent)
    : QDialog(parent),
      addresses_(new QComboBox(this)),
      port_(new QSpinBox(this)),
      form_(new QFormLayout),
      layout_(new QVBoxLayout(this)) {
  setWindowTitle(QStringLiteral("Settings"));
  FillAddressList(addresses_, address);
  // The range covers every TCP port; a saved port outside it is clamped by the spin box.
  port_->setRange(0, 65535);
  port_->setValue(port);

  AddRow(QStringLiteral("Listen IP:"), ids.addressLabel, addresses_, ids.addressList);
  AddRow(portLabel, ids.portLabel, port_, ids.port);
  layout_->addLayout(form_);
}

void HostSettingsDialog::AddRow(const QString& label, int labelId, QWidget* field, int fieldId) {
  auto* text = new QLabel(label, this);
  lang::SetCtrlId(text, labelId);
  lang::SetCtrlId(field, fieldId);
  form_->addRow(text, field);
}

void HostSettingsDialog::Finish(int dialogId) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Ok), kOkId);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Cancel), kCancelId);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout_->addWidget(buttons);
  // Translation comes last so that the buttons added just before get their texts too.
  lang::TranslateDialog(this, dialogId);
}

std::string HostSettingsDialog::Address() const { return addresses_->currentText().toStdString(); }

int HostSettingsDialog::Port() const { return port_->value(); }

}  // namespace vimra::hosts
