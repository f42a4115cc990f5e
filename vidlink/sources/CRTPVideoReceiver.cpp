// Threads: the source thread starts and stops the receiver; the receiver
// thread reads the video socket, which does not change while it runs (the
// source closes it only after Stop). A stop wakes a blocked receive with
// shutdown().
#include "CRTPVideoReceiver.h"

#include <sys/socket.h>

#include "CRtspSession.h"
#include "Event.h"
#include "Trace.h"

namespace vimra::vidlink {

CRTPVideoReceiver::CRTPVideoReceiver(CRtspSession* session, CIConduit* conduit, Event* lostEvent,
                                     IRecord* recorder, ClientContext* ctx)
    : session_(session), conduit_(conduit), lostEvent_(lostEvent), recorder_(recorder), ctx_(ctx) {}

CRTPVideoReceiver::~CRTPVideoReceiver() { Stop(); }

void CRTPVideoReceiver::Stop() {
  stop_ = 1;
  Join();
}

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
