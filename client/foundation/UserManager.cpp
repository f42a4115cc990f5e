/*
 * Carries out the user manager's list and its Add, Modify and Delete commands on table USER,
 * checking the logged-in right and name held in theApp. Open fills rows_. ClickRow sets selected_,
 * which Modify and Delete then act on. Each command changes rows_ only after its SQL succeeds.
 * Commands return a language text number for the dialog, and 0 both on success and on a silent
 * database failure.
 */
#include "UserManager.h"

#include "COV_SentinelApp.h"
#include "Database.h"
#include "UserAccounts.h"
#include "UserPassword.h"

namespace vimra {

namespace {

constexpr int kTextNameEmpty = 145;
constexpr int kTextNameInUse = 167;
constexpr int kTextNoRight = 191;
constexpr int kTextNotManager = 214;
constexpr int kTextManagerUndeletable = 216;

// Reads theApp on each call, so it follows a change of login without reopening the manager.
bool LoggedInAsSuperUser() { return theApp.m_nCurRight == kSuperUser; }

}  // namespace

int RightLevelText(int32_t right) {
  if (right == kSuperUser) return 212;
  if (right == kOrdinaryUser) return 213;
  return 0;
}

int UserManager::Open() {
  db::Recordset rs;
  // On a read failure, rows_ and the selection keep their old values.
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [USERNAME], [RIGHT] FROM [USER] ORDER BY [ID]")) return 0;
  rows_.clear();
  // -1, the value given to Int here, has no level text, so such a row's second cell stays empty.
  for (; !rs.IsEOF(); rs.MoveNext()) rows_.push_back({rs.Text("USERNAME"), rs.Int("RIGHT", -1)});
  selected_ = -1;
  return 1;
}

std::optional<UserRowView> UserManager::ClickRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    selected_ = -1;
    return std::nullopt;
  }
  // The selection is set before the lookup, so Modify and Delete act on this row even when its
  // details could not be read.
  selected_ = row;
  UserRecord user;
  if (FindUser(rows_[static_cast<size_t>(row)].name, &user) != UserLookup::Found) return std::nullopt;

  UserRowView view;
  view.name = user.name;
  view.rights = user.operate;
  // The super user gets every control. The rights tree is enabled only on rows that are not a
  // super user's, matching Modify, which keeps such rows' rights.
  if (LoggedInAsSuperUser()) {
    view.nameField = view.passwordField = view.add = view.modify = view.del = true;
    view.rightsTree = user.right != kSuperUser;
  } else if (user.name == theApp.m_strCurUser) {
    // An ordinary user may change only his own password. On any other row nothing is enabled.
    view.passwordField = view.modify = true;
  }
  return view;
}

int UserManager::Add(const UserFields& fields) {
  if (!LoggedInAsSuperUser()) return kTextNotManager;
  const std::string name = TrimName(fields.name);
  if (name.empty()) return kTextNameEmpty;
  UserRecord existing;
  switch (FindUser(name, &existing)) {
    case UserLookup::Found: return kTextNameInUse;
    case UserLookup::DbError: return 0;
    case UserLookup::NotFound: break;
  }
  const std::string hash = db::HashUserPassword(fields.password);
  if (hash.empty()) return 0;
  if (!db::ExecSql(db::SystemDb(),
                   "INSERT INTO [USER] ([USERNAME], [PASSWORD], [RIGHT], [OPERATE]) VALUES (?, ?, ?, ?)",
                   {name, hash, kOrdinaryUser, fields.rights})) {
    return 0;
  }
  // Appended without rereading the table; the selection is left unchanged.
  rows_.push_back({name, kOrdinaryUser});
  return 0;
}

int UserManager::Modify(const UserFields& fields) {
  if (selected_ < 0) return 0;
  // A reference into rows_, which nothing below adds to or removes from, so it stays valid. The
  // old name is copied because listRow.name is overwritten at the end.
  UserListRow& listRow = rows_[static_cast<size_t>(selected_)];
  const std::string oldName = listRow.name;
  const std::string name = TrimName(fields.name);
  if (name.empty()) return kTextNameEmpty;
  // An ordinary user reaches Modify only on his own row, with name and
  // rights fixed; anything else sent here is refused.
  if (!LoggedInAsSuperUser() && (oldName != theApp.m_strCurUser || name != oldName)) return kTextNoRight;
  // Uniqueness is checked only when the name changes, so keeping one's own name does not count as
  // in use.
  if (name != oldName) {
    UserRecord other;
    switch (FindUser(name, &other)) {
      case UserLookup::Found: return kTextNameInUse;
      case UserLookup::DbError: return 0;
      case UserLookup::NotFound: break;
    }
  }

  UserRecord user;
  const UserLookup found = FindUser(oldName, &user);
  if (found == UserLookup::DbError) return 0;
  if (found == UserLookup::Found) {
    // A super user's rights are not edited, and an ordinary user never
    // edits rights at all.
    const uint32_t rights = LoggedInAsSuperUser() && user.right != kSuperUser ? fields.rights : user.operate;
    std::string hash = user.password;
    // An empty password field writes back the stored form, whether a hash or an older clear value,
    // unchanged.
    if (!fields.password.empty()) {
      hash = db::HashUserPassword(fields.password);
      if (hash.empty()) return 0;
    }
    if (!db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [USERNAME] = ?, [OPERATE] = ?, [PASSWORD] = ? WHERE [ID] = ?",
                     {name, rights, hash, user.id})) {
      return 0;
    }
    // The logged-in user's own row: his login state follows, so that his
    // next right check finds him.
    if (oldName == theApp.m_strCurUser) {
      theApp.m_strCurUser = name;
      if (!fields.password.empty()) theApp.m_strCurPassword = fields.password;
    }
  }
  listRow.name = name;
  return 0;
}

int UserManager::Delete() {
  if (selected_ < 0) return 0;
  if (!LoggedInAsSuperUser()) return kTextNoRight;
  UserRecord user;
  const UserLookup found = FindUser(rows_[static_cast<size_t>(selected_)].name, &user);
  if (found == UserLookup::DbError) return 0;
  if (found == UserLookup::Found) {
    // Checked against the RIGHT value read from the table, not the list's copy.
    if (user.right == kSuperUser) return kTextManagerUndeletable;
    if (!db::ExecSql(db::SystemDb(), "DELETE FROM [USER] WHERE [ID] = ?", {user.id})) return 0;
  }
  // The selection is cleared because its index would now name another row or none.
  rows_.erase(rows_.begin() + selected_);
  selected_ = -1;
  return 0;
}

}  // namespace vimra
