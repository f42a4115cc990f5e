// G.711 A-law and mu-law: the decoded value of each code is the middle of
// its quantisation interval; the encoder finds the interval by the segment
// (exponent) of the magnitude and keeps its top four mantissa bits, as the
// standard's reference quantiser does.
#include "VoiceEngine.h"

#include <array>

namespace vimra {

namespace {

int AlawDecode(uint8_t code) {
  const int v = code ^ 0x55;  // even bits are inverted on the line
  const int mantissa = v & 0x0F;
  const int segment = (v >> 4) & 0x07;
  int magnitude = (mantissa << 4) + 8;  // middle of the interval, 16-bit scale
  if (segment > 0) magnitude = (magnitude + 0x100) << (segment - 1);
  return (v & 0x80) ? magnitude : -magnitude;
}

int UlawDecode(uint8_t code) {
  const int v = static_cast<uint8_t>(~code);
  const int mantissa = v & 0x0F;
  const int segment = (v >> 4) & 0x07;
  // 14-bit scale with the bias of 33 folded in: ((2m + 33) << seg) - 33,
  // then four times that for 16 bits.
  const int magnitude = (((mantissa << 3) + 0x84) << segment) - 0x84;
  return (v & 0x80) ? -magnitude : magnitude;
}

template <int (*Decode)(uint8_t)>
std::array<int16_t, 256> MakeTable() {
  std::array<int16_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<int16_t>(Decode(static_cast<uint8_t>(i)));
  return t;
}

const std::array<int16_t, 256> kAlaw = MakeTable<AlawDecode>();
const std::array<int16_t, 256> kUlaw = MakeTable<UlawDecode>();

// Index of the highest set bit at or above `from`, counted from `from`; the
// segment of a magnitude whose first segment ends below 1 << (from + 1).
int SegmentOf(int magnitude, int from) {
  int segment = 0;
  for (int limit = 1 << (from + 1); segment < 8 && magnitude >= limit; limit <<= 1) ++segment;
  return segment;
}

}  // namespace

int16_t G711AlawToLinear(uint8_t code) { return kAlaw[code]; }
int16_t G711UlawToLinear(uint8_t code) { return kUlaw[code]; }

uint8_t G711LinearToAlaw(int16_t sample) {
  // 13-bit magnitude; negative values use the one's complement so that -1
  // lands in the first interval below zero.
  int v = sample >> 3;
  uint8_t sign = 0x80;
  if (v < 0) {
    v = -v - 1;
    sign = 0x00;
  }
  const int segment = SegmentOf(v, 4);  // first segment: 0..31
  uint8_t code;
  if (segment >= 8) {
    code = 0x7F;
  } else {
    const int mantissa = segment < 2 ? (v >> 1) & 0x0F : (v >> segment) & 0x0F;
    code = static_cast<uint8_t>((segment << 4) | mantissa);
  }
  return static_cast<uint8_t>((code | sign) ^ 0x55);
}

uint8_t G711LinearToUlaw(int16_t sample) {
  constexpr int kBias = 33;    // in the 14-bit scale
  constexpr int kClip = 8159;  // largest magnitude before the bias
  int v = sample >> 2;
  uint8_t sign = 0x00;
  if (v < 0) {
    v = -v;
    sign = 0x80;
  }
  if (v > kClip) v = kClip;
  v += kBias;
  const int segment = SegmentOf(v, 5);  // first segment: 33..63
  const int code = segment >= 8 ? 0x7F : (segment << 4) | ((v >> (segment + 1)) & 0x0F);
  return static_cast<uint8_t>(~(sign | code));
}

}  // namespace vimra
