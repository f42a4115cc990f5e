// The HI_VOICE_* calls: voice frame header handling and the choice between
// the G.711 tables and the G.726 coder.
#include "VoiceEngine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "VoiceInternal.h"

namespace vimra {

// Decoder data behind VoiceDecState. A codec of 0 means never reset, or the last reset failed, and
// HI_VOICE_DecodeFrame refuses it. The samples vector is scratch space for G.726 output; it is
// cleared for each frame but keeps its capacity.
struct VoiceDecState::Impl {
  int codec = 0;
  voice::G726Coder g726;
  std::vector<int16_t> samples;
};

// Encoder counterpart. The coded vector collects the G.726 output so its length can be checked
// before it is copied behind the frame header.
struct VoiceEncState::Impl {
  int codec = 0;
  voice::G726Coder g726;
  std::vector<uint8_t> coded;
};

VoiceDecState::VoiceDecState() : d_(std::make_unique<Impl>()) {}
VoiceDecState::~VoiceDecState() = default;
int VoiceDecState::Codec() const { return d_->codec; }

VoiceEncState::VoiceEncState() : d_(std::make_unique<Impl>()) {}
VoiceEncState::~VoiceEncState() = default;
int VoiceEncState::Codec() const { return d_->codec; }

bool IsVoiceCodec(int codec) { return VoiceCodeBits(codec) != 0; }

int VoiceCodeBits(int codec) {
  switch (codec) {
    case kAudioG711A:
    case kAudioG711U: return 8;
    case kAudioG726_16: return 2;
    case kAudioG726_24: return 3;
    case kAudioG726_32: return 4;
    case kAudioG726_40: return 5;
    default: return 0;
  }
}

// Only whole samples count, rounded down. For example, 6 bytes of G.726-40 are 48 bits, and 48 / 5
// gives 9 samples with 3 bits left over. The 64-bit product keeps codedBytes * 8 from overflowing
// int.
int VoiceSamplesForBytes(int codec, int codedBytes) {
  const int bits = VoiceCodeBits(codec);
  if (bits == 0 || codedBytes < 0) return -1;
  return static_cast<int>(static_cast<int64_t>(codedBytes) * 8 / bits);
}

// The word count is cut to 16 bits. HI_VOICE_EncodeFrame keeps it at most kVoiceMaxWords, so the
// signed reader gets it back unchanged.
void PutVoiceFrameHeader(uint8_t* header, int words) {
  header[0] = 0x00;
  header[1] = 0x01;
  PutLe16(header + 2, static_cast<uint16_t>(words));
}

bool HasVoiceFrameMarker(const uint8_t* header) { return header[0] == 0x00 && header[1] == 0x01; }

// The count is read as signed, so a header with its top bit set comes back negative and
// HI_VOICE_DecodeFrame refuses it.
int VoiceFrameWords(const uint8_t* header) { return static_cast<int16_t>(GetLe16(header + 2)); }

namespace {

// Both kinds of state start the same way; only the G.726 direction differs.
template <typename Impl>
int ResetState(Impl& d, int codec, bool encoder) {
  // The codec is cleared first. Open closes the old coder before it can fail, so a failed reset
  // must not leave the previous codec in place.
  d.codec = 0;
  const int bits = VoiceCodeBits(codec);
  if (bits == 0) return kVoiceBadCodec;
  // G.711 needs no coder. G.726 reopens the coder, which drops the history of the previous stream.
  if (bits < 8 && !d.g726.Open(encoder, bits)) return kVoiceCodecError;
  d.codec = codec;
  return kVoiceOk;
}

}  // namespace

int HI_VOICE_DecReset(VoiceDecState* state, int codec) {
  return state ? ResetState(*state->d_, codec, false) : kVoiceBadCodec;
}

int HI_VOICE_DecodeFrame(VoiceDecState* state, const uint8_t* frame, int frameBytes, int16_t* pcm, int maxSamples,
                         int* samples) {
  if (samples) *samples = 0;
  if (!state || state->d_->codec == 0) return kVoiceBadCodec;
  if (!frame || frameBytes < kVoiceFrameHeaderSize || !HasVoiceFrameMarker(frame)) return kVoiceBadFrame;
  const int words = VoiceFrameWords(frame);
  // For example, frameBytes 10 leaves 6 coded bytes, so W up to 3 is accepted and W 4 is refused.
  // Bytes past 2 x W are ignored.
  if (words < 0 || 2 * words > frameBytes - kVoiceFrameHeaderSize) return kVoiceBadFrame;
  VoiceDecState::Impl& d = *state->d_;
  const int codedBytes = 2 * words;
  const uint8_t* coded = frame + kVoiceFrameHeaderSize;
  const int count = VoiceSamplesForBytes(d.codec, codedBytes);
  // A known codec gives a count of 0 or more here. A W of 0 gives 0 samples, so pcm may then be
  // null.
  if (count > maxSamples || (count > 0 && !pcm)) return kVoiceNoRoom;

  if (d.codec == kAudioG711A || d.codec == kAudioG711U) {
    const bool alaw = d.codec == kAudioG711A;
    for (int i = 0; i < count; ++i) pcm[i] = alaw ? G711AlawToLinear(coded[i]) : G711UlawToLinear(coded[i]);
    if (samples) *samples = count;
    return kVoiceOk;
  }
  d.samples.clear();
  // The coder keeps its history in d.g726, which is why one stream's frames must come through this
  // state in order.
  if (!d.g726.Decode(coded, codedBytes, &d.samples)) return kVoiceCodecError;
  // The coder yields exactly the whole samples of the data; never more than
  // the room checked above.
  const int n = std::min(static_cast<int>(d.samples.size()), count);
  std::copy_n(d.samples.begin(), n, pcm);
  if (samples) *samples = n;
  return kVoiceOk;
}

int HI_VOICE_EncReset(VoiceEncState* state, int codec) {
  return state ? ResetState(*state->d_, codec, true) : kVoiceBadCodec;
}

int HI_VOICE_EncodeFrame(VoiceEncState* state, const int16_t* pcm, int samples, uint8_t* frame, int frameCapacity,
                         int* frameBytes) {
  if (frameBytes) *frameBytes = 0;
  if (!state || state->d_->codec == 0) return kVoiceBadCodec;
  VoiceEncState::Impl& d = *state->d_;
  if (samples < 0 || (samples > 0 && !pcm)) return kVoiceBadFrame;
  const int64_t bits = static_cast<int64_t>(samples) * VoiceCodeBits(d.codec);
  // The bits must fill whole 16-bit words. For example, 160 samples of G.726-24 give 480 bits,
  // which is 30 words, but 5 samples give 15 bits and are refused. The limit keeps W positive in
  // the signed header.
  if (bits % 16 != 0 || bits / 16 > kVoiceMaxWords) return kVoiceBadFrame;
  const int codedBytes = static_cast<int>(bits / 8);
  if (!frame || frameCapacity < kVoiceFrameHeaderSize + codedBytes) return kVoiceNoRoom;

  uint8_t* coded = frame + kVoiceFrameHeaderSize;
  if (d.codec == kAudioG711A || d.codec == kAudioG711U) {
    const bool alaw = d.codec == kAudioG711A;
    // G.711 writes one byte per sample straight into the frame, so it needs no scratch buffer.
    for (int i = 0; i < samples; ++i) coded[i] = alaw ? G711LinearToAlaw(pcm[i]) : G711LinearToUlaw(pcm[i]);
  } else if (samples > 0) {
    d.coded.clear();
    // The coder must return exactly the expected byte count, or the header would misstate the data
    // that follows it.
    if (!d.g726.Encode(pcm, samples, &d.coded) || static_cast<int>(d.coded.size()) != codedBytes)
      return kVoiceCodecError;
    std::memcpy(coded, d.coded.data(), d.coded.size());
  }
  // The header is written only after the data. Every error return happens before this line, so a
  // failed call writes no header.
  PutVoiceFrameHeader(frame, codedBytes / 2);
  if (frameBytes) *frameBytes = kVoiceFrameHeaderSize + codedBytes;
  return kVoiceOk;
}

}  // namespace vimra
