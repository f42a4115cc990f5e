// The audio RTP receiver of a client with RTP over UDP: one thread reading
// the session's audio socket; a failed receive ends it (no loss is reported
// from audio).
//
// Decoding into the audio conduit and the recorder is not built yet:
// packets are read and dropped.
#pragma once

#include "CRTPReceiver.h"

namespace vimra::vidlink {

class CRTPAudioReceiver : public CRTPReceiver {
 public:
  CRTPAudioReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder,
                    ClientContext* ctx);
  ~CRTPAudioReceiver() override;

 protected:
  void* Thread() override;

 private:
  void HandlePacket(uint8_t* packet, int length);
};

}  // namespace vimra::vidlink
