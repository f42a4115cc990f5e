// Threads: the source thread starts and stops a receiver; the receiver
// thread reads its socket, which does not change while it runs.
#include "CRTPReceiver.h"

namespace vimra::vidlink {

CRTPReceiver::CRTPReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder,
                           ClientContext* ctx, const char* threadName)
    : session_(session), conduit_(conduit), recorder_(recorder), ctx_(ctx), threadName_(threadName) {}

void CRTPReceiver::Stop() {
  stop_ = 1;
  Join();
}

}  // namespace vimra::vidlink
