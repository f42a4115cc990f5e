#include "PendingImport.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The entry of `folder` whose name equals `name` regardless of case, else
// `fallback`.
std::string MatchNoCase(const std::string& folder, const std::string& name, const std::string& fallback) {
  std::string found = fallback;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        found = e->d_name;
        if (found == name) break;
      }
    }
    closedir(d);
  }
  return found;
}

std::vector<std::string> SplitName(const std::string& name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

bool PlainComponent(const std::string& part) {
  return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string::npos;
}

// Joins canonical folders and a file below `base`, each matched regardless
// of case against what exists already.
std::string Resolve(const std::string& base, const std::vector<std::string>& folders, const std::string& file) {
  std::string rel;
  for (const std::string& folder : folders) { rel += MatchNoCase(base + rel, folder, folder) + "/"; }
  return rel + MatchNoCase(base + rel, file, file);
}

bool MakeFolders(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string folder = path.substr(0, pos);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string ImportTarget(const std::string& listedName) {
  // The names a configuration package can hold: the fixed data files, map
  // pictures, map icon data and sounds, each a plain file name.
  static const char* const kDataFiles[][2] = {{"alarm.mdb", "Alarm.mdb"},     {"system data.mdb", "system data.mdb"},
                                              {"device.dat", "device.dat"},   {"group.dat", "group.dat"},
                                              {"local.dat", "local.dat"},     {"schedule.dat", "schedule.dat"},
                                              {"linkage.dat", "linkage.dat"}, {"map.dat", "map.dat"}};
  const std::vector<std::string> parts = SplitName(listedName);
  for (const std::string& part : parts)
    if (!PlainComponent(part)) return std::string();
  const std::string base = GetAppDir();
  const std::string first = Lower(parts[0]);
  if (parts.size() == 2 && first == "data") {
    for (const auto& f : kDataFiles)
      if (Lower(parts[1]) == f[0]) return Resolve(base, {"Data"}, f[1]);
    return std::string();
  }
  if (parts.size() == 3 && first == "data" && Lower(parts[1]) == "icondata" && EndsWithNoCase(parts[2], ".dat"))
    return Resolve(base, {"Data", "icondata"}, parts[2]);
  if (parts.size() == 2 && first == "map") return Resolve(base, {"Map"}, parts[1]);
  if (parts.size() == 2 && first == "sound" && EndsWithNoCase(parts[1], ".wav"))
    return Resolve(base, {"Sound"}, parts[1]);
  return std::string();
}

bool IsFileInUseElsewhere(const std::string& path) {
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return false;
  const pid_t self = getpid();
  bool inUse = false;
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  while (const dirent* p = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(p->d_name[0])) || std::atoi(p->d_name) == self) continue;
    const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());  // readable for this user's processes only
    if (!fds) continue;
    while (const dirent* f = readdir(fds)) {
      struct stat st {};
      if (f->d_name[0] != '.' && stat((fdDir + "/" + f->d_name).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
          st.st_ino == target.st_ino) {
        inUse = true;
        break;
      }
    }
    closedir(fds);
    if (inUse) break;
  }
  closedir(proc);
  return inUse;
}

int ApplyPendingImport(const std::function<void(const std::string&)>& show) {
  const std::string base = GetAppDir();
  const std::string ini = base + "temp/import.ini";
  char count[12];
  if (GetPrivateProfileString("FILECOUNT", "count", "", count, sizeof count, ini.c_str()) == 0) return -1;
  const int n = std::atoi(count);

  // Every name is checked before anything moves: an import that lists a
  // name no package can hold is not applied at all.
  std::vector<std::pair<std::string, std::string>> moves;  // key, listed name
  for (int i = 1; i <= n; ++i) {
    const std::string key = std::to_string(i);
    char name[1024];
    if (GetPrivateProfileString("FILELIST", key.c_str(), "", name, sizeof name, ini.c_str()) == 0) continue;
    if (ImportTarget(name).empty()) {
      WritePrivateProfileString("FLAG", "complete", "0", ini.c_str());
      return -6;
    }
    moves.emplace_back(key, name);
  }

  bool inUse = false;
  for (const auto& [key, name] : moves) {
    const std::string target = base + ImportTarget(name);
    std::vector<std::string> parts = SplitName(name);
    const std::string file = parts.back();
    parts.pop_back();
    const std::string source = base + "temp/" + Resolve(base + "temp/", parts, file);
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) {
      if (IsFileInUseElsewhere(target)) {
        inUse = true;
        continue;
      }
      if (!S_ISREG(st.st_mode)) return -2;
    } else if (!MakeFolders(target)) {
      return -2;
    }
    // One rename replaces the old file: it is never gone before the new
    // one stands in its place.
    if (rename(source.c_str(), target.c_str()) != 0) return -3;
    if (!WritePrivateProfileString("FILELIST", key.c_str(), "", ini.c_str())) return -4;
  }
  if (inUse) {
    if (show) show(lang::GetLangString(303));
    return -5;
  }
  WritePrivateProfileString("FLAG", "complete", "0", ini.c_str());
  unlink(ResolveFileNoCase(ini).c_str());
  return 1;
}

}  // namespace vimra
