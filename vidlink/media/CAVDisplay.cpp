// Threads: the source thread calls InitDecoder, ReleaseDecoder, StartThread
// and Stop; the display thread runs Thread. stop_ is the only shared word.
#include "CAVDisplay.h"

#include "ClientContext.h"

namespace vimra::vidlink {

CAVDisplay::CAVDisplay(ClientContext* ctx) : ctx_(ctx) {}

CAVDisplay::~CAVDisplay() {
  Stop();
  ReleaseDecoder();
}

bool CAVDisplay::InitDecoder() {
  ReleaseDecoder();
  stop_ = 0;
  payloadType_ = ctx_->videoPayloadType.load();
  return payloadType_ == 26 || payloadType_ == 96 || payloadType_ == 99;
}

void CAVDisplay::ReleaseDecoder() { payloadType_ = 0; }

void CAVDisplay::Stop() {
  stop_ = 1;
  Join();
}

void* CAVDisplay::Thread() { return nullptr; }

}  // namespace vimra::vidlink
