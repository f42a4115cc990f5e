#include "Library.h"

namespace vimra::vidlink {

std::unique_lock<std::mutex> ProcessLock::Take() {
  if (!created_) return std::unique_lock<std::mutex>();
  return std::unique_lock<std::mutex>(mutex_);
}

LibraryState& Library() {
  // Never destroyed: worker threads of a client that the caller forgot to
  // stop may still read it while the process exits.
  static LibraryState* state = new LibraryState;
  return *state;
}

void SetWaitTime(int32_t connectSeconds, int32_t attempts, int32_t waitSeconds) {
  LibraryState& lib = Library();
  lib.connectTimeoutSec = connectSeconds <= 0 ? 5 : connectSeconds;
  lib.attempts = (attempts < 0 && attempts != -1) ? 1 : attempts;
  lib.waitSec = waitSeconds < 0 ? 10 : waitSeconds;
}

bool LoadCodecLibrary() {
  LibraryState& lib = Library();
  auto lock = lib.codecLibraryLock.Take();
  lib.codecLibraryLoaded = true;
  return true;
}

void ReleaseCodecLibrary() {
  LibraryState& lib = Library();
  auto lock = lib.codecLibraryLock.Take();
  lib.codecLibraryLoaded = false;
}

}  // namespace vimra::vidlink
