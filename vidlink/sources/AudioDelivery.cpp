// Threads: the receiving thread that owns the instance; audioOn is written
// by the caller's thread and read here without a lock.
#include "AudioDelivery.h"

#include "CBufferConduit.h"
#include "ClientContext.h"
#include "RtpHeader.h"

namespace vimra::vidlink {

AudioDelivery::AudioDelivery(ClientContext* ctx, CIConduit* conduit, IRecord* recorder, int32_t flushAbove)
    : ctx_(ctx), conduit_(conduit), flushAbove_(flushAbove), record_(recorder, ctx) {}

int AudioDelivery::ResetDecoder() {
  const int codec = ctx_->audioCodec;
  return HI_VOICE_DecReset(&StateFor(codec), codec);
}

void AudioDelivery::Deliver(const uint8_t* frame, int32_t frameBytes, uint32_t timeValue) {
  int samples = 0;
  const int codec = ctx_->audioCodec;
  if (HI_VOICE_DecodeFrame(&StateFor(codec), frame, frameBytes, pcm_, kMaxSamples, &samples) == kVoiceOk &&
      samples > 0 && ctx_->audioOn != 0) {
    if (conduit_->GetFilled() > flushAbove_) conduit_->Reset();
    conduit_->Write(pcm_, samples * 2, 0, 0, 0);
  }
  record_.WriteAudio(frame, frameBytes, timeValue);
}

void AudioDelivery::DeliverRtp(uint8_t* packet, int32_t length, uint32_t timeValue) {
  RtpPayload at;
  if (!FindRtpPayload(packet, length, &at)) return;
  // The header is at least 12 bytes: the voice frame header fits in front.
  uint8_t* frame = packet + at.offset - kVoiceFrameHeaderSize;
  PutVoiceFrameHeader(frame, at.length / 2);
  Deliver(frame, at.length + kVoiceFrameHeaderSize, timeValue);
}

}  // namespace vimra::vidlink
