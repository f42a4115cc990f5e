// Threads: the source thread starts and stops a receiver; the receiver
// thread reads its socket, which does not change while it runs.
#include "CRTPReceiver.h"

#include "CRtspSession.h"
#include "ClientContext.h"
#include "NetUtil.h"
#include "Trace.h"

namespace vimra::vidlink {

CRTPReceiver::CRTPReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder, ClientContext* ctx,
                           const char* threadName)
    : session_(session), conduit_(conduit), recorder_(recorder), ctx_(ctx), threadName_(threadName) {}

void CRTPReceiver::Stop() {
  stop_ = 1;
  Join();
}

int CRTPReceiver::ReceiveFromServer(int fd, uint8_t* buffer, int size, sockaddr_storage* from, socklen_t* fromLen) {
  const int n = ReceiveDatagram(fd, buffer, static_cast<size_t>(size), from, fromLen);
  if (n <= 0) return n;
  if (n > size) {
    VTRACE_DEBUG("vidlink/rtp", "%s: datagram of %d bytes dropped", ctx_->host, n);
    return 0;
  }
  if (!SameHost(*from, session_->ServerAddress())) {
    VTRACE_DEBUG("vidlink/rtp", "%s: datagram from another host dropped", ctx_->host);
    return 0;
  }
  return n;
}

}  // namespace vimra::vidlink
