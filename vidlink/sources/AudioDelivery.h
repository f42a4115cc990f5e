// The audio path of a receiving thread: one received voice frame is decoded
// by the voice engine into the audio conduit (while audio is on) and
// written as it came into the running records.
//
// Two decoder states are kept, one for G.711 and one for G.726; the one for
// the context's audio codec is reset when a stream (re)starts.
//
// One instance per receiving thread.
#pragma once

#include <cstdint>

#include "RecordFeed.h"
#include "VoiceEngine.h"

namespace vimra::vidlink {

struct ClientContext;
class CIConduit;
class IRecord;

class AudioDelivery {
 public:
  // `flushAbove`: when the conduit holds more bytes than this, its old
  // sound is dropped before new samples go in, so that playback never lags.
  AudioDelivery(ClientContext* ctx, CIConduit* conduit, IRecord* recorder, int32_t flushAbove);

  // Resets the decoder state of the context's audio codec; 0 on success.
  int ResetDecoder();

  // `frame` is a voice frame (4-byte header, then the coded bytes) of
  // `frameBytes` bytes; `timeValue` goes into its record frame header.
  void Deliver(const uint8_t* frame, int32_t frameBytes, uint32_t timeValue);

  // One RTP audio packet (`packet` is written to): its payload, without
  // the CSRC list, header extension and padding, becomes a voice frame
  // whose header goes over the end of the RTP header. A packet whose
  // header does not fit it is dropped.
  void DeliverRtp(uint8_t* packet, int32_t length, uint32_t timeValue);

  // Samples one frame may decode to; a larger frame is not played.
  static constexpr int kMaxSamples = 16384;

 private:
  VoiceDecState& StateFor(int codec) { return codec == kAudioG711A || codec == kAudioG711U ? g711_ : g726_; }

  ClientContext* ctx_;
  CIConduit* conduit_;
  int32_t flushAbove_;
  RecordFeed record_;
  VoiceDecState g711_;
  VoiceDecState g726_;
  int16_t pcm_[kMaxSamples];
};

}  // namespace vimra::vidlink
