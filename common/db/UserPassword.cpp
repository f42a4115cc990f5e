/*
 * Hashes passwords with libsodium's crypto_pwhash and checks typed passwords against hashed or
 * clear stored values. Hashing and checking call SodiumReady first; if init failed, hashing
 * returns empty and checking returns No.
 */
#include "UserPassword.h"

#include <sodium.h>

#include <cstring>
#include <mutex>

namespace vimra::db {

namespace {

// call_once runs sodium_init once per process; a failure is remembered and never retried.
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

// rfind from position 0 is a prefix test: "$argon2id$..." matches, "x$argon2" does not.
bool IsHashedPassword(const std::string& stored) { return stored.rfind("$argon2", 0) == 0; }

PasswordMatch CheckUserPassword(const std::string& stored, const std::string& typed) {
  if (IsHashedPassword(stored)) {
    if (!SodiumReady()) return PasswordMatch::No;
    // The stored string carries its own salt and cost parameters, so nothing else is needed to
    // verify.
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0 ? PasswordMatch::Yes
                                                                                     : PasswordMatch::No;
  }
  // Hashes of one size compared in constant time: neither the length of the
  // stored value nor the place of the first difference shows in the time.
  if (!SodiumReady()) return PasswordMatch::No;
  unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
  crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), nullptr, 0);
  crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(typed.data()), typed.size(), nullptr, 0);
  return sodium_memcmp(a, b, sizeof a) == 0 ? PasswordMatch::YesClearValue : PasswordMatch::No;
}

}  // namespace vimra::db
