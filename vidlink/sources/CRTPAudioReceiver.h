// The audio RTP receiver of a client with RTP over UDP: one thread reading
// the session's audio socket; each packet becomes a voice frame (its
// 4-byte header built over the end of the RTP header), decoded into the
// audio conduit and written to the records. A failed receive ends the
// thread (no loss is reported from audio).
#pragma once

#include "AudioDelivery.h"
#include "CRTPReceiver.h"

namespace vimra::vidlink {

class CRTPAudioReceiver : public CRTPReceiver {
 public:
  CRTPAudioReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder, ClientContext* ctx);
  ~CRTPAudioReceiver() override;

 protected:
  void* Thread() override;

 private:
  AudioDelivery audio_;
};

}  // namespace vimra::vidlink
