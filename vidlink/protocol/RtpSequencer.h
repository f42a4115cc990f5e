// Puts the RTP packets of one stream back in sequence-number order before
// they are depacketised: a packet that is due is processed at once,
// followed by every stored packet that then becomes due; a late or
// duplicate packet is dropped; a packet ahead of a gap waits in the reorder
// store. When more than ten packets came ahead of a gap, the missing
// numbers are asked for again; when the store is full, the gap is given up.
//
// Sequence numbers are compared by their signed 16-bit distance, so that a
// late packet just before the wrap from 65535 to 0 is not taken for one far
// ahead.
//
// Used by one thread (the video receiver).
#pragma once

#include <cstdint>

#include "ReorderStore.h"

namespace vimra::vidlink {

class RtpSequencer {
 public:
  static constexpr int32_t kSlots = 1024;
  static constexpr int32_t kSlotSize = 1280;
  // Packets ahead of a gap before the missing ones are asked for again.
  static constexpr int32_t kAheadLimit = 10;
  // Sequence numbers tried after a gap when the store is full.
  static constexpr int32_t kSkipTries = 500;

  // Where the ordered packets and the retransmission requests go.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void ProcessPacket(const uint8_t* packet, int32_t length) = 0;
    virtual void RequestRetransmission(uint16_t sequence) = 0;
  };

  RtpSequencer() : store_(kSlots, kSlotSize) {}

  // Allocates the store; false when it cannot be had.
  bool Create() { return store_.Create(); }
  // Forgets everything: the next packet starts the sequence.
  void Reset();
  // One RTP packet of at least 4 bytes (the sequence number is bytes 2-3).
  void Push(const uint8_t* packet, int32_t length, uint32_t tick, Sink& sink);

  size_t Stored() const { return store_.Size(); }

 private:
  // Processes every stored packet that is due after last_.
  void Drain(Sink& sink);
  // The store is full: continue at the first stored packet after the gap,
  // or start afresh when none is near.
  void SkipGap(Sink& sink);

  ReorderStore store_;
  bool haveLast_ = false;
  uint16_t last_ = 0;       // the last processed sequence number
  int32_t outOfOrder_ = 0;  // packets ahead of a gap since the last requests
};

}  // namespace vimra::vidlink
