// Transport 1: RTSP with RTP interleaved in the RTSP connection, directly or
// through a relay server. The source thread connects (asking the relay for
// the device's channel first when the client was started through one),
// then reads interleaved units from the RTSP connection until a stop or a
// loss, and reconnects.
#pragma once

#include <memory>

#include "AudioDelivery.h"
#include "CAVSource.h"
#include "PeriodicTimer.h"
#include "RtcpReport.h"
#include "RtpVideoAssembler.h"
#include "VideoDelivery.h"

namespace vimra::vidlink {

class CRtspSession;
class CEventReceiver2;

class CAVSource_RTSP_TCP : public CAVSource {
 public:
  explicit CAVSource_RTSP_TCP(ClientContext* ctx);
  ~CAVSource_RTSP_TCP() override;

  int Start() override;
  void Cleanup() override;
  void Run() override;
  int Stop() override;

  // The largest unit the "$" framing allows.
  static constexpr int32_t kMaxUnit = 32767;
  static constexpr uint8_t kTextChannel = 255;

 private:
  // One interleaved unit from the RTSP connection into unit_: a "$" unit
  // (channel 0..3 or one the server chose, length 1..32767) or a reply on
  // channel 255 (read through its end when it ends within 1025 bytes,
  // else those bytes). False on a failed read or a malformed unit (a loss).
  bool ReadUnit(uint8_t* channel, int32_t* length);
  bool ReceiveExactly(uint8_t* dst, int32_t length);
  bool ReadText(int32_t* length);
  // Video RTP packets on the video track's channel, audio RTP packets (their
  // voice frame header is built in place) on the audio track's; other
  // channels are dropped, replies noted. Units arrive in order: no
  // reordering here.
  void DispatchUnit(uint8_t channel, uint8_t* data, int32_t length);
  // While playing: the keep-alive request and the RTCP receiver reports
  // when they are due.
  void KeepAlive();
  // Prepares audio decoding for the context's audio codec; true also when
  // the stream has no audio.
  bool ResetVoiceDecoder();

  std::unique_ptr<CRtspSession> session_;
  std::unique_ptr<CEventReceiver2> eventReceiver_;
  std::atomic<int32_t> connected_{0};  // cleared at each attempt, set after PLAY
  std::unique_ptr<uint8_t[]> unit_;    // kMaxUnit bytes
  // Source thread only.
  VideoDelivery videoDelivery_;
  RtpVideoAssembler video_;
  AudioDelivery audio_;
  BitRateMeter bitRate_{1024};
  PeriodicTimer keepAlive_;
  PeriodicTimer reports_;
  RtcpReceiverStats videoStats_;
  RtcpReceiverStats audioStats_;
};

}  // namespace vimra::vidlink
