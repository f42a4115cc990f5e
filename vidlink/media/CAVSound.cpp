// Threads: the caller's thread (client start and stop) and the sound thread.
// stop_ and stopEvent_ are the only shared state.
#include "CAVSound.h"

namespace vimra::vidlink {

CAVSound::CAVSound(ClientContext* ctx, CIConduit* audioConduit) : ctx_(ctx), conduit_(audioConduit) {}

CAVSound::~CAVSound() {
  Stop();
  FreeBuffers();
}

bool CAVSound::PrepareBuffers() {
  stop_ = 0;
  stopEvent_.Reset();
  return true;
}

void CAVSound::FreeBuffers() {}

void CAVSound::Stop() {
  stop_ = 1;
  stopEvent_.Set();
  Join();
}

void* CAVSound::Thread() {
  stopEvent_.Wait();
  return nullptr;
}

}  // namespace vimra::vidlink
