// The user manager (dialog 149): the list of users, the rights tree with
// check boxes, the name and password fields and Add, Modify, Delete.
// UserManager holds its rules and refuses what the logged-in user may not
// do, whatever the controls allow.
#pragma once

#include <QDialog>

#include "UserManager.h"

class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;

namespace vimra {

class UserListModel;

class CUserManage : public QDialog {
 public:
  explicit CUserManage(QWidget* parent = nullptr);
  ~CUserManage() override;

  // Set-up; 0 when the users cannot be read ("Reading the database
  // failed" was shown; the dialog does not run).
  int Setup();
  // Setup and the modal run.
  void Run();

  // A click in the list at a row (-1: beside the rows).
  void OnClickUserList(int row);
  void OnAddUser();
  void OnModifyUser();
  void OnDeleteUser();

  uint32_t GetCheckedRights() const;
  void SetCheckedRights(uint32_t mask);

  UserManager& Rules() { return rules_; }
  QTableView* List() const { return list_; }
  QTreeWidget* RightsTree() const { return tree_; }
  QLineEdit* NameField() const { return name_; }
  QLineEdit* PasswordField() const { return password_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* ModifyButton() const { return modify_; }
  QPushButton* DeleteButton() const { return delete_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowResult(int textId);
  void RefreshList();

  UserManager rules_;
  UserListModel* model_;
  QTableView* list_;
  QTreeWidget* tree_;
  QLineEdit* name_;
  QLineEdit* password_;
  QPushButton* add_;
  QPushButton* modify_;
  QPushButton* delete_;
};

}  // namespace vimra
