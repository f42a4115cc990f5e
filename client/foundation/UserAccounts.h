// Rows of table USER as the login, the lock and the user manager read and
// change them. Names are compared exactly (case counts); passwords are kept
// only in their hashed form (UserPassword.h) and never logged.
// User-interface thread only (the system connection).
#pragma once

#include <cstdint>
#include <string>

namespace vimra {

inline constexpr int kSuperUser = 0;     // [USER].[RIGHT] of the super user
inline constexpr int kOrdinaryUser = 1;  // ... and of every user the client adds
inline constexpr int kMaxUserNameChars = 31;
inline constexpr int kMaxUserPasswordChars = 31;

struct UserRecord {
  int64_t id = 0;
  std::string name;
  std::string password;  // stored form: a hash, or a clear value of an older database
  int32_t right = kOrdinaryUser;
  uint32_t operate = 0;
};

enum class UserLookup { Found, NotFound, DbError };

// The first row (in ID order) whose USERNAME equals `name`.
UserLookup FindUser(const std::string& name, UserRecord* out);

// Stores the hashed form of `password` in the row. 1 on success.
int StoreUserPassword(int64_t id, const std::string& password);

// Compares a typed password with the row's stored one. A clear value of an
// older database that matches is replaced by its hash here; when that
// write fails the login still counts and the next one tries again.
bool CheckPasswordOf(const UserRecord& user, const std::string& typed);

// Trims blanks, tabs and line breaks from both ends (user names).
std::string TrimName(const std::string& name);

}  // namespace vimra
