// The per-client sound thread: plays the decoded audio of the audio conduit.
// It is started before the source thread and stopped after it.
//
// Sound output is not built yet: the thread only waits for its stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "Event.h"
#include "JThread.h"

namespace vimra::vidlink {

struct ClientContext;
class CIConduit;

class CAVSound : public JThread {
 public:
  CAVSound(ClientContext* ctx, CIConduit* audioConduit);
  ~CAVSound() override;

  // Clears the stop flag and makes the sound buffers; false when they
  // cannot be made (the client does not start).
  bool PrepareBuffers();
  void FreeBuffers();
  int StartThread() { return Start("vl-sound"); }
  // Asks the thread to end and waits for it without limit.
  void Stop();

 protected:
  void* Thread() override;

 private:
  ClientContext* ctx_;
  CIConduit* conduit_;
  std::atomic<int32_t> stop_{0};
  Event stopEvent_{true, false};
};

}  // namespace vimra::vidlink
