// The video RTP receiver of a client with RTP over UDP: one thread reading
// the session's video socket. A failed receive (including the 5000 ms
// time-out) is the sign of a lost connection: it signals the source's lost
// event and ends the thread.
//
// Depacketisation into the video conduit and the recorder is not built yet:
// packets are read and dropped.
#pragma once

#include <atomic>
#include <cstdint>

#include "JThread.h"

namespace vimra {
class Event;
}

namespace vimra::vidlink {

struct ClientContext;
class CRtspSession;
class CIConduit;
class IRecord;

class CRTPVideoReceiver : public JThread {
 public:
  CRTPVideoReceiver(CRtspSession* session, CIConduit* conduit, Event* lostEvent, IRecord* recorder,
                    ClientContext* ctx);
  ~CRTPVideoReceiver() override;

  void ClearStop() { stop_ = 0; }
  int StartThread() { return Start("vl-rtp-video"); }
  // Sets the stop flag and waits for the thread without limit; the thread
  // looks at the flag after each receive.
  void Stop();

 protected:
  void* Thread() override;

 private:
  // One datagram of at least 14 bytes from the RTP sender.
  void HandlePacket(uint8_t* packet, int length);

  CRtspSession* session_;
  CIConduit* conduit_;
  Event* lostEvent_;
  IRecord* recorder_;
  ClientContext* ctx_;
  std::atomic<int32_t> stop_{0};
};

}  // namespace vimra::vidlink
