// Record drives. Settings, day keys, record paths and messages keep the
// drive letters that the suite has always stored; on this platform a letter
// names a record root, a mounted folder given in config.ini:
//
//   [RECORD ROOTS]
//   D=/srv/vimra/disk1
//   E=/mnt/backup
//
// With no mapping at all, C is the program folder. The client, the record
// player and the record file server read the same section.
//
// Every call may run on any thread; the mapping is read from config.ini at
// each call, so a changed file takes effect without a restart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vimra {

struct RecordRoot {
  char letter = 0;         // 'A'..'Z'
  std::string mountPoint;  // absolute, without a trailing '/'
};

// The mapped roots in letter order. A key that is not one letter, or a value
// that is not an absolute path, is skipped.
std::vector<RecordRoot> ListRecordRoots();

// The mount point of `letter` (either case), empty when it is not mapped.
std::string RecordRootOf(char letter);

// A root is present when it is mapped and its folder exists now.
bool IsRecordRootPresent(char letter);
// The present roots, in letter order.
std::vector<RecordRoot> PresentRecordRoots();

// The letter new settings default to: the second present root in letter
// order; with one, that one; with none, 0.
char DefaultRecordLetter();

// Total size and the space free to this user, in bytes. False when the
// root is not mapped or its file system cannot be read.
struct RootSpace {
  uint64_t total = 0;
  uint64_t freeToUser = 0;
};
bool GetRecordRootSpace(char letter, RootSpace* space);

// Tests replace the space reading (free space on demand); an empty function
// restores statvfs.
using RootSpaceReader = std::function<bool(const std::string& mountPoint, RootSpace* space)>;
void SetRootSpaceReaderForTest(RootSpaceReader reader);

// "D:\Snapshot\" or "D:/Record/Normal" becomes the same path under D's root
// with '/' separators ("/srv/vimra/disk1/Snapshot/"). A path without a
// leading "<letter>:" only has its separators turned. Empty when the letter
// is not mapped.
std::string DrivePathToLocal(const std::string& drivePath);

// The reverse for a path under a mapped root: "/srv/vimra/disk1/Record/x"
// gives "D:\Record\x". Empty when the path lies under no root.
std::string LocalPathToDrive(const std::string& localPath);

}  // namespace vimra
