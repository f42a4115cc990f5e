// The audio RTP receiver of a client with RTP over UDP: one thread reading
// the session's audio socket; a failed receive ends it (no loss is reported
// from audio).
//
// Decoding into the audio conduit and the recorder is not built yet:
// packets are read and dropped.
#pragma once

#include <atomic>
#include <cstdint>

#include "JThread.h"

namespace vimra::vidlink {

struct ClientContext;
class CRtspSession;
class CIConduit;
class IRecord;

class CRTPAudioReceiver : public JThread {
 public:
  CRTPAudioReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder,
                    ClientContext* ctx);
  ~CRTPAudioReceiver() override;

  void ClearStop() { stop_ = 0; }
  int StartThread() { return Start("vl-rtp-audio"); }
  void Stop();

 protected:
  void* Thread() override;

 private:
  void HandlePacket(uint8_t* packet, int length);

  CRtspSession* session_;
  CIConduit* conduit_;
  IRecord* recorder_;
  ClientContext* ctx_;
  std::atomic<int32_t> stop_{0};
};

}  // namespace vimra::vidlink
