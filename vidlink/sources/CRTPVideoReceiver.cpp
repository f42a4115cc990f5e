// Threads: see CRTPReceiver. Everything here belongs to the receiver
// thread while it runs; the lost event belongs to the source.
#include "CRTPVideoReceiver.h"

#include <sys/socket.h>

#include <new>

#include "ByteOrder.h"
#include "CRtspSession.h"
#include "Clock.h"
#include "ClientContext.h"
#include "Event.h"
#include "Trace.h"

namespace vimra::vidlink {

namespace {
// JPEG (payload type 26) gets a 4 MiB frame buffer, every other payload 2 MiB; Thread hands the
// assembler this size as its limit.
constexpr int32_t kJpegFrameBuffer = 4 * 1024 * 1024;
constexpr int32_t kFrameBuffer = 2 * 1024 * 1024;
// The 12-byte RTP header plus two more bytes; shorter packets are counted for reports but never
// reach the bit rate or the sequencer.
constexpr int32_t kMinPacket = 14;
}  // namespace

// The header declares delivery_ before assembler_, so &delivery_ points to a constructed object
// when the assembler gets it.
CRTPVideoReceiver::CRTPVideoReceiver(CRtspSession* session, CIConduit* conduit, Event* lostEvent, IRecord* recorder,
                                     ClientContext* ctx)
    : CRTPReceiver(session, conduit, recorder, ctx, "vl-rtp-video"),
      lostEvent_(lostEvent),
      delivery_(conduit, recorder, ctx),
      assembler_(RtpVideoAssembler::kUdpRules, &delivery_, ctx->host) {}

// Stops and joins before the members go, because the thread uses the sequencer, assembler and
// frame buffer.
CRTPVideoReceiver::~CRTPVideoReceiver() { Stop(); }

void* CRTPVideoReceiver::Thread() {
  // Nothing of a previous connection survives into this one.
  const int32_t size = ctx_->videoPayloadType == 26 ? kJpegFrameBuffer : kFrameBuffer;
  // Freeing the old buffer first keeps two multi-megabyte buffers from being held at once.
  frameBuffer_.reset();
  frameBuffer_.reset(new (std::nothrow) uint8_t[size]);
  if (!frameBuffer_) {
    // A failed allocation is reported as a lost connection, so the source reconnects instead of
    // waiting on a thread that receives nothing.
    lostEvent_->Set();
    return nullptr;
  }
  assembler_.Begin(frameBuffer_.get(), size);
  sequencer_.Reset();
  bitRate_.Start();
  StartReports();

  uint8_t packet[4096];
  for (;;) {
    sockaddr_storage from{};
    socklen_t fromLen = 0;
    const int n = ReceiveFromServer(session_->VideoSocket(), packet, sizeof packet, &from, &fromLen);
    if (n < 0) {
      VTRACE_INFO("vidlink/rtp", "video receive ended");
      lostEvent_->Set();
      return nullptr;
    }
    if (n > 0) {
      // RequestRetransmission sends to peer; it follows the latest sender that ReceiveFromServer
      // accepted from the server's host.
      session_->peer = from;
      session_->peerLen = fromLen;
    }
    if (n >= 12) CountForReports(packet, from, false);
    if (n >= kMinPacket) {
      // Bytes beyond the fixed 12-byte header are counted as payload.
      bitRate_.Add(n - 12, ctx_->bitRate);
      // As Sink, the sequencer hands packets back in order through ProcessPacket and asks for gaps
      // through RequestRetransmission.
      sequencer_.Push(packet, n, TickMs(), *this);
    }
    // The flag is checked after every receive, including dropped datagrams (n == 0), so a stop
    // never waits for a valid packet.
    if (stop_) return nullptr;
  }
}

void CRTPVideoReceiver::ProcessPacket(const uint8_t* packet, int32_t length) {
  assembler_.Process(packet, length, ctx_->videoPayloadType);
}

void CRTPVideoReceiver::RequestRetransmission(uint16_t sequence) {
  uint8_t request[2];
  // The request is just the missing 16-bit sequence number, big-endian, sent from the video
  // socket; its send result is not looked at.
  PutBe16(request, sequence);
  sendto(session_->VideoSocket(), request, sizeof request, MSG_NOSIGNAL,
         reinterpret_cast<const sockaddr*>(&session_->peer), session_->peerLen);
}

}  // namespace vimra::vidlink
