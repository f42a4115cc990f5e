// The video RTP receiver of a client with RTP over UDP: one thread reading
// the session's video socket, putting the packets back in order (asking
// the server again for missing ones), measuring the bit rate, and
// depacketising into whole frames for the video conduit and the records.
// A failed receive (including the 5000 ms time-out) is the sign of a lost
// connection: it signals the source's lost event and ends the thread.
#pragma once

#include <memory>

#include "CRTPReceiver.h"
#include "RtpSequencer.h"
#include "RtpVideoAssembler.h"
#include "VideoDelivery.h"

namespace vimra {
class Event;
}

namespace vimra::vidlink {

class CRTPVideoReceiver : public CRTPReceiver, private RtpSequencer::Sink {
 public:
  CRTPVideoReceiver(CRtspSession* session, CIConduit* conduit, Event* lostEvent, IRecord* recorder, ClientContext* ctx);
  ~CRTPVideoReceiver() override;

  // Allocates the reorder store, once; false when it cannot be had.
  bool Create() { return sequencer_.Create(); }

 protected:
  void* Thread() override;

 private:
  void ProcessPacket(const uint8_t* packet, int32_t length) override;
  void RequestRetransmission(uint16_t sequence) override;

  Event* lostEvent_;
  RtpSequencer sequencer_;
  VideoDelivery delivery_;
  RtpVideoAssembler assembler_;
  BitRateMeter bitRate_{1000};
  std::unique_ptr<uint8_t[]> frameBuffer_;  // made afresh by each start
};

}  // namespace vimra::vidlink
