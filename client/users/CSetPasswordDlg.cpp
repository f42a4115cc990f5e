/*
 * The modal first-password dialog: two masked fields limited to the user password length, with OK
 * and Cancel. OK passes both entries to the shared LoginLogic, which checks and stores them; the
 * dialog closes as accepted only when that returned 0.
 */
#include "CSetPasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "UiHelpers.h"
#include "LoginLogic.h"
#include "UserAccounts.h"

namespace vimra {

namespace {

QLineEdit* MakePasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(kMaxUserPasswordChars);
  return edit;
}

}  // namespace

CSetPasswordDlg::CSetPasswordDlg(LoginLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
  setWindowTitle(LangText(kTextSetPasswordCaption));
  auto* prompt = new QLabel(LangText(kTextSetPasswordPrompt), this);
  prompt->setWordWrap(true);
  password_ = MakePasswordEdit(this);
  confirm_ = MakePasswordEdit(this);
  auto* form = new QFormLayout;
  form->addRow(LangText(kTextNewPassword), password_);
  form->addRow(LangText(kTextConfirmPassword), confirm_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(LangText(289), QDialogButtonBox::AcceptRole);
  buttons->addButton(LangText(290), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CSetPasswordDlg::OnOk() {
  // A non-zero result is the id of the text to show; the dialog stays open so both fields can be
  // entered again.
  const int error = logic_.SetFirstPassword(password_->text().toStdString(), confirm_->text().toStdString());
  if (error != 0) {
    ShowLangMessage(error);
    return;
  }
  accept();
}

}  // namespace vimra
