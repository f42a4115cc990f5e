/*
 * Reads and updates rows of table USER on the system database. FindUser fills a UserRecord, which
 * CheckPasswordOf then compares with the typed password. When a stored clear value matches,
 * CheckPasswordOf calls StoreUserPassword to replace it with its hash.
 */
#include "UserAccounts.h"

#include "Database.h"
#include "UserPassword.h"

namespace vimra {

UserLookup FindUser(const std::string& name, UserRecord* out) {
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(),
                         "SELECT [ID], [USERNAME], [PASSWORD], [RIGHT], [OPERATE] FROM [USER] WHERE [USERNAME] = ? "
                         "ORDER BY [ID]",
                         {name})) {
    return UserLookup::DbError;
  }
  // `out` is written only when a row is found. On NotFound or DbError it keeps whatever the caller
  // put there.
  if (rs.IsEOF()) return UserLookup::NotFound;
  out->id = rs.Field("ID").AsInt64();
  out->name = rs.Text("USERNAME");
  out->password = rs.Text("PASSWORD");
  out->right = rs.Int("RIGHT", kOrdinaryUser);
  out->operate = rs.Field("OPERATE").AsUInt32();
  return UserLookup::Found;
}

int StoreUserPassword(int64_t id, const std::string& password) {
  std::string hash = db::HashUserPassword(password);
  // No hash means no write: 0 is returned without touching the table.
  if (hash.empty()) return 0;
  return db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [PASSWORD] = ? WHERE [ID] = ?", {hash, id});
}

bool CheckPasswordOf(const UserRecord& user, const std::string& typed) {
  switch (db::CheckUserPassword(user.password, typed)) {
    case db::PasswordMatch::Yes: return true;
    // The rewrite's result is ignored, so a failed write does not refuse a correct password.
    case db::PasswordMatch::YesClearValue: StoreUserPassword(user.id, typed); return true;
    case db::PasswordMatch::No: break;
  }
  return false;
}

std::string TrimName(const std::string& name) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = name.find_first_not_of(blanks);
  // An empty name, or one made only of blanks, gives an empty string.
  if (first == std::string::npos) return std::string();
  size_t last = name.find_last_not_of(blanks);
  // Example: two spaces, then bob, then a tab gives first 2 and last 4, so substr(2, 3) is "bob".
  return name.substr(first, last - first + 1);
}

}  // namespace vimra
