// Stored form of the client's user passwords (column [USER].[PASSWORD]):
// libsodium's crypto_pwhash string (Argon2id with a random 16-byte salt and
// its cost parameters, all in one "$argon2id$..." text). A stored value not
// in that form is a clear password from an older database.
#pragma once

#include <string>

namespace vimra::db {

// The stored form of a password; a fresh salt every call. Empty only when
// the hashing itself failed (out of memory).
std::string HashUserPassword(const std::string& password);

// True when the stored value is in the hashed form.
bool IsHashedPassword(const std::string& stored);

enum class PasswordMatch {
  No,
  Yes,
  // Matched a clear value of an older database: the caller stores
  // HashUserPassword(typed) in its place.
  YesClearValue,
};

// Compares a typed password with the stored value, exactly (case counts);
// the empty password is a valid password.
PasswordMatch CheckUserPassword(const std::string& stored, const std::string& typed);

}  // namespace vimra::db
