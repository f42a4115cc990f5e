// Makes sure that the folder of a record or snapshot file exists, creating
// the missing folders from the outermost in, each for the suite's user only
// (0700). The path must be absolute: a relative one would land wherever the
// process happens to run.
#pragma once

namespace vimra::vidlink {

// True when the folder of `path` exists as a directory (now). On failure
// errno says why (EINVAL for a path that is not absolute).
bool CreateFullPath(const char* path);

}  // namespace vimra::vidlink
