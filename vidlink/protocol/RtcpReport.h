// RTCP receiver reports (RFC 3550 section 6.4.2): what a client sends back
// for each RTP stream it receives, so that a server sees the client alive
// and keeps its session. The statistics follow RFC 3550 appendix A.3;
// jitter and the sender report times are not measured and go out as 0.
// Reports go out every kRtcpReportIntervalMs, the shortest interval of
// RFC 3550.
//
// One instance per received stream, on the thread that receives it.
#pragma once

#include <cstdint>

namespace vimra::vidlink {

inline constexpr uint32_t kRtcpReportIntervalMs = 5000;

class RtcpReceiverStats {
 public:
  // Every RTP packet as it arrives (at least 12 bytes).
  void Received(const uint8_t* packet);
  // A new connection: nothing received yet.
  void Reset() { *this = RtcpReceiverStats(); }
  bool HasSource() const { return received_ > 0; }

  // A receiver report about the stream's source followed by an SDES packet
  // with `cname` (at most 255 bytes): the compound packet into `out`, its
  // length; 0 when nothing was received yet or it does not fit.
  int32_t BuildReport(uint8_t* out, int32_t capacity, uint32_t ownSsrc, const char* cname);

 private:
  uint32_t ssrc_ = 0;
  uint16_t maxSequence_ = 0;
  uint32_t cycles_ = 0;  // sequence number wraps, times 65536
  uint32_t baseSequence_ = 0;
  uint32_t received_ = 0;
  uint32_t expectedPrior_ = 0;
  uint32_t receivedPrior_ = 0;
};

}  // namespace vimra::vidlink
