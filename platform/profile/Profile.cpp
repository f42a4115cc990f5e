#include "Profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

namespace vimra {

namespace {

std::recursive_mutex g_profileMutex;

const char kBom[] = "\xEF\xBB\xBF";

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

// The parsed form of one ini file. Lines are kept verbatim so that a rewrite
// changes only the line it means to change.
struct IniFile {
  bool exists = false;
  bool bom = false;
  std::string eol = "\n";
  std::vector<std::string> lines;  // without line endings
  bool finalEol = true;            // the last line ended with a line break
};

// "[name]" -> name; nullopt for other lines.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// "key=value" -> key; nullopt for lines without '=' or with an empty key.
std::optional<std::string> KeyOf(const std::string& line) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return std::nullopt;
  std::string k = Trim(line.substr(0, eq));
  if (k.empty()) return std::nullopt;
  return k;
}

std::string ValueOf(const std::string& line) {
  std::string v = Trim(line.substr(line.find('=') + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

IniFile Load(const std::string& path) {
  IniFile f;
  std::ifstream in(path, std::ios::binary);
  if (!in) return f;
  f.exists = true;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.compare(0, 3, kBom) == 0) {
    f.bom = true;
    text.erase(0, 3);
  }
  size_t firstNl = text.find('\n');
  if (firstNl != std::string::npos && firstNl > 0 && text[firstNl - 1] == '\r') f.eol = "\r\n";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line;
    if (nl == std::string::npos) {
      line = text.substr(pos);
      pos = text.size();
      f.finalEol = false;
    } else {
      line = text.substr(pos, nl - pos);
      pos = nl + 1;
      f.finalEol = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    f.lines.push_back(std::move(line));
  }
  return f;
}

bool Save(const std::string& path, const IniFile& f) {
  std::string text;
  if (f.bom) text += kBom;
  for (size_t i = 0; i < f.lines.size(); ++i) {
    text += f.lines[i];
    if (i + 1 < f.lines.size() || f.finalEol) text += f.eol;
  }
  return SaveFileAtomically(path, text, 0600, true);
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n"); }

// Names that would read back as something else: a key starting with "[" is
// taken for a section header, a key's "=" ends the key early, and a
// section's "]" ends its header early.
bool KeyReadsBackOtherwise(const char* key) { return key && (std::strchr(key, '=') || Trim(key).rfind('[', 0) == 0); }
bool SectionReadsBackOtherwise(const char* section) { return std::strchr(section, ']') != nullptr; }

// Index range [begin, end) of the lines of a section, header excluded; the
// header itself is at begin - 1. nullopt when the section is missing.
std::optional<std::pair<size_t, size_t>> FindSection(const IniFile& f, const std::string& section) {
  for (size_t i = 0; i < f.lines.size(); ++i) {
    auto s = SectionOf(f.lines[i]);
    if (!s || !EqualNoCase(*s, section)) continue;
    size_t end = i + 1;
    while (end < f.lines.size() && !SectionOf(f.lines[end])) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const IniFile& f, std::pair<size_t, size_t> range, const std::string& key) {
  for (size_t i = range.first; i < range.second; ++i) {
    auto k = KeyOf(f.lines[i]);
    if (k && EqualNoCase(*k, key)) return i;
  }
  return std::nullopt;
}

// Copies a list of names as "a\0b\0\0", cut to fit as the Windows call does.
uint32_t CopyList(const std::vector<std::string>& names, char* out, uint32_t size) {
  if (size == 0) return 0;
  if (size == 1) {
    out[0] = '\0';
    return 0;
  }
  uint32_t pos = 0;
  for (const std::string& n : names) {
    for (char c : n) {
      if (pos + 2 >= size) {  // room must stay for the two terminators
        out[pos] = '\0';
        out[pos + 1] = '\0';
        return size - 2;
      }
      out[pos++] = c;
    }
    if (pos + 2 >= size) {
      out[pos] = '\0';
      out[pos + 1] = '\0';
      return size - 2;
    }
    out[pos++] = '\0';
  }
  out[pos] = '\0';
  return pos;
}

uint32_t CopyValue(const std::string& v, char* out, uint32_t size) {
  if (size == 0 || !out) return 0;
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(v.size(), size - 1));
  std::memcpy(out, v.data(), n);
  out[n] = '\0';
  return n;
}

std::vector<std::string> SectionNames(const IniFile& f) {
  std::vector<std::string> names;
  for (const auto& l : f.lines)
    if (auto s = SectionOf(l)) names.push_back(*s);
  return names;
}

std::vector<std::string> KeyNames(const IniFile& f, const std::string& section) {
  std::vector<std::string> names;
  auto range = FindSection(f, section);
  if (!range) return names;
  for (size_t i = range->first; i < range->second; ++i)
    if (auto k = KeyOf(f.lines[i])) names.push_back(*k);
  return names;
}

std::optional<std::string> Lookup(const IniFile& f, const std::string& section, const std::string& key) {
  auto range = FindSection(f, section);
  if (!range) return std::nullopt;
  auto k = FindKey(f, *range, key);
  if (!k) return std::nullopt;
  return ValueOf(f.lines[*k]);
}

}  // namespace

bool SaveFileAtomically(const std::string& path, std::string_view text, mode_t mode, bool keepExistingMode) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    // A link (or anything else that is not a plain file) in place of the file
    // may point anywhere: it is neither written through nor replaced.
    if (!S_ISREG(st.st_mode)) return false;
    if (keepExistingMode) mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }
  // A fresh name made with O_EXCL beside the file, so that nothing planted
  // there in advance can catch the write, and the rename stays in one file
  // system.
  size_t slash = path.find_last_of('/');
  std::string tmp = slash == std::string::npos ? "." + path + ".XXXXXX"
                                               : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string ResolveFileNoCase(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return path;
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return path;
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  if (found.empty()) return path;
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

std::string ResolvePathNoCase(const std::string& root, const std::string& relative) {
  std::string path = root;
  for (size_t start = 0; start < relative.size();) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > start) path = ResolveFileNoCase(path + "/" + relative.substr(start, slash - start));
    start = slash + 1;
  }
  return path;
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* out, uint32_t size,
                                 const char* file) {
  if (!file || !out || size == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_profileMutex);
  IniFile f = Load(ResolveFileNoCase(file));
  if (!section) return CopyList(SectionNames(f), out, size);
  if (!key) return CopyList(KeyNames(f, section), out, size);
  auto v = Lookup(f, section, key);
  if (v) return CopyValue(*v, out, size);
  std::string d = def ? def : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  return CopyValue(d, out, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  if (!file || !section || !key) return def;
  std::lock_guard<std::recursive_mutex> lock(g_profileMutex);
  IniFile f = Load(ResolveFileNoCase(file));
  auto v = Lookup(f, section, key);
  if (!v) return def;
  const char* p = v->c_str();
  bool neg = false;
  if (*p == '-' || *p == '+') neg = (*p++ == '-');
  long long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p++ - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (neg) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<int>(n);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!file || !section) return false;
  // A line break would end the line early and let the rest of the text
  // stand as lines of its own: a key or a whole section of its choosing.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (SectionReadsBackOtherwise(section) || KeyReadsBackOtherwise(key)) return false;
  std::lock_guard<std::recursive_mutex> lock(g_profileMutex);
  std::string path = ResolveFileNoCase(file);
  IniFile f = Load(path);
  if (!f.exists) {
    if (!key || !value) return true;  // nothing to delete
    if (f.eol.empty()) f.eol = "\n";
  }
  auto range = FindSection(f, section);
  if (!key) {
    if (!range) return true;
    f.lines.erase(f.lines.begin() + static_cast<long>(range->first - 1),
                  f.lines.begin() + static_cast<long>(range->second));
    return Save(path, f);
  }
  std::string line = std::string(key) + "=" + (value ? value : "");
  if (!range) {
    if (!value) return true;
    if (!f.lines.empty() && !f.finalEol) f.finalEol = true;
    f.lines.push_back("[" + std::string(section) + "]");
    f.lines.push_back(line);
    f.finalEol = true;
    return Save(path, f);
  }
  auto k = FindKey(f, *range, key);
  if (k) {
    if (value)
      f.lines[*k] = line;
    else
      f.lines.erase(f.lines.begin() + static_cast<long>(*k));
    return Save(path, f);
  }
  if (!value) return true;
  // After the section's last non-blank line, so blank separators stay below.
  size_t at = range->second;
  while (at > range->first && Trim(f.lines[at - 1]).empty()) --at;
  f.lines.insert(f.lines.begin() + static_cast<long>(at), line);
  if (at == f.lines.size() - 1) f.finalEol = true;
  return Save(path, f);
}

std::string ProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def) {
  std::lock_guard<std::recursive_mutex> lock(g_profileMutex);
  IniFile f = Load(ResolveFileNoCase(file));
  auto v = Lookup(f, section, key);
  return v ? *v : def;
}

std::vector<std::string> ProfileSectionNames(const std::string& file) {
  std::lock_guard<std::recursive_mutex> lock(g_profileMutex);
  return SectionNames(Load(ResolveFileNoCase(file)));
}

std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section) {
  std::lock_guard<std::recursive_mutex> lock(g_profileMutex);
  return KeyNames(Load(ResolveFileNoCase(file)), section);
}

}  // namespace vimra
