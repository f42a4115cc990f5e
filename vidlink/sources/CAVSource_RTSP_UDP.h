// Transport 0: RTSP with RTP over UDP. The source thread connects, starts
// the display and the two RTP receivers, then waits for a stop or for the
// video receiver to report the connection lost, and reconnects.
#pragma once

#include <memory>

#include "CAVSource.h"
#include "Event.h"

namespace vimra::vidlink {

class CRtspSession;
class CRTPVideoReceiver;
class CRTPAudioReceiver;
class CEventReceiver2;

class CAVSource_RTSP_UDP : public CAVSource {
 public:
  explicit CAVSource_RTSP_UDP(ClientContext* ctx);
  ~CAVSource_RTSP_UDP() override;

  int Start() override;
  void Cleanup() override;
  void Run() override;
  int Stop() override;

 private:
  std::unique_ptr<CRtspSession> session_;
  std::unique_ptr<CRTPVideoReceiver> videoReceiver_;
  std::unique_ptr<CRTPAudioReceiver> audioReceiver_;
  std::unique_ptr<CEventReceiver2> eventReceiver_;
  Event lostEvent_{false, false};      // set by the video receiver
  std::atomic<int32_t> connected_{0};  // set once PLAY succeeded, never cleared
};

}  // namespace vimra::vidlink
