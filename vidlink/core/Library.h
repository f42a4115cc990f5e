// Process-wide state of the stream library: connection timing, the two
// callbacks, the three process-wide locks and the codec library flag. One
// instance per loaded library; it outlives every client.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Vidlink.h"

namespace vimra::vidlink {

// A lock that exists only once OVNET_Startup has made it; before that,
// taking it takes nothing. It is never destroyed.
class ProcessLock {
 public:
  void Create() { created_ = true; }
  bool Created() const { return created_; }
  // An owning lock when the lock was made, an empty one otherwise.
  std::unique_lock<std::mutex> Take();

 private:
  std::mutex mutex_;
  std::atomic<bool> created_{false};
};

struct LibraryState {
  // OVNET_SetWaitTime: connect time-out in seconds, connection attempts
  // (-1 unlimited), seconds between attempts.
  std::atomic<int32_t> connectTimeoutSec{5};
  std::atomic<int32_t> attempts{1};
  std::atomic<int32_t> waitSec{10};

  std::atomic<OVNET_NotifyCallback> notifyCallback{nullptr};
  std::atomic<OVNET_DrawCallback> drawCallback{nullptr};

  // Around decoder creation and destruction, and the one-time codec
  // library loading. Decoding itself takes none of them.
  ProcessLock h264DecoderLock;
  ProcessLock jpegDecoderLock;
  ProcessLock codecLibraryLock;
  std::atomic<bool> codecLibraryLoaded{false};
};

LibraryState& Library();

// Stores the timing values, replacing out-of-range ones by the defaults
// (time-out 5 s, one attempt, 10 s).
void SetWaitTime(int32_t connectSeconds, int32_t attempts, int32_t waitSeconds);

// Makes the H.264 codec library ready; true when it is (or already was).
// libavcodec is linked, so this only records the first use.
bool LoadCodecLibrary();
// Forgets the codec library (OVNET_Cleanup).
void ReleaseCodecLibrary();

}  // namespace vimra::vidlink
