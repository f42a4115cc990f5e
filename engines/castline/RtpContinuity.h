// One numbering per relayed track for as long as the relay serves it. A
// device that comes back after a restart or a lost connection starts its
// RTP sequence numbers and timestamps again from values of its own; sent on
// unchanged they would jump back under the SSRC the clients already know,
// and players would take the new pictures for late ones. So the first
// upstream's numbers go out as they are, and each later upstream is moved
// on to follow what the clients last got: its sequence numbers right after
// the last one, its timestamps after the last one by the time that passed
// in between, in the track's clock. A device that starts a new SSRC within
// a session is moved on in the same way, once the new SSRC has shown that
// it is the stream: kProof packets of it one after the other, in sequence
// and with no packet of the current SSRC between them (a stray of a third
// SSRC among them breaks nothing). Its first packets wait for that and
// then go out first; a packet of another SSRC that proves nothing (a
// stray among the device's packets) goes nowhere, and the track stays on
// its SSRC. The first packet of an upstream sets its SSRC at once: there
// is no stream yet to stay on. Packets the clients could not take for the
// described stream (not RTP version 2, a header longer than the packet, a
// report of another source, the device's BYE, feedback and extended
// reports) are left out, every SSRC field that goes out is the clients',
// and a payload type the device changed for the same codec goes out as
// the one the clients were told. Pure arithmetic and description texts;
// the source thread owns each object.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vimra::castline {

// The RTP clock rate of the first "video" or "audio" media section of a
// stream description: its first format's a=rtpmap rate, or the rate of a
// static payload type, else `fallback`.
uint32_t TrackClockRate(std::string_view sdp, std::string_view media, uint32_t fallback);

// How the first "video" or "audio" media section of a description carries
// its track: its first format (the payload type, -1 when it is no number)
// and that format's a=rtpmap encoding in capitals ("H264/90000", empty
// without an rtpmap line). Payload types are numbers: "096" is 96.
struct TrackFormat {
  bool present = false;
  int payloadType = -1;
  std::string encoding;
};
TrackFormat DescribedFormat(std::string_view sdp, std::string_view media);

// Whether clients told of `told` can take a stream described as `now`, the
// payload type put back to told's where it differs: both absent, the same
// type and encoding, or the same named encoding under two numbered types.
bool SameCodec(const TrackFormat& told, const TrackFormat& now);

// The first `media` section of `sdp` with payload type `from` called `to`,
// in its m= line and its rtpmap, fmtp and rtcp-fb lines; the section's
// lines of `to` that its m= line did not list go, so that one number keeps
// one format. False, and `sdp` unchanged, when the section does not list
// `from` or lists `to` already.
bool RenumberPayloadType(std::string* sdp, std::string_view media, int from, int to);

class TrackContinuity {
 public:
  using Clock = std::chrono::steady_clock;

  // A new upstream begins on this track; its first RTP packet sets how
  // its numbers are moved. `clockRate` is its RTP clock in Hz. Its packets
  // of payload type `upstreamType` go out as `clientType` (-1: as they
  // come).
  void BeginUpstream(uint32_t clockRate, int upstreamType = -1, int clientType = -1);

  // The packets in sequence that make a new SSRC the upstream's.
  static constexpr size_t kProof = 3;

  enum class Outcome {
    kLeftOut,    // not RTP version 2, or its header does not fit in it
    kHeld,       // of another SSRC, kept until it proves to be the stream
    kSent,       // rewritten in place
    kNewSource,  // likewise, the SSRC has just become the upstream's:
                 // TakeHeld() has its packets before this one
  };
  // An RTP packet of the track, rewritten in place (sequence number,
  // timestamp, SSRC, payload type); `now` is when it goes to the clients.
  Outcome Rtp(uint8_t* packet, size_t length, Clock::time_point now);
  // After kNewSource: the new SSRC's packets that came before the one
  // passed, rewritten, in their order; they go out first.
  std::vector<std::vector<uint8_t>> TakeHeld();

  // An RTCP compound packet of the track, made the clients' in place: the
  // SSRC of the upstream becomes theirs, a sender report's RTP timestamp
  // is moved as the RTP packets are, and the parts that name no source of
  // theirs are cut out (the report blocks of SR and RR, about what the
  // device receives; and every type but SR, RR, SDES and APP: feedback,
  // extended reports and kinds not known here). The length left; 0 when
  // nothing should go out: the upstream has sent no RTP packet yet, so its
  // numbers cannot be moved; it does not parse whole (a part not of
  // version 2, or lengths that do not add up); an SR, RR or APP sender or
  // an SDES chunk names a source other than the upstream's current one; it
  // holds a BYE (the clients' stream goes on whatever source of the device
  // ends); or nothing is left.
  size_t Rtcp(uint8_t* packet, size_t length) const;

 private:
  uint32_t clockRate_ = 90000;
  int upstreamType_ = -1;
  int clientType_ = -1;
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
  // The packets of an SSRC that may become the upstream's, and when the
  // first of them came.
  std::vector<std::vector<uint8_t>> held_;
  Clock::time_point heldSince_{};
};

}  // namespace vimra::castline
