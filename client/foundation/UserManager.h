// The user manager's rules, without its window (CUserManage shows them):
// the list of users, what a click on a row shows and enables, and Add,
// Modify and Delete on table USER.
//
// The rules hold here, not only in which controls are enabled: only the
// super user adds users, deletes them or edits rights; an ordinary user
// changes his own password and nothing else; a super user's row keeps its
// rights and is never deleted. Every user added is ordinary.
//
// The list is read once by Open and then kept in step with the table by
// the commands themselves. User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vimra {

struct UserListRow {
  std::string name;
  int32_t right = 1;  // [USER].[RIGHT]
};

// The second column's language text for a RIGHT value (super manager,
// ordinary user); 0 for any other value: the cell stays empty.
int RightLevelText(int32_t right);

// What the dialog shows and enables after a click on a row.
struct UserRowView {
  std::string name;     // into the user-name field; the password field empties
  uint32_t rights = 0;  // the rights tree's check boxes
  bool nameField = false;
  bool passwordField = false;
  bool add = false;
  bool modify = false;
  bool del = false;
  bool rightsTree = false;
};

// The typed values a command takes.
struct UserFields {
  std::string name;
  std::string password;  // as typed: not trimmed, may be empty
  uint32_t rights = 0;   // the checked rights
};

class UserManager {
 public:
  // Reads the users in ID order. 0 when the table cannot be read: the
  // dialog shows "Reading the database failed" and closes.
  int Open();

  const std::vector<UserListRow>& Rows() const { return rows_; }
  int Selected() const { return selected_; }

  // A click on list row `row` (-1 when no row was hit: the selection is
  // cleared and nothing else changes). nullopt when nothing is to be shown.
  std::optional<UserRowView> ClickRow(int row);

  // The commands return the language text the dialog shows (0: none).
  // A database error ends a command silently with the list unchanged.
  int Add(const UserFields& fields);
  int Modify(const UserFields& fields);
  int Delete();

 private:
  std::vector<UserListRow> rows_;
  int selected_ = -1;
};

}  // namespace vimra
