#include "Util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Clock.h"
#include "Profile.h"

namespace vimra {

namespace {

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return buf;
}

std::mutex g_logDirMutex;
std::string g_logDir;  // guarded by g_logDirMutex; empty until set

// Largest prefix of s of at most max bytes that does not split a UTF-8
// sequence.
size_t Utf8Cut(const char* s, size_t len, size_t max) {
  if (len <= max) return len;
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Folders made for the user, as the base directory rules ask: 0700.
bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty() && mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (i < path.size()) cur += path[i];
  }
  return true;
}

// Takes the group and other rights from an open folder or file.
void RestrictToOwner(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) fchmod(fd, st.st_mode & 07700);
}

// Creates the folder for its user only, or takes group and other rights from
// an existing one; with `files`, also from the plain files directly inside
// it. Links among those files are left alone, never followed.
void MakePrivateFolder(const std::string& dir, bool files) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  RestrictToOwner(fd);
  int walk = files ? dup(fd) : -1;
  DIR* d = walk >= 0 ? fdopendir(walk) : nullptr;
  if (!d && walk >= 0) close(walk);
  if (d) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      int f = openat(fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (f < 0) continue;
      struct stat st {};
      if (fstat(f, &st) == 0 && S_ISREG(st.st_mode)) RestrictToOwner(f);
      close(f);
    }
    closedir(d);
  }
  close(fd);
}

// A file of the folder `dirfd` unless another open file holds a flock on it.
bool DeleteFileAtUnlessLocked(int dirfd, const char* name) {
  int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    if (locked) {
      errno = EBUSY;  // what the caller reports, as for a file in use
      return false;
    }
  }
  return unlinkat(dirfd, name, 0) == 0;
}

// Deletes everything inside the open folder `fd` (which it closes). Each
// step goes from the folder's descriptor, and a subfolder is opened only when
// it is a folder and not a link, so a folder swapped for a link while the
// walk runs is never entered.
void EmptyFolder(int fd) {
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) EmptyFolder(sub);
      unlinkat(fd, e->d_name, AT_REMOVEDIR);
    } else {
      DeleteFileAtUnlessLocked(fd, e->d_name);
    }
  }
  closedir(d);
}

// A Desktop Entry Exec argument: quoted, with the reserved characters
// escaped, so that a path with blanks or quotes cannot change the command.
// The quoting's escapes are escaped once more as the value is a string, whose
// own escapes are read first: a quote becomes \\", a backslash \\\\.
std::string QuoteExecArg(const std::string& arg) {
  std::string q = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$') {
      q += "\\\\";
      q += c;
    } else if (c == '\\') {
      q += "\\\\\\\\";
    } else if (c == '%') {
      q += "%%";
    } else if (c == '\n' || c == '\r') {
      q += ' ';
    } else {
      q += c;
    }
  }
  q += '"';
  return q;
}

}  // namespace

std::string GetAppDir() {
  const char* home = std::getenv("VIMRA_HOME");
  std::string dir;
  if (home && *home) {
    dir = home;
  } else {
    dir = ExecutablePath();
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  }
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string GetAppDirNoSep() {
  std::string d = GetAppDir();
  if (d.size() > 1) d.pop_back();
  return d;
}

std::string IpToString(uint32_t a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return buf;
}

uint32_t StringToIp(const char* text) {
  if (!text) return 0;
  uint32_t result = 0;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    uint32_t v = 0;
    while (*p == ' ') ++p;
    while (*p >= '0' && *p <= '9') v = (v * 10 + static_cast<uint32_t>(*p++ - '0')) & 0xFF;
    result = (result << 8) | v;
    while (*p && *p != '.') ++p;
    if (*p == '.') ++p;
  }
  return result;
}

void Base64Encode(char* dst, const uint8_t* src, size_t count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t o = 0;
  for (size_t i = 0; i < count; i += 3) {
    uint32_t b0 = src[i];
    uint32_t b1 = i + 1 < count ? src[i + 1] : 0;
    uint32_t b2 = i + 2 < count ? src[i + 2] : 0;
    uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
    dst[o++] = kAlphabet[(triple >> 18) & 0x3F];
    dst[o++] = kAlphabet[(triple >> 12) & 0x3F];
    dst[o++] = i + 1 < count ? kAlphabet[(triple >> 6) & 0x3F] : '=';
    dst[o++] = i + 2 < count ? kAlphabet[triple & 0x3F] : '=';
  }
}

std::string Base64Encode(const void* src, size_t count) {
  std::string out((count + 2) / 3 * 4, '\0');
  Base64Encode(out.data(), static_cast<const uint8_t*>(src), count);
  return out;
}

char FindInvalidNameChar(const char* name) {
  if (!name) return 0;
  for (const char* p = name; *p; ++p)
    if (std::strchr(kInvalidNameChars, *p)) return *p;
  return 0;
}

void SetLogDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_logDirMutex);
  g_logDir = dir;
}

std::string GetLogDir() {
  std::lock_guard<std::mutex> lock(g_logDirMutex);
  if (g_logDir.empty()) return GetAppDir() + "Log";
  return g_logDir;
}

void SecureAppFolders() {
  const std::string app = GetAppDir();
  MakePrivateFolder(app + "Data", true);
  MakePrivateFolder(app + "Log", true);
  MakePrivateFolder(app + "Record", false);
}

void InitLogDir() {
  SetLogDir(GetAppDir() + "Log");
  SecureAppFolders();
}

void WriteLog(const char* fmt, ...) {
  if (!fmt) return;
  constexpr size_t kMax = 2047;
  char message[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(message, sizeof message, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  size_t len = Utf8Cut(message, std::strlen(message), kMax);
  message[len] = '\0';
  // Device names and other outside texts end up here: a line break in them
  // would start lines that look like entries of their own.
  std::replace_if(
      message, message + len, [](char c) { return c == '\r' || c == '\n'; }, ' ');

  LocalTime now = LocalNow();
  char name[64];
  std::snprintf(name, sizeof name, "/%d-%d-%d.log", now.year, now.month, now.day);
  std::string path = GetLogDir() + name;

  char entry[2048 + 64];
  int m = std::snprintf(entry, sizeof entry, "Time:%d:%d:%d\nMessage:%s\n", now.hour, now.minute, now.second, message);
  if (m < 0) return;
  size_t entryLen = std::min<size_t>(static_cast<size_t>(m), kMax);

  // O_APPEND makes the single write one atomic append, so entries of
  // concurrent writers never interleave.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return;
  ssize_t ignored = write(fd, entry, entryLen);
  (void)ignored;
  close(fd);
}

bool DeleteFileUnlessLocked(const std::string& path) { return DeleteFileAtUnlessLocked(AT_FDCWD, path.c_str()); }

int DeleteDirectory(const std::string& folder) {
  // A link given in place of the folder is not entered: the folder it points
  // to is not ours to empty, and rmdir refuses the link itself.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) EmptyFolder(fd);
  return rmdir(folder.c_str()) == 0 ? 1 : 0;
}

std::string AutoRunEntryPath(const std::string& name) {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    base = std::string(home) + "/.config";
  }
  return base + "/autostart/" + name + ".desktop";
}

void SetAutoRun(const std::string& name, const std::vector<std::string>& args) {
  std::string path = AutoRunEntryPath(name);
  std::string exe = ExecutablePath();
  if (path.empty() || exe.empty()) return;
  if (!MakeDirs(path.substr(0, path.find_last_of('/')))) return;
  std::string exec = QuoteExecArg(exe);
  for (const auto& a : args) exec += " " + QuoteExecArg(a);
  std::string text =
      "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nX-GNOME-Autostart-enabled=true\n";
  SaveFileAtomically(path, text, 0600, true);
}

void RemoveAutoRun(const std::string& name) {
  std::string path = AutoRunEntryPath(name);
  if (!path.empty()) unlink(path.c_str());
}

}  // namespace vimra
