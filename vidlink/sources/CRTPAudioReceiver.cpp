// Threads: see CRTPReceiver. The decoder states belong to the receiver
// thread while it runs.
#include "CRTPAudioReceiver.h"

#include "ByteOrder.h"
#include "CRtspSession.h"

namespace vimra::vidlink {

namespace {
constexpr int32_t kRtpHeaderSize = 12;
// The UDP receiver drops old sound above this much held in the conduit.
constexpr int32_t kFlushAbove = 1024;
}  // namespace

CRTPAudioReceiver::CRTPAudioReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder, ClientContext* ctx)
    : CRTPReceiver(session, conduit, recorder, ctx, "vl-rtp-audio"), audio_(ctx, conduit, recorder, kFlushAbove) {}

CRTPAudioReceiver::~CRTPAudioReceiver() { Stop(); }

void* CRTPAudioReceiver::Thread() {
  if (audio_.ResetDecoder() != 0) return nullptr;
  StartReports();
  uint8_t packet[2048];
  for (;;) {
    sockaddr_storage from{};
    socklen_t fromLen = 0;
    const int n = ReceiveFromServer(session_->AudioSocket(), packet, sizeof packet, &from, &fromLen);
    if (n < 0) return nullptr;
    if (n >= kRtpHeaderSize) {
      CountForReports(packet, from, true);
      audio_.DeliverRtp(packet, n, GetBe32(packet + 4));
    }
    if (stop_) return nullptr;
  }
}

}  // namespace vimra::vidlink
