#include "UserPassword.h"

#include <sodium.h>

#include <cstring>
#include <mutex>

namespace vimra::db {

namespace {

bool SodiumReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

}  // namespace

std::string HashUserPassword(const std::string& password) {
  if (!SodiumReady()) return std::string();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::string();
  }
  return out;
}

bool IsHashedPassword(const std::string& stored) { return stored.rfind("$argon2", 0) == 0; }

PasswordMatch CheckUserPassword(const std::string& stored, const std::string& typed) {
  if (IsHashedPassword(stored)) {
    if (!SodiumReady()) return PasswordMatch::No;
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0 ? PasswordMatch::Yes
                                                                                     : PasswordMatch::No;
  }
  if (stored.size() != typed.size()) return PasswordMatch::No;
  return sodium_memcmp(stored.data(), typed.data(), stored.size()) == 0 ? PasswordMatch::YesClearValue
                                                                        : PasswordMatch::No;
}

}  // namespace vimra::db
