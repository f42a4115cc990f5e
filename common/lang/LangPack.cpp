// Language selection and text lookup.
// Threads: selection runs on the user-interface thread; text lookups may
// come from any thread. g_mutex guards g_state. The profile functions take
// their own lock inside; lock order: g_mutex, then the profile lock. Qt's
// translation is changed with g_mutex free (QtTexts.cpp).
#include "LangPack.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Profile.h"
#include "QtTexts.h"
#include "Trace.h"
#include "Util.h"

namespace vimra::lang {

namespace {

constexpr char kMod[] = "lang";
constexpr size_t kMaxText = 1023;     // characters of a language file value
constexpr size_t kMaxBuiltin = 1022;  // characters of a built-in text
constexpr size_t kMaxPath = 259;      // characters of the language file's path
constexpr size_t kMaxFontFace = 31;
constexpr char kSelected[] = "Selected Language";
constexpr char kIdToFile[] = "Language ID to File";
constexpr char kInfo[] = "Language Info";

struct State {
  int id = 0;
  std::string file;  // empty: none
  std::optional<LanguageFont> font;
  std::string toolIni;                   // empty: the client
  const BuiltinString* table = nullptr;  // null: the client's table
  size_t tableCount = 0;
};

std::mutex g_mutex;
State g_state;  // guarded by g_mutex

// The first `max` characters (UTF-8 code points) of s.
std::string CutChars(const std::string& s, size_t max) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == max) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

size_t CountChars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string ConfigIni() { return GetAppDir() + "config.ini"; }

// The ini file holding [Language ID to File] and the remembered selection.
std::string MapIni(const State& s) { return s.toolIni.empty() ? ConfigIni() : GetAppDir() + s.toolIni; }

const char* BuiltinLocked(const State& s, uint32_t id) {
  const BuiltinString* table = s.table ? s.table : kClientStrings;
  size_t count = s.table ? s.tableCount : kClientStringCount;
  for (size_t i = 0; i < count; ++i) {
    if (table[i].id == id) return table[i].text;
  }
  for (size_t i = 0; i < kSharedStringCount; ++i) {
    if (kSharedStrings[i].id == id) return kSharedStrings[i].text;
  }
  return nullptr;
}

// One printf conversion reduced to the argument it takes: 'i' int, 'l' long,
// 'L' long long, 'j' intmax_t, 'z' size_t, 't' ptrdiff_t, 'd' double,
// 'D' long double, 's' char*, 'S' wchar_t*, 'p' pointer, 'w' wint_t.
// Returns false for a text that is not a safe format.
bool ArgumentKinds(const std::string& fmt, std::string& kinds) {
  kinds.clear();
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    ++i;
    if (i >= fmt.size()) return false;  // a lone % at the end
    if (fmt[i] == '%') continue;
    while (i < fmt.size() && std::string_view("-+ #0'").find(fmt[i]) != std::string_view::npos) ++i;
    // Widths and precisions of at most three digits; '*' would take an
    // argument, and "1$" picks one by position: both are refused.
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (i >= fmt.size() || fmt[i] != '.') break;
        ++i;
      }
      size_t digits = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') ++i, ++digits;
      if (digits > 3 || (i < fmt.size() && (fmt[i] == '*' || fmt[i] == '$'))) return false;
    }
    std::string len;
    while (i < fmt.size() && std::string_view("hlLqjzt").find(fmt[i]) != std::string_view::npos) len += fmt[i++];
    if (i >= fmt.size()) return false;
    char c = fmt[i];
    char kind;
    if (std::string_view("diouxXc").find(c) != std::string_view::npos) {
      if (c == 'c' && len == "l")
        kind = 'w';
      else if (len.empty() || len == "h" || len == "hh")
        kind = 'i';
      else if (len == "l")
        kind = 'l';
      else if (len == "ll" || len == "q")
        kind = 'L';
      else if (len == "j" || len == "z" || len == "t")
        kind = len[0];
      else
        return false;
    } else if (std::string_view("eEfFgGaA").find(c) != std::string_view::npos) {
      if (len.empty() || len == "l")
        kind = 'd';
      else if (len == "L")
        kind = 'D';
      else
        return false;
    } else if (c == 's') {
      if (len.empty())
        kind = 's';
      else if (len == "l")
        kind = 'S';
      else
        return false;
    } else if (c == 'p' && len.empty()) {
      kind = 'p';
    } else {
      return false;  // %n writes through an argument; anything else is unknown
    }
    kinds += kind;
  }
  return true;
}

std::string FileString(const std::string& file, uint32_t id) {
  if (file.empty()) return std::string();
  return CutChars(ProfileString(file, "String", std::to_string(id)), kMaxText);
}

// Qt's own texts follow the language of the file whose texts are used, so
// that a file taken without a valid header leaves them in Qt's English.
void FollowCurrentFile() {
  std::string file;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    file = g_state.file;
  }
  FollowQtLanguage(file.empty() ? 0 : GetPrivateProfileInt(kInfo, "Language ID", 0, file.c_str()));
}

int SelectLocked(int id) {
  const std::string mapIni = MapIni(g_state);
  std::string name = CutChars(ProfileString(mapIni, kIdToFile, std::to_string(id)), kMaxPath - 1);
  if (name.empty()) return 0;
  std::string path = GetAppDir() + name;
  if (CountChars(path) > kMaxPath) return 0;

  // The file becomes current even when its header fails the check below:
  // its texts are used where it has them, but it is not remembered.
  g_state.file = path;
  int fileId = GetPrivateProfileInt(kInfo, "Language ID", 0, path.c_str());
  if ((fileId & 0xFFFF) == 0) {
    VTRACE_WARN(kMod, "%s has no valid [Language Info] Language ID", path.c_str());
    return 0;
  }
  g_state.id = id;
  WritePrivateProfileString(kSelected, "Language ID", std::to_string(id).c_str(), mapIni.c_str());

  std::string face = CutChars(ProfileString(path, kInfo, "Font Name"), kMaxFontFace);
  if (face.empty()) {
    g_state.font.reset();
  } else {
    int size = GetPrivateProfileInt(kInfo, "Font Size", 0, path.c_str());
    g_state.font = LanguageFont{face, size > 0 ? size : 0};
  }
  return 1;
}

}  // namespace

void SetBuiltinStrings(const BuiltinString* table, size_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.table = table;
  g_state.tableCount = count;
}

const char* BuiltinText(uint32_t id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return BuiltinLocked(g_state, id);
}

void SetToolIni(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.toolIni = fileName;
}

int LoadLanguage() {
  std::string toolIni;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    toolIni = g_state.toolIni;
  }
  int id = GetPrivateProfileInt(kSelected, "Language ID", 0, ConfigIni().c_str());
  std::string mapIni = ConfigIni();
  if (!toolIni.empty()) {
    mapIni = GetAppDir() + toolIni;
    if (id == 0) id = GetPrivateProfileInt(kSelected, "Language ID", 0, mapIni.c_str());
  }
  std::string name;
  if (id != 0) name = CutChars(ProfileString(mapIni, kIdToFile, std::to_string(id)), kMaxPath);
  if (name.empty()) {
    FollowCurrentFile();
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.file = GetAppDir() + name;
  }
  SelectLanguage(id);
  return id;
}

int SelectLanguage(int id) {
  int result;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    result = SelectLocked(id);
  }
  FollowCurrentFile();
  return result;
}

int CurrentLanguageId() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.id;
}

std::string CurrentLanguageFile() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.file;
}

std::optional<LanguageFont> CurrentLanguageFont() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.font;
}

std::string GetLangString(uint32_t id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string text = FileString(g_state.file, id);
  if (!text.empty()) return text;
  const char* builtin = BuiltinLocked(g_state, id);
  return builtin ? CutChars(builtin, kMaxBuiltin) : std::string();
}

bool SameConversions(const std::string& text, const char* expected) {
  std::string a, b;
  return expected && ArgumentKinds(text, a) && ArgumentKinds(expected, b) && a == b;
}

std::string GetLangFormat(uint32_t id, const char* expected) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string text = FileString(g_state.file, id);
  if (!text.empty()) {
    if (SameConversions(text, expected)) return text;
    VTRACE_WARN(kMod, "language text %u does not match the format %s; using the built-in text", id, expected);
  }
  const char* builtin = BuiltinLocked(g_state, id);
  if (builtin && SameConversions(builtin, expected)) return CutChars(builtin, kMaxBuiltin);
  if (builtin) VTRACE_ERROR(kMod, "built-in text %u does not match the format %s", id, expected);
  return std::string();
}

std::string LangFormat(uint32_t id, const char* expected, ...) {
  std::string fmt = GetLangFormat(id, expected);
  if (fmt.empty()) return fmt;
  va_list ap;
  va_start(ap, expected);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt.c_str(), ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt.c_str(), ap2);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

std::optional<std::string> LangFileValue(const std::string& section, const std::string& key) {
  std::string file = CurrentLanguageFile();
  if (file.empty()) return std::nullopt;
  std::string value = ProfileString(file, section, key);
  if (value.empty()) return std::nullopt;
  return CutChars(value, kMaxText);
}

void ResetLanguageForTest() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State();
  }
  FollowQtLanguage(0);
}

std::optional<int> LanguageIdFromIni(const std::string& configIni) {
  // Up to 7 characters each, as the values were read into small buffers.
  char plang[8] = {};
  char slang[8] = {};
  if (GetPrivateProfileString("LANG", "plang", "", plang, sizeof plang, configIni.c_str()) == 0 ||
      GetPrivateProfileString("LANG", "slang", "", slang, sizeof slang, configIni.c_str()) == 0)
    return std::nullopt;
  return ((std::atoi(slang) & 0x3F) << 10) | std::atoi(plang);
}

}  // namespace vimra::lang
