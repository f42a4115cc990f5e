#include "ServedRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

#include "RecordFileName.h"
#include "RecordRoots.h"

namespace vimra::depot {

namespace {

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

bool IsUnder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool InRecordFolders(const std::string& real) {
  for (const RecordRoot& root : ListRecordRoots()) {
    for (const char* kind : {"/Record/Normal", "/Record/Alarm"})
      if (IsUnder(real, RealPath(root.mountPoint + kind))) return true;
  }
  return false;
}

}  // namespace

int OpenServedRecord(const std::string& drivePath, uint64_t* size) {
  // Only the drive paths that searches hand out: a letter, ":" and a separator.
  if (drivePath.size() < 3 || !std::isalpha(static_cast<unsigned char>(drivePath[0])) || drivePath[1] != ':' ||
      (drivePath[2] != '\\' && drivePath[2] != '/')) {
    return -1;
  }
  const std::string local = DrivePathToLocal(drivePath);
  if (local.empty()) return -1;
  // O_NONBLOCK: opening a FIFO that someone placed there must not hang.
  const int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat opened {};
  struct stat named {};
  // The real path is checked, and the open file must be the one found there,
  // so a link swapped in between the two looks cannot widen what is served.
  const std::string real = RealPath(local);
  const bool served = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && !real.empty() &&
                      stat(real.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                      named.st_ino == opened.st_ino && records::HasRecordExtension(real) && InRecordFolders(real) &&
                      static_cast<uint64_t>(opened.st_size) <= UINT32_MAX;
  if (!served) {
    close(fd);
    return -1;
  }
  *size = static_cast<uint64_t>(opened.st_size);
  return fd;
}

}  // namespace vimra::depot
