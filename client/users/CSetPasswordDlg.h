// The password that a super user without one sets before his login
// counts: two password fields, OK and Cancel. OK stores the password
// through LoginLogic::SetFirstPassword and ends only when that succeeded.
#pragma once

#include <QDialog>

class QLineEdit;

namespace vimra {

class LoginLogic;

class CSetPasswordDlg : public QDialog {
 public:
  CSetPasswordDlg(LoginLogic& logic, QWidget* parent = nullptr);

  QLineEdit* PasswordField() const { return password_; }
  QLineEdit* ConfirmField() const { return confirm_; }

  void OnOk();

 private:
  LoginLogic& logic_;
  QLineEdit* password_;
  QLineEdit* confirm_;
};

}  // namespace vimra
