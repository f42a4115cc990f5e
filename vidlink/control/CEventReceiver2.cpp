// Threads: the source thread registers, starts, closes and stops; the
// receiver thread runs Thread. stop_ is the only shared word.
#include "CEventReceiver2.h"

namespace vimra::vidlink {

CEventReceiver2::CEventReceiver2(ClientContext* ctx, CRtspSession* session)
    : ctx_(ctx), session_(session) {}

CEventReceiver2::~CEventReceiver2() { Stop(); }

int CEventReceiver2::Register() { return 0; }

void CEventReceiver2::CloseSocket() {}

void CEventReceiver2::Stop() {
  stop_ = 1;
  Join();
}

void* CEventReceiver2::Thread() { return nullptr; }

}  // namespace vimra::vidlink
