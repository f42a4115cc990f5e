// Threads: the source thread starts and stops a receiver; the receiver
// thread reads its socket, which does not change while it runs.
#include "CRTPReceiver.h"

#include <netinet/in.h>

#include "CRtspSession.h"
#include "ClientContext.h"
#include "NetUtil.h"
#include "Trace.h"

namespace vimra::vidlink {

// threadName_ keeps the pointer itself, not a copy, so the name must stay valid until StartThread
// has used it.
CRTPReceiver::CRTPReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder, ClientContext* ctx,
                           const char* threadName)
    : session_(session), conduit_(conduit), recorder_(recorder), ctx_(ctx), threadName_(threadName) {}

void CRTPReceiver::Stop() {
  // The thread sees the flag only after a receive returns, so without a shutdown of its socket the
  // join can wait up to the socket's receive time-out.
  stop_ = 1;
  Join();
}

int CRTPReceiver::ReceiveFromServer(int fd, uint8_t* buffer, int size, sockaddr_storage* from, socklen_t* fromLen) {
  const int n = ReceiveDatagram(fd, buffer, static_cast<size_t>(size), from, fromLen);
  // 0 (an empty datagram) and negative results (a failed receive) go back unchanged.
  if (n <= 0) return n;
  // A length above `size` means the datagram did not fit the buffer; it is answered as 0 so that
  // the caller never reads past the buffer.
  if (n > size) {
    VTRACE_DEBUG("vidlink/rtp", "%s: datagram of %d bytes dropped", ctx_->host, n);
    return 0;
  }
  // server_ is the address Connect stored; a datagram failing SameHost against it is answered as
  // 0, and the caller's loop keeps reading.
  if (!SameHost(*from, session_->ServerAddress())) {
    VTRACE_DEBUG("vidlink/rtp", "%s: datagram from another host dropped", ctx_->host);
    return 0;
  }
  return n;
}

void CRTPReceiver::StartReports() {
  stats_.Reset();
  reports_.Start(kRtcpReportIntervalMs, true);
}

void CRTPReceiver::CountForReports(const uint8_t* packet, const sockaddr_storage& from, bool audio) {
  stats_.Received(packet);
  // Every packet is counted, but a report is built only when the periodic timer says it is due.
  if (!reports_.Due()) return;
  const CRtspSession::Track& track = audio ? session_->AudioTrack() : session_->VideoTrack();
  uint8_t report[128];
  const int32_t n = stats_.BuildReport(report, sizeof report, session_->Ssrc(), session_->Cname());
  // No report when it could not be built or the track has no RTCP socket; Connect leaves
  // rtcpSocket at -1 until PrepareRtpSocket sets it for UDP.
  if (n <= 0 || track.rtcpSocket < 0) return;
  // The server's RTCP port, else the one after its RTP port.
  sockaddr_storage to = from;
  if (to.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&to);
    // For example, RTP from port 6970 with no server RTCP port in the SETUP reply sends the report
    // to 6971; the uint16_t cast turns 65535 + 1 into 0.
    a->sin_port =
        htons(track.serverRtcpPort != 0 ? track.serverRtcpPort : static_cast<uint16_t>(ntohs(a->sin_port) + 1));
  } else if (to.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&to);
    a->sin6_port =
        htons(track.serverRtcpPort != 0 ? track.serverRtcpPort : static_cast<uint16_t>(ntohs(a->sin6_port) + 1));
  } else {
    // A sender of any other address family gets no report.
    return;
  }
  const socklen_t length = to.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  // The result is not looked at: a report that cannot go out is simply skipped until the next one
  // is due.
  sendto(track.rtcpSocket, report, static_cast<size_t>(n), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
         length);
}

}  // namespace vimra::vidlink
