/*
 * Maps drive letters to mount points read from config.ini's [RECORD ROOTS] section, starting from
 * a fresh ListRecordRoots at every call. Presence is a stat of the mapped folder, space comes from
 * statvfs or from a test reader kept under a lock, and the two path functions convert between
 * letter paths and local paths through the same mapping.
 */
#include "RecordRoots.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace {

constexpr char kSection[] = "RECORD ROOTS";

std::mutex g_readerLock;
// Copied out under the lock and called after it is released, so a reader never runs with the lock
// held.
RootSpaceReader g_reader;  // guarded by g_readerLock

std::string ConfigFile() { return GetAppDir() + "config.ini"; }

bool StatvfsSpace(const std::string& mountPoint, RootSpace* space) {
  struct statvfs s {};
  if (statvfs(mountPoint.c_str(), &s) != 0) return false;
  // Sizes are block counts times the fragment size: 1000 blocks of 4096 bytes give 4,096,000;
  // f_bavail leaves out blocks reserved for the superuser.
  space->total = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
  space->freeToUser = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  return true;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::vector<RecordRoot> ListRecordRoots() {
  std::vector<RecordRoot> roots;
  const std::string file = ConfigFile();
  for (const std::string& key : ProfileKeys(file, kSection)) {
    // Lower-case keys fold to upper case, so "d" and "D" name one letter and the first in key
    // order wins below.
    if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    const std::string value = ProfileString(file, kSection, key);
    if (value.empty() || value[0] != '/') continue;
    if (std::any_of(roots.begin(), roots.end(), [&](const RecordRoot& r) { return r.letter == letter; })) continue;
    roots.push_back({letter, WithoutTrailingSlashes(value)});
  }
  // Also taken when keys exist but none passes the checks above.
  if (roots.empty()) roots.push_back({'C', GetAppDirNoSep()});
  std::sort(roots.begin(), roots.end(), [](const RecordRoot& a, const RecordRoot& b) { return a.letter < b.letter; });
  return roots;
}

std::string RecordRootOf(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const RecordRoot& r : ListRecordRoots())
    if (r.letter == upper) return r.mountPoint;
  return std::string();
}

// stat follows links, so a link to a folder counts as present.
bool IsRecordRootPresent(char letter) {
  const std::string root = RecordRootOf(letter);
  struct stat st {};
  return !root.empty() && stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<RecordRoot> PresentRecordRoots() {
  std::vector<RecordRoot> present;
  for (const RecordRoot& r : ListRecordRoots()) {
    struct stat st {};
    if (stat(r.mountPoint.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) present.push_back(r);
  }
  return present;
}

char DefaultRecordLetter() {
  const std::vector<RecordRoot> present = PresentRecordRoots();
  if (present.empty()) return 0;
  // With D, E and F present this gives E; with only D present, D.
  return present.size() >= 2 ? present[1].letter : present[0].letter;
}

bool GetRecordRootSpace(char letter, RootSpace* space) {
  const std::string root = RecordRootOf(letter);
  if (root.empty() || !space) return false;
  RootSpaceReader reader;
  {
    std::lock_guard<std::mutex> lock(g_readerLock);
    reader = g_reader;
  }
  return reader ? reader(root, space) : StatvfsSpace(root, space);
}

void SetRootSpaceReaderForTest(RootSpaceReader reader) {
  std::lock_guard<std::mutex> lock(g_readerLock);
  g_reader = std::move(reader);
}

std::string DrivePathToLocal(const std::string& drivePath) {
  std::string path = drivePath;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return path;
  const std::string root = RecordRootOf(path[0]);
  if (root.empty()) return std::string();
  std::string rest = path.substr(2);
  // Makes "D:x" and "D:/x" alike; "D:" alone leaves rest empty and yields the root itself, or "/"
  // when the root is "/".
  if (!rest.empty() && rest[0] != '/') rest = "/" + rest;
  return root == "/" ? (rest.empty() ? "/" : rest) : root + rest;
}

std::string LocalPathToDrive(const std::string& localPath) {
  for (const RecordRoot& r : ListRecordRoots()) {
    const std::string& m = r.mountPoint;
    // The character after the mount point must be '/' or the end, so "/srv/vimra/disk10/a" is not
    // under "/srv/vimra/disk1"; roots are tried in letter order and the first that contains the
    // path wins.
    const bool under = m == "/" ? !localPath.empty() && localPath[0] == '/'
                                : localPath.compare(0, m.size(), m) == 0 &&
                                      (localPath.size() == m.size() || localPath[m.size()] == '/');
    if (!under) continue;
    std::string rest = m == "/" ? localPath : localPath.substr(m.size());
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return std::string(1, r.letter) + ":" + (rest.empty() ? std::string(1, '\\') : rest);
  }
  return std::string();
}

}  // namespace vimra
