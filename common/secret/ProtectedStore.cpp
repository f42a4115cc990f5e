/*
 * Seals secrets with libsodium's secretbox under a per-user key kept in a private file in the
 * user's config folder, and opens them again. Protect loads the key, creating the file and its
 * folders on first use. It then writes a version byte, a random nonce and the authenticated
 * ciphertext. Unprotect checks that layout and only reads an existing key, so it never creates
 * one. The Base64 pair wraps the same sealed bytes as text, and every path initializes libsodium
 * once before using it.
 */
#include "ProtectedStore.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Trace.h"
#include "Util.h"

namespace vimra::secret {

namespace {

constexpr char kMod[] = "secret";
constexpr unsigned char kVersion = 1;

bool SodiumReady() {
  static std::once_flag once;
  static bool ready = false;
  // call_once makes threads that race on first use initialize libsodium once. sodium_init returns
  // 1 when it is already initialized, hence the test for >= 0.
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

std::string ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored. An unset or empty HOME falls back to "/tmp" as the
  // base.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vimra";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/.config/vimra";
}

// mkdir -p for the key's folder; the last level only for the user.
bool MakeKeyDir(const std::string& dir) {
  // Starting at 1 skips the leading "/". Each later "/" and the end mark one prefix, so
  // "/home/u/.config/vimra" creates "/home", "/home/u" and so on. A folder that exists already
  // keeps its mode.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    mode_t mode = pos == dir.size() ? 0700 : 0755;
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

enum class KeyRead { Ok, Missing, Refused };

KeyRead ReadKey(const std::string& path, unsigned char* key) {
  // With O_NOFOLLOW, a symbolic link at the key path fails with an error other than ENOENT. The
  // result is then Refused, so the key is never recreated over it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? KeyRead::Missing : KeyRead::Refused;
  struct stat st {};
  KeyRead result = KeyRead::Refused;
  // Refused covers a file with the wrong type, owner, permission bits or size. Since Refused
  // differs from Missing, LoadKey neither uses that file nor replaces it.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
      st.st_size != crypto_secretbox_KEYBYTES) {
    VTRACE_WARN(kMod, "key file %s is not private to this user or not a key; not used", path.c_str());
  } else if (read(fd, key, crypto_secretbox_KEYBYTES) == static_cast<ssize_t>(crypto_secretbox_KEYBYTES)) {
    result = KeyRead::Ok;
  }
  close(fd);
  return result;
}

// A new key is written under a temporary name and linked into place, so a
// reader never sees a short file and two first uses end with one key.
bool CreateKey(const std::string& path) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  crypto_secretbox_keygen(key);
  // The process id keeps the temporary files of concurrent processes apart. unlink clears a
  // leftover from an earlier process with the same id, which O_EXCL would otherwise reject.
  const std::string tmp = path + "." + std::to_string(getpid()) + ".new";
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0;
  if (ok) {
    ok = write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key);
    // A failed fsync fails the creation even when the write succeeded.
    ok = fsync(fd) == 0 && ok;
    close(fd);
  }
  sodium_memzero(key, sizeof key);
  // link() refuses to replace a key that appeared meanwhile: that one wins.
  if (ok && link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  // This removes the temporary name both after a successful link and after any failure.
  unlink(tmp.c_str());
  return ok;
}

bool LoadKey(unsigned char* key, bool create) {
  if (!SodiumReady()) return false;
  const std::string path = KeyFilePath();
  KeyRead r = ReadKey(path, key);
  // A new key is created only when the file is missing. The second read then loads whichever key
  // won the link race.
  if (r == KeyRead::Missing && create) {
    if (!MakeKeyDir(ConfigDir()) || !CreateKey(path)) {
      VTRACE_WARN(kMod, "cannot create the key file %s", path.c_str());
      return false;
    }
    r = ReadKey(path, key);
  }
  return r == KeyRead::Ok;
}

}  // namespace

std::string KeyFilePath() { return ConfigDir() + "/secret.key"; }

std::optional<std::string> Protect(std::string_view plain) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!LoadKey(key, true)) return std::nullopt;
  // The layout is the version byte, the nonce, the MAC and the ciphertext. Ten plain bytes give 1
  // + 24 + 16 + 10 = 51 bytes.
  std::string out(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  p[0] = kVersion;
  // Each call draws a new nonce, so sealing the same text twice gives different bytes.
  randombytes_buf(p + 1, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(p + 1 + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), p + 1, key);
  sodium_memzero(key, sizeof key);
  return out;
}

std::optional<std::string> Unprotect(std::string_view sealed) {
  constexpr size_t kOverhead = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Input that is too short or carries an unknown version is turned away before the key file is
  // touched.
  if (sealed.size() < kOverhead || static_cast<unsigned char>(sealed[0]) != kVersion) return std::nullopt;
  unsigned char key[crypto_secretbox_KEYBYTES];
  // The key is never created here, because a new key could not open anything sealed before.
  if (!LoadKey(key, false)) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string plain(sealed.size() - kOverhead, '\0');
  int rc =
      crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), p + 1 + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - 1 - crypto_secretbox_NONCEBYTES, p + 1, key);
  sodium_memzero(key, sizeof key);
  // A wrong key or any altered byte fails authentication, and the result is nullopt.
  if (rc != 0) return std::nullopt;
  return plain;
}

std::optional<std::string> ProtectBase64(std::string_view plain) {
  auto sealed = Protect(plain);
  if (!sealed) return std::nullopt;
  return Base64Encode(sealed->data(), sealed->size());
}

std::optional<std::string> UnprotectBase64(std::string_view text) {
  if (!SodiumReady()) return std::nullopt;
  // Every four characters decode to at most three bytes, plus three bytes of slack: eight
  // characters give a 9-byte buffer.
  std::string bin(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // The standard alphabet with padding is used. end must reach the end of the text, so any
  // trailing character that was not decoded fails the call.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bin.resize(len);
  return Unprotect(bin);
}

}  // namespace vimra::secret
