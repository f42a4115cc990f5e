// The voice engine: speech coding of 8 kHz mono 16-bit PCM for received
// audio, record files and two-way talk.
//
// Coded audio travels in voice frames, the framing that devices, record files
// and talk share:
//   bytes 0-1  00 01  (the word 0x0100, little-endian)
//   bytes 2-3  W      number of 16-bit words of coded data (little-endian,
//                     signed)
//   then 2 x W bytes of coded data.
// HI_VOICE_DecodeFrame takes such a frame and strips the header;
// HI_VOICE_EncodeFrame returns one with the header added.
//
// Codecs by audio codec code: 1 G.711 A-law, 2 G.711 mu-law (our own tables),
// 4/5/6/7 G.726 at 16/24/32/40 kbit/s (libavcodec's "g726le", the RFC 3551
// bit packing that devices and record files use).
//
// A state object is used by one thread at a time; different states may be
// used in parallel. A state keeps the codec's history between frames, so one
// stream's frames go through one state in order.
#pragma once

#include <cstdint>
#include <memory>

namespace vimra {

enum AudioCodec : int {
  kAudioG711A = 1,
  kAudioG711U = 2,
  kAudioG726_16 = 4,
  kAudioG726_24 = 5,
  kAudioG726_32 = 6,
  kAudioG726_40 = 7,
};

inline constexpr int kVoiceFrameHeaderSize = 4;
// The largest word count a frame header can carry.
inline constexpr int kVoiceMaxWords = 0x7FFF;

bool IsVoiceCodec(int codec);

// Bits per sample of the codec (8 for G.711, 2..5 for G.726); 0 when unknown.
int VoiceCodeBits(int codec);

// Samples that `codedBytes` bytes of the codec decode to (whole samples
// only); -1 for an unknown codec or a negative count.
int VoiceSamplesForBytes(int codec, int codedBytes);

// Writes 00 01 and the word count: the 4-byte voice frame header.
void PutVoiceFrameHeader(uint8_t* header, int words);
// True when the first two bytes are 00 01.
bool HasVoiceFrameMarker(const uint8_t* header);
// The signed word count W of a header.
int VoiceFrameWords(const uint8_t* header);

// Results of the HI_VOICE_* calls.
enum VoiceResult : int {
  kVoiceOk = 0,
  kVoiceBadCodec = -1,   // unknown codec code, or the state was never reset
  kVoiceBadFrame = -2,   // header, length or word count that does not add up
  kVoiceNoRoom = -3,     // the output does not fit the caller's buffer
  kVoiceCodecError = -4  // the codec library failed
};

// One decoder's history. Empty until HI_VOICE_DecReset.
class VoiceDecState {
 public:
  VoiceDecState();
  ~VoiceDecState();
  VoiceDecState(const VoiceDecState&) = delete;
  VoiceDecState& operator=(const VoiceDecState&) = delete;
  int Codec() const;  // 0 before the first reset
  struct Impl;

 private:
  friend int HI_VOICE_DecReset(VoiceDecState*, int);
  friend int HI_VOICE_DecodeFrame(VoiceDecState*, const uint8_t*, int, int16_t*, int, int*);
  std::unique_ptr<Impl> d_;
};

// One encoder's history. Empty until HI_VOICE_EncReset.
class VoiceEncState {
 public:
  VoiceEncState();
  ~VoiceEncState();
  VoiceEncState(const VoiceEncState&) = delete;
  VoiceEncState& operator=(const VoiceEncState&) = delete;
  int Codec() const;  // 0 before the first reset
  struct Impl;

 private:
  friend int HI_VOICE_EncReset(VoiceEncState*, int);
  friend int HI_VOICE_EncodeFrame(VoiceEncState*, const int16_t*, int, uint8_t*, int, int*);
  std::unique_ptr<Impl> d_;
};

// (Re)starts the state for the codec, dropping any history. 0 or a
// VoiceResult.
int HI_VOICE_DecReset(VoiceDecState* state, int codec);

// Decodes one voice frame. `frameBytes` is what the caller holds at `frame`
// (at least the header plus 2 x W bytes; more is ignored). Writes at most
// `maxSamples` samples to `pcm` and their number to `*samples`. 0 on
// success (a frame with W = 0 gives 0 samples), else a VoiceResult; a frame
// whose marker is not 00 01, whose W is negative or larger than the bytes
// held is refused without touching the state.
int HI_VOICE_DecodeFrame(VoiceDecState* state, const uint8_t* frame, int frameBytes, int16_t* pcm, int maxSamples,
                         int* samples);

// (Re)starts the state for the codec. 0 or a VoiceResult.
int HI_VOICE_EncReset(VoiceEncState* state, int codec);

// Encodes `samples` samples into one voice frame (header included) of at
// most `frameCapacity` bytes; its length goes to `*frameBytes`. The coded
// data must come to a whole, even number of bytes (160 samples, 20 ms, fits
// every codec); otherwise kVoiceBadFrame.
int HI_VOICE_EncodeFrame(VoiceEncState* state, const int16_t* pcm, int samples, uint8_t* frame, int frameCapacity,
                         int* frameBytes);

// G.711 sample coding, exposed for the tables' tests and for callers that
// code plain G.711 bytes.
int16_t G711AlawToLinear(uint8_t code);
int16_t G711UlawToLinear(uint8_t code);
uint8_t G711LinearToAlaw(int16_t sample);
uint8_t G711LinearToUlaw(int16_t sample);

}  // namespace vimra
