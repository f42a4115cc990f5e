// Threads: see CRTPReceiver. The lost event belongs to the source.
#include "CRTPVideoReceiver.h"

#include <sys/socket.h>

#include "CRtspSession.h"
#include "Event.h"
#include "Trace.h"

namespace vimra::vidlink {

CRTPVideoReceiver::CRTPVideoReceiver(CRtspSession* session, CIConduit* conduit, Event* lostEvent,
                                     IRecord* recorder, ClientContext* ctx)
    : CRTPReceiver(session, conduit, recorder, ctx, "vl-rtp-video"), lostEvent_(lostEvent) {}

CRTPVideoReceiver::~CRTPVideoReceiver() { Stop(); }

void* CRTPVideoReceiver::Thread() {
  uint8_t packet[4096];
  for (;;) {
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(session_->VideoSocket(), packet, sizeof packet, 0,
                         reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) {
      VTRACE_INFO("vidlink/rtp", "video receive ended");
      lostEvent_->Set();
      return nullptr;
    }
    session_->peer = from;
    session_->peerLen = fromLen;
    if (n >= 14) HandlePacket(packet, static_cast<int>(n));
    if (stop_) return nullptr;
  }
}

void CRTPVideoReceiver::HandlePacket(uint8_t* packet, int length) {}

}  // namespace vimra::vidlink
