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

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (i < path.size()) cur += path[i];
  }
  return true;
}

// A Desktop Entry Exec argument: quoted, with the reserved characters
// escaped, so that a path with blanks or quotes cannot change the command.
std::string QuoteExecArg(const std::string& arg) {
  std::string q = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$') {
      q += '\\';
      q += c;
    } else if (c == '\\') {
      q += "\\\\\\\\";  // escaped once for the quoting, once for the string value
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

void InitLogDir() {
  std::string dir = GetAppDir() + "Log";
  SetLogDir(dir);
  mkdir(dir.c_str(), 0755);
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
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, entry, entryLen);
  (void)ignored;
  close(fd);
}

bool DeleteFileUnlessLocked(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    if (locked) return false;
  }
  return unlink(path.c_str()) == 0;
}

int DeleteDirectory(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (d) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      std::string full = folder + "/" + e->d_name;
      struct stat st {};
      if (lstat(full.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode))
        DeleteDirectory(full);
      else if (S_ISREG(st.st_mode))
        DeleteFileUnlessLocked(full);
      else
        unlink(full.c_str());
    }
    closedir(d);
  }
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
  std::string tmp = path + ".tmp~";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) std::remove(tmp.c_str());
}

void RemoveAutoRun(const std::string& name) {
  std::string path = AutoRunEntryPath(name);
  if (!path.empty()) unlink(path.c_str());
}

}  // namespace vimra
