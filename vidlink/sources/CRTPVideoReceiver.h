// The video RTP receiver of a client with RTP over UDP: one thread reading
// the session's video socket. A failed receive (including the 5000 ms
// time-out) is the sign of a lost connection: it signals the source's lost
// event and ends the thread.
//
// Depacketisation into the video conduit and the recorder is not built yet:
// packets are read and dropped.
#pragma once

#include "CRTPReceiver.h"

namespace vimra {
class Event;
}

namespace vimra::vidlink {

class CRTPVideoReceiver : public CRTPReceiver {
 public:
  CRTPVideoReceiver(CRtspSession* session, CIConduit* conduit, Event* lostEvent, IRecord* recorder,
                    ClientContext* ctx);
  ~CRTPVideoReceiver() override;

 protected:
  void* Thread() override;

 private:
  // One datagram of at least 14 bytes from the RTP sender.
  void HandlePacket(uint8_t* packet, int length);

  Event* lostEvent_;
};

}  // namespace vimra::vidlink
