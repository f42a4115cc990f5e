#include "CSetPasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "LangPack.h"
#include "LoginLogic.h"
#include "UserAccounts.h"

namespace vimra {

namespace {

QString Text(int id) { return QString::fromStdString(lang::GetLangString(static_cast<uint32_t>(id))); }

QLineEdit* MakePasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(kMaxUserPasswordChars);
  return edit;
}

}  // namespace

CSetPasswordDlg::CSetPasswordDlg(LoginLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
  setWindowTitle(Text(kTextSetPasswordCaption));
  auto* prompt = new QLabel(Text(kTextSetPasswordPrompt), this);
  prompt->setWordWrap(true);
  password_ = MakePasswordEdit(this);
  confirm_ = MakePasswordEdit(this);
  auto* form = new QFormLayout;
  form->addRow(Text(kTextNewPassword), password_);
  form->addRow(Text(kTextConfirmPassword), confirm_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Text(289), QDialogButtonBox::AcceptRole);
  buttons->addButton(Text(290), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CSetPasswordDlg::OnOk() {
  const int error = logic_.SetFirstPassword(password_->text().toStdString(), confirm_->text().toStdString());
  if (error != 0) {
    AppMessageBox(lang::GetLangString(static_cast<uint32_t>(error)), MsgIcon::Exclamation);
    return;
  }
  accept();
}

}  // namespace vimra
