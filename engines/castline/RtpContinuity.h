// One numbering per relayed track for as long as the relay serves it. A
// device that comes back after a restart or a lost connection starts its
// RTP sequence numbers and timestamps again from values of its own; sent on
// unchanged they would jump back under the SSRC the clients already know,
// and players would take the new pictures for late ones. So the first
// upstream's numbers go out as they are, and each later upstream is moved
// on to follow what the clients last got: its sequence numbers right after
// the last one, its timestamps after the last one by the time that passed
// in between, in the track's clock. Pure arithmetic; the source thread
// owns each object.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vimra::castline {

// The RTP clock rate of the first "video" or "audio" media section of a
// stream description: its first format's a=rtpmap rate, or the rate of a
// static payload type, else `fallback`.
uint32_t TrackClockRate(std::string_view sdp, std::string_view media, uint32_t fallback);

class TrackContinuity {
 public:
  using Clock = std::chrono::steady_clock;

  // A new upstream begins on this track; its first RTP packet sets how
  // its numbers are moved. `clockRate` is its RTP clock in Hz.
  void BeginUpstream(uint32_t clockRate);

  // An RTP packet of the track, rewritten in place (sequence number,
  // timestamp, SSRC); `now` is when it goes to the clients. A packet whose
  // header is not RTP version 2 is left as it is.
  void Rtp(uint8_t* packet, size_t length, Clock::time_point now);

  // An RTCP compound packet of the track: the SSRC of the upstream becomes
  // the clients' and a sender report's RTP timestamp is moved as the RTP
  // packets are. False when it should not go out: the upstream has sent no
  // RTP packet yet, so its numbers cannot be moved.
  bool Rtcp(uint8_t* packet, size_t length) const;

 private:
  uint32_t clockRate_ = 90000;
  bool sentAny_ = false;      // since the first upstream
  bool upstreamSet_ = false;  // the offsets of the current upstream are known
  uint16_t sequenceOffset_ = 0;
  uint32_t timestampOffset_ = 0;
  uint32_t upstreamSsrc_ = 0;
  uint32_t clientSsrc_ = 0;
  // The newest (in RTP's wrapping order) numbers the clients got, and when
  // the last packet went.
  uint16_t lastSequence_ = 0;
  uint32_t lastTimestamp_ = 0;
  Clock::time_point lastSent_{};
};

}  // namespace vimra::castline
