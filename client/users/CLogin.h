// The login dialog (dialog 219): a borderless window shaped by its picture
// (data/login.bmp, else skin item 0), dragged by any point, with a blinking
// error line instead of message boxes. Start-up, the user switch and the
// exit confirmation run it modally; LoginLogic holds its rules.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <memory>

#include "LoginLogic.h"
#include "UiHelpers.h"
#include "WindowTimers.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vimra {

class COVBitmapButton;

// Dialog units of the templates (8-point "MS Shell Dlg") in pixels.
inline int DluX(int x) { return x * 3 / 2; }
inline int DluY(int y) { return (y * 13 + 4) / 8; }

class CLogin : public QDialog {
 public:
  CLogin(int mode, QWidget* parent = nullptr);
  ~CLogin() override;

  // Set-up; 0 when table USER cannot be read ("Reading the database
  // failed" was shown, the dialog must not run). Start-up with auto login
  // queues the login check, which runs once the dialog's loop runs.
  int Setup();
  // Setup, then the modal run: QDialog::Accepted when a user was accepted
  // (his name, password and right are in Logic()), else 0.
  int Run();

  LoginLogic& Logic() { return logic_; }
  QLineEdit* UserField() const { return user_; }
  QLineEdit* PasswordField() const { return password_; }
  QCheckBox* RememberMeBox() const { return rememberMe_; }
  QCheckBox* AutoLoginBox() const { return autoLogin_; }
  COVBitmapButton* OkButton() const { return ok_; }
  COVBitmapButton* CancelButton() const { return cancel_; }

  // The OK check (the OK button, the auto login).
  void OnLogin();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void PlaceCheckBoxes();
  void ShapeWindow();
  void ShowFlags();
  void TakeFlags();
  void OnLoginAuto();
  void OnTimer(int id);
  void StartBlinkTimer();
  bool AskFirstPassword();

  LoginLogic logic_;
  std::unique_ptr<WindowTimers> timers_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* userLabel_;
  QLabel* passwordLabel_;
  QCheckBox* rememberMe_;
  QCheckBox* autoLogin_;
  QCheckBox* autoLogout_;
  COVBitmapButton* ok_;
  COVBitmapButton* cancel_;
  QFont messageFont_;
  QImage background_;  // data/login.bmp, else skin item 0
  QPixmap logo_;
  QPixmap skin1_, skin2_, skin3_;
  WindowDrag drag_;
};

}  // namespace vimra
