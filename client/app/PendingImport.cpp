/*
 * Moves the files that a configuration import left under temp/ into the program folder at
 * start-up. ApplyPendingImport reads the count and the list from temp/import.ini and refuses the
 * whole import if any listed name has no package place. It then renames each file into place,
 * skipping files that another process holds open, as IsFileInUseElsewhere reports. Each list entry
 * is cleared after its move, so a later start resumes with only what is left.
 */
#include "PendingImport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "ConfigPackageNames.h"
#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace {

// Creates every parent folder of path but not path itself, starting after the first character: for
// "/a/b/c.ini" it makes "/a" and "/a/b". A folder that already exists is accepted; any other mkdir
// failure gives false.
bool MakeFolders(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string folder = path.substr(0, pos);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool IsFileInUseElsewhere(const std::string& path) {
  struct stat target {};
  // A file that cannot be stat-ed is reported as not in use.
  if (stat(path.c_str(), &target) != 0) return false;
  const pid_t self = getpid();
  bool inUse = false;
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  while (const dirent* p = readdir(proc)) {
    // Only numeric entries of /proc are processes; this process's own handles are skipped.
    if (!std::isdigit(static_cast<unsigned char>(p->d_name[0])) || std::atoi(p->d_name) == self) continue;
    const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());  // readable for this user's processes only
    if (!fds) continue;
    while (const dirent* f = readdir(fds)) {
      struct stat st {};
      // Each descriptor link is followed by stat and compared by device and inode, so a match
      // holds whatever path the other process opened the file by.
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
  // An empty count gives -1. A non-numeric count becomes 0 through atoi, which lists nothing, so
  // the import completes and the ini is removed.
  if (GetPrivateProfileString("FILECOUNT", "count", "", count, sizeof count, ini.c_str()) == 0) return -1;
  const int n = std::atoi(count);

  // Every name is checked before anything moves: an import that lists a
  // name no package can hold is not applied at all.
  std::vector<std::pair<std::string, std::string>> moves;  // key, listed name
  for (int i = 1; i <= n; ++i) {
    const std::string key = std::to_string(i);
    char name[1024];
    // Entries cleared by an earlier, interrupted start read as empty and are skipped.
    if (GetPrivateProfileString("FILELIST", key.c_str(), "", name, sizeof name, ini.c_str()) == 0) continue;
    if (ConfigPackageLocalPath(name).empty()) {
      // The flag is reset so that no later start tries this import again.
      WritePrivateProfileString("FLAG", "complete", "0", ini.c_str());
      return -6;
    }
    moves.emplace_back(key, name);
  }

  bool inUse = false;
  for (const auto& [key, name] : moves) {
    const std::string place = ConfigPackageLocalPath(name);
    const std::string target = base + place;
    const std::string source = base + "temp/" + place;
    struct stat st {};
    // lstat does not follow a link at the target, so a link there counts as something other than a
    // regular file and gives -2.
    if (lstat(target.c_str(), &st) == 0) {
      if (IsFileInUseElsewhere(target)) {
        inUse = true;
        // A file in use stays in temp/ with its list entry intact while the loop goes on with the
        // others.
        continue;
      }
      if (!S_ISREG(st.st_mode)) return -2;
    } else if (!MakeFolders(target)) {
      return -2;
    }
    // One rename replaces the old file: it is never gone before the new
    // one stands in its place.
    if (rename(source.c_str(), target.c_str()) != 0) return -3;
    // Clearing the entry right after its move keeps a start interrupted here from moving that file
    // again.
    if (!WritePrivateProfileString("FILELIST", key.c_str(), "", ini.c_str())) return -4;
  }
  if (inUse) {
    // The flag stays "1", so the next start retries the entries still listed.
    if (show) show(lang::GetLangString(303));
    return -5;
  }
  WritePrivateProfileString("FLAG", "complete", "0", ini.c_str());
  // The list file is removed under whatever letter case its name has on disk.
  unlink(ResolveFileNoCase(ini).c_str());
  return 1;
}

}  // namespace vimra
