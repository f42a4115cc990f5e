/*
 * Works on the download folder with plain POSIX calls. It derives a local name from a server path,
 * lists regular record files with their sizes, formats sizes, and deletes a file unless someone
 * holds an exclusive flock on it.
 */
#include "DownloadFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "RecordFileName.h"

namespace vimra::replayer {

std::optional<std::string> DownloadName(const std::string& remotePath) {
  const size_t cut = remotePath.find_last_of("\\/");
  // Splits at the last separator of either kind: "dir\sub/a.h264" gives "a.h264". A path that ends
  // in a separator gives "" and is refused.
  std::string name = cut == std::string::npos ? remotePath : remotePath.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::vector<DownloadedFile> ListDownloadedFiles(const std::string& folder) {
  std::vector<DownloadedFile> files;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return files;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!records::HasRecordExtension(name)) continue;
    struct stat st {};
    // lstat does not follow links, so symbolic links and directories named like records are
    // skipped.
    if (lstat(JoinFolder(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back({name, static_cast<uint64_t>(st.st_size)});
  }
  closedir(dir);
  return files;
}

std::string SizeText(uint64_t bytes) {
  char text[48];
  // There are 1048576 bytes per MB, so 1572864 bytes gives "1.5 MB".
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

DeleteOutcome DeleteDownloadedFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    // The probe lock is released by close. Only EWOULDBLOCK counts as in use, so a file that
    // cannot be opened or locked for another reason still goes on to unlink.
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (locked) return DeleteOutcome::InUse;
  }
  if (::unlink(path.c_str()) == 0) return DeleteOutcome::Deleted;
  return errno == ENOENT ? DeleteOutcome::Missing : DeleteOutcome::Failed;
}

}  // namespace vimra::replayer
