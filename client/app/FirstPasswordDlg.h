// The first login of a super user who has no password yet: the client does
// not open its main window before that user has chosen one.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;
class QLabel;

namespace vimra {

// True when the user exists with the super-user level and the empty
// password.
bool NeedsFirstPassword(const std::string& user);

class CFirstPasswordDlg : public QDialog {
 public:
  CFirstPasswordDlg(const std::string& user, QWidget* parent = nullptr);
  QLineEdit* PasswordEdit() const { return password_; }
  QLineEdit* RepeatEdit() const { return repeat_; }
  // Stores the hash of the new password; a failed write keeps the dialog
  // open with the database message.
  void accept() override;
  const std::string& Password() const { return chosen_; }

 private:
  void UpdateOk();

  std::string user_;
  std::string chosen_;
  QLineEdit* password_;
  QLineEdit* repeat_;
  QLabel* hint_;
  QPushButton* ok_;
};

}  // namespace vimra
