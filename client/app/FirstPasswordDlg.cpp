/*
 * Decides whether a user must choose a password before the client opens, and offers the dialog
 * that takes it. NeedsFirstPassword reads the user's row from the system database. The dialog
 * keeps its OK button disabled until both fields hold the same non-empty text. accept stores the
 * hash and keeps the plain password in chosen_, which Password() hands back.
 */
#include "FirstPasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "Database.h"
#include "LangPack.h"
#include "UserPassword.h"

namespace vimra {

namespace {

// Both edits cut input at this many characters, so a chosen password is at most 31 characters
// long.
constexpr int kMaxPassword = 31;

}  // namespace

bool NeedsFirstPassword(const std::string& user) {
  db::Recordset rs;
  // A failed query or an unknown user gives false, so no dialog is asked for.
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [PASSWORD], [RIGHT] FROM [USER] WHERE [USERNAME] = ?", {user}) ||
      rs.IsEOF())
    return false;
  // RIGHT counts as 1 when it is absent, so only an explicit 0 qualifies. The stored password is
  // then checked against the empty one, and any result other than PasswordMatch::No asks for a new
  // password.
  return rs.Int("RIGHT", 1) == 0 && db::CheckUserPassword(rs.Text("PASSWORD"), "") != db::PasswordMatch::No;
}

CFirstPasswordDlg::CFirstPasswordDlg(const std::string& user, QWidget* parent)
    : QDialog(parent),
      user_(user),
      password_(new QLineEdit(this)),
      repeat_(new QLineEdit(this)),
      hint_(new QLabel(this)) {
  setObjectName("CFirstPasswordDlg");
  setWindowTitle("Vimra");
  auto* text = new QLabel(QString("The user \"%1\" has no password yet. Choose one before the client opens; it "
                                  "guards every setting and recording of this installation.")
                              .arg(QString::fromStdString(user)),
                          this);
  text->setWordWrap(true);
  // Both edits hide their text and re-check the OK button on every change in either field.
  for (QLineEdit* e : {password_, repeat_}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(kMaxPassword);
    connect(e, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  }
  password_->setObjectName("password");
  repeat_->setObjectName("repeat");
  auto* form = new QFormLayout;
  form->addRow("New password:", password_);
  form->addRow("Repeat it:", repeat_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &CFirstPasswordDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(form);
  layout->addWidget(hint_);
  layout->addWidget(buttons);
  setMinimumWidth(380);
  // Sets the starting state: with both fields empty, OK is disabled and no hint shows.
  UpdateOk();
}

void CFirstPasswordDlg::UpdateOk() {
  const bool filled = !password_->text().isEmpty();
  const bool same = password_->text() == repeat_->text();
  ok_->setEnabled(filled && same);
  // The hint shows only once both fields hold text, so "abc" against "" stays silent while "abc"
  // against "ab" shows it.
  hint_->setText(filled && !repeat_->text().isEmpty() && !same ? "The two passwords differ." : QString());
}

void CFirstPasswordDlg::accept() {
  const std::string password = password_->text().toStdString();
  // Repeats the OK button's rule, so a call that does not come through the button still refuses an
  // empty or unmatched password.
  if (password.empty() || password != repeat_->text().toStdString()) return;
  const std::string hash = db::HashUserPassword(password);
  // An empty hash fails just as a failed UPDATE does: both keep the dialog open with language text
  // 235 and leave chosen_ empty.
  if (hash.empty() ||
      !db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [PASSWORD] = ? WHERE [USERNAME] = ?", {hash, user_})) {
    AppMessageBox(lang::GetLangString(235));
    return;
  }
  // Set only after the write succeeds, so Password() stays empty for a cancelled or failed dialog.
  chosen_ = password;
  QDialog::accept();
}

}  // namespace vimra
