#include "CreateFullPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace vimra::vidlink {

namespace {
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool CreateFullPath(const char* path) {
  if (!path || path[0] != '/') {
    errno = EINVAL;
    return false;
  }
  const std::string full(path);
  const std::string folder = full.substr(0, full.rfind('/'));
  if (folder.empty() || IsDirectory(folder)) return true;  // "" is the root

  // Every prefix that ends before a separator, then the folder itself; the
  // first one (the root) is never created.
  for (size_t sep = folder.find('/', 1);; sep = folder.find('/', sep + 1)) {
    const std::string prefix = folder.substr(0, sep);
    // The suite's user's only, as the program folder's own folders are.
    if (!IsDirectory(prefix) && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (sep == std::string::npos) break;
  }
  if (IsDirectory(folder)) return true;
  errno = ENOTDIR;
  return false;
}

}  // namespace vimra::vidlink
