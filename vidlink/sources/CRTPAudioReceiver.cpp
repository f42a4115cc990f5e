// Threads: as the video receiver; the audio socket is read only here.
#include "CRTPAudioReceiver.h"

#include <sys/socket.h>

#include "CRtspSession.h"

namespace vimra::vidlink {

CRTPAudioReceiver::CRTPAudioReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder,
                                     ClientContext* ctx)
    : session_(session), conduit_(conduit), recorder_(recorder), ctx_(ctx) {}

CRTPAudioReceiver::~CRTPAudioReceiver() { Stop(); }

void CRTPAudioReceiver::Stop() {
  stop_ = 1;
  Join();
}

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
