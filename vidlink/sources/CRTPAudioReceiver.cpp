// Threads: see CRTPReceiver.
#include "CRTPAudioReceiver.h"

#include <sys/socket.h>

#include "CRtspSession.h"

namespace vimra::vidlink {

CRTPAudioReceiver::CRTPAudioReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder,
                                     ClientContext* ctx)
    : CRTPReceiver(session, conduit, recorder, ctx, "vl-rtp-audio") {}

CRTPAudioReceiver::~CRTPAudioReceiver() { Stop(); }

void* CRTPAudioReceiver::Thread() {
  uint8_t packet[2048];
  for (;;) {
    ssize_t n = recv(session_->AudioSocket(), packet, sizeof packet, 0);
    if (n <= 0) return nullptr;
    HandlePacket(packet, static_cast<int>(n));
    if (stop_) return nullptr;
  }
}

void CRTPAudioReceiver::HandlePacket(uint8_t* packet, int length) {}

}  // namespace vimra::vidlink
