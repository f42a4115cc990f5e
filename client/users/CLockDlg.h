// The lock screen (dialog 283): modal until the logged-in user types his
// name and password again. It draws its own caption bar (no system menu,
// no close box), so that the strip it shrinks into after five idle
// seconds is that caption bar, as a double click on it restores the
// dialog. Escape and the window manager's close leave it up. LockLogic
// holds its rules.
#pragma once

#include <QDialog>
#include <memory>

#include "LockLogic.h"
#include "WindowTimers.h"

class QLineEdit;
class QPushButton;

namespace vimra {

class CLockDlg : public QDialog {
 public:
  // The expected name and password are the logged-in user's; the strip
  // goes to the top right corner of `parent`'s window (else of the screen).
  CLockDlg(std::string expectedUser, std::string expectedPassword, QWidget* parent = nullptr);
  ~CLockDlg() override;

  LockLogic& Logic() { return logic_; }
  QLineEdit* UserField() const { return user_; }
  QLineEdit* PasswordField() const { return password_; }
  QWidget* CaptionBar() const { return caption_; }

  void OnOk();
  void OnCaptionDoubleClick();

  void reject() override;  // Escape: stays locked

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnTimer(int id);
  WinRect MainWindowRect() const;
  void MoveTo(const WinRect& r);

  LockLogic logic_;
  std::unique_ptr<WindowTimers> timers_;
  QWidget* caption_;
  QLineEdit* user_;
  QLineEdit* password_;
  QPushButton* ok_;
  bool unlocked_ = false;
};

}  // namespace vimra
