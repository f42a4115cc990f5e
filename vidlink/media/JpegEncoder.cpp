/*
 * Turns one 4:2:0 decoded picture into a complete baseline JPEG file in memory. EncodeSnapshotJpeg
 * checks the picture, scales the quantisation tables into float divisors and builds Huffman code
 * tables, then writes the headers through a Writer. It then walks the picture in 8x8 block
 * positions and hands one luma and two chroma blocks per position, chroma repeated to full size,
 * to EncodeBlock, which transforms, quantises and Huffman-codes each block. Writer caps the output
 * at a bound and turns an overflow or failed allocation into a lasting not-ok state, checked once
 * at the end.
 */
#include "JpegEncoder.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "JpegTables.h"

namespace vimra::vidlink {

namespace {

// Natural index of the k-th coefficient in zigzag order.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// T.81 Annex K.1 and K.2, natural order.
constexpr uint8_t kLumaQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kChromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                      24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// AAN scale factors: cos(k pi / 16) x sqrt(2), 1 for k = 0.
constexpr float kAanScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                                1.0f, 0.785694958f, 0.5411961f,   0.275899379f};

// Worst case of one coded block: the longest DC code and value, then 63
// AC codes of at most 16 bits with 10 value bits, every byte stuffed.
constexpr size_t kMaxBlockBytes = 2 * ((11 + 11 + 63 * 26) / 8 + 1);
// The headers written below take 623 bytes: SOI 2, APP0 18, two DQT of 69, SOF 19, DHT 33 + 33 +
// 183 + 183, SOS 14.
constexpr size_t kMaxHeaderBytes = 1024;

// Indexed by symbol; a size of 0 means the table has no code for that symbol.
struct HuffTable {
  uint16_t code[256] = {};
  uint8_t size[256] = {};
};

// Code assignment of T.81 Annex C.
HuffTable BuildTable(const uint8_t* bits, const uint8_t* values) {
  HuffTable t;
  uint16_t code = 0;
  int k = 0;
  // Codes of one length are consecutive, and moving to the next length shifts left: with one code
  // of length 1 and two of length 2, the first symbol gets 0, the code becomes 1, shifts to binary
  // 10, and the next two get 10 and 11.
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < bits[length - 1]; ++i, ++k) {
      t.code[values[k]] = code++;
      t.size[values[k]] = static_cast<uint8_t>(length);
    }
    code = static_cast<uint16_t>(code << 1);
  }
  return t;
}

// Quantisation at quality 85: (30 x entry + 50) / 100 within 1..255.
void ScaleQuant(const uint8_t* base, uint8_t* scaled) {
  // For example 16 becomes (480 + 50) / 100 = 5 and 99 becomes 30.
  for (int i = 0; i < 64; ++i) scaled[i] = static_cast<uint8_t>(std::clamp((30 * base[i] + 50) / 100, 1, 255));
}

// One separable pass of the float AAN DCT over 8 values `step` apart.
void Dct8(float* d, int step) {
  float* p[8];
  for (int i = 0; i < 8; ++i) p[i] = d + i * step;
  // Even sums and odd differences of mirrored pairs; outputs 0, 2, 4 and 6 come from the sums, the
  // others from the differences.
  const float tmp0 = *p[0] + *p[7], tmp7 = *p[0] - *p[7];
  const float tmp1 = *p[1] + *p[6], tmp6 = *p[1] - *p[6];
  const float tmp2 = *p[2] + *p[5], tmp5 = *p[2] - *p[5];
  const float tmp3 = *p[3] + *p[4], tmp4 = *p[3] - *p[4];

  float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  float tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  *p[0] = tmp10 + tmp11;
  *p[4] = tmp10 - tmp11;
  const float z1 = (tmp12 + tmp13) * 0.707106781f;
  *p[2] = tmp13 + z1;
  *p[6] = tmp13 - z1;

  tmp10 = tmp4 + tmp5;
  tmp11 = tmp5 + tmp6;
  tmp12 = tmp6 + tmp7;
  const float z5 = (tmp10 - tmp12) * 0.382683433f;
  const float z2 = 0.5411961f * tmp10 + z5;
  const float z4 = 1.306562965f * tmp12 + z5;
  const float z3 = tmp11 * 0.707106781f;
  const float z11 = tmp7 + z3, z13 = tmp7 - z3;
  *p[5] = z13 + z2;
  *p[3] = z13 - z2;
  *p[1] = z11 + z4;
  *p[7] = z11 - z4;
}

class Writer {
 public:
  Writer(std::vector<uint8_t>* out, size_t limit) : out_(out), limit_(limit) {}
  bool ok() const { return ok_; }

  // Once not ok, every later byte is dropped, so callers need not check after each write.
  void Byte(uint8_t b) {
    if (!ok_) return;
    if (out_->size() >= limit_) {
      ok_ = false;
      return;
    }
    try {
      out_->push_back(b);
    } catch (const std::bad_alloc&) { ok_ = false; }
  }
  void Word(uint16_t w) {
    Byte(static_cast<uint8_t>(w >> 8));
    Byte(static_cast<uint8_t>(w));
  }
  void Marker(uint8_t m) {
    Byte(0xFF);
    Byte(m);
  }

  // Entropy-coded bits, most significant first, 0xFF followed by 0x00.
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      // bit_ is the next free position in current_, 7 being the most significant bit.
      current_ = static_cast<uint8_t>(current_ | (((value >> i) & 1) << bit_));
      if (bit_-- == 0) {
        Byte(current_);
        // A stuffed zero keeps a decoder from reading coded 0xFF as the start of a marker.
        if (current_ == 0xFF) Byte(0);
        current_ = 0;
        bit_ = 7;
      }
    }
  }
  // The last partial byte, filled with 1-bits.
  void FlushBits() {
    // bit_ + 1 positions are still free: at bit_ 4 three bits are used, and the low five bits of
    // 0x7F, all ones, complete the byte.
    if (bit_ != 7) Bits(0x7F, bit_ + 1);
  }

 private:
  std::vector<uint8_t>* out_;
  size_t limit_;
  bool ok_ = true;
  uint8_t current_ = 0;
  int bit_ = 7;
};

// Bits needed for |v|, and the value's bits as T.81 codes them.
int Category(int v) {
  // For example 5 and -5 both give 3, and 0 gives 0.
  int a = v < 0 ? -v : v;
  int n = 0;
  while (a) {
    ++n;
    a >>= 1;
  }
  return n;
}
// A negative value is coded as v - 1 in its low bits: -5 at size 3 gives 010, 5 gives 101.
uint32_t ValueBits(int v, int size) { return static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << size) - 1); }

// previousDc carries the DC prediction from one block of a component to its next; it starts at 0
// as the scan does.
struct Component {
  const float* divisors;
  const HuffTable* dc;
  const HuffTable* ac;
  int previousDc = 0;
};

void EncodeBlock(float* block, Component& c, Writer& w) {
  // Rows first, then columns over the row results: a full 2-D transform in place.
  for (int row = 0; row < 8; ++row) Dct8(block + row * 8, 1);
  for (int col = 0; col < 8; ++col) Dct8(block + col, 8);
  int coef[64];
  for (int k = 0; k < 64; ++k) {
    const int n = kZigzag[k];
    // Rounds to the nearest integer without a branch on the sign; the
    // largest coefficients stay inside the standard tables' sizes.
    const int q = static_cast<int>(block[n] * c.divisors[n] + 16384.5f) - 16384;
    coef[k] = std::clamp(q, -1023, 1023);
  }
  // The clamp keeps the category at 11 or less, the largest of the 12 DC symbols the tables carry.
  const int diff = std::clamp(coef[0] - c.previousDc, -2047, 2047);
  // Prediction uses this block's coefficient, not the clamped difference.
  c.previousDc = coef[0];
  const int dcSize = Category(diff);
  w.Bits(c.dc->code[dcSize], c.dc->size[dcSize]);
  if (dcSize) w.Bits(ValueBits(diff, dcSize), dcSize);

  // Zeros after the last nonzero coefficient are sent as one end-of-block symbol.
  int last = 63;
  while (last > 0 && coef[last] == 0) --last;
  int run = 0;
  for (int k = 1; k <= last; ++k) {
    if (coef[k] == 0) {
      ++run;
      continue;
    }
    // A run of 16 zeros has its own symbol: a run of 20 before a value sends one 0xF0, then symbol
    // (4 << 4) | size.
    for (; run >= 16; run -= 16) w.Bits(c.ac->code[0xF0], c.ac->size[0xF0]);
    const int size = Category(coef[k]);
    const int symbol = (run << 4) | size;
    w.Bits(c.ac->code[symbol], c.ac->size[symbol]);
    w.Bits(ValueBits(coef[k], size), size);
    run = 0;
  }
  // A block whose coefficient 63 is nonzero ends without an end-of-block symbol.
  if (last < 63) w.Bits(c.ac->code[0x00], c.ac->size[0x00]);
}

void WriteQuantTable(Writer& w, int id, const uint8_t* table) {
  w.Marker(0xDB);
  w.Word(67);
  w.Byte(static_cast<uint8_t>(id));
  // The tables are kept in natural order but written in zigzag order.
  for (int k = 0; k < 64; ++k) w.Byte(table[kZigzag[k]]);
}

void WriteHuffTable(Writer& w, int classAndId, const uint8_t* bits, const uint8_t* values, int count) {
  w.Marker(0xC4);
  // The length counts itself, the class byte, the 16 counts and the values: 31 for 12 values.
  w.Word(static_cast<uint16_t>(3 + 16 + count));
  w.Byte(static_cast<uint8_t>(classAndId));
  for (int i = 0; i < 16; ++i) w.Byte(bits[i]);
  for (int i = 0; i < count; ++i) w.Byte(values[i]);
}

}  // namespace

bool EncodeSnapshotJpeg(const DecodedPicture& pic, std::vector<uint8_t>* out) {
  out->clear();
  const int32_t w = pic.width, h = pic.height;
  // 65535 is the most the frame header's 16-bit height and width fields can hold.
  if (!pic.luma || !pic.u || !pic.v || w < 1 || h < 1 || w > 65535 || h > 65535 || pic.lumaStride < w ||
      pic.chromaStride < (w + 1) / 2)
    return false;

  // A 100 x 60 picture gives 13 x 8 = 104 block positions.
  const int32_t blocksWide = (w + 7) / 8, blocksHigh = (h + 7) / 8;
  const size_t units = static_cast<size_t>(blocksWide) * static_cast<size_t>(blocksHigh);
  // Headers plus three worst-case blocks per position.
  const size_t limit = kMaxHeaderBytes + units * 3 * kMaxBlockBytes;
  try {
    // The smaller of the bound and the luma plane's size: 6000 bytes for 100 x 60 with stride 100.
    out->reserve(std::min(limit, static_cast<size_t>(pic.lumaStride) * static_cast<size_t>(h)));
  } catch (const std::bad_alloc&) { return false; }

  uint8_t lumaQuant[64], chromaQuant[64];
  ScaleQuant(kLumaQuant, lumaQuant);
  ScaleQuant(kChromaQuant, chromaQuant);
  float lumaDiv[64], chromaDiv[64];
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      // The DCT's outputs carry the AAN factors of their row and column and a factor 8;
      // multiplying by this reciprocal removes that and quantises in one step.
      const float s = kAanScale[v] * kAanScale[u] * 8.0f;
      lumaDiv[v * 8 + u] = 1.0f / (lumaQuant[v * 8 + u] * s);
      chromaDiv[v * 8 + u] = 1.0f / (chromaQuant[v * 8 + u] * s);
    }
  }
  const HuffTable dcLuma = BuildTable(kJpegLumaDcCounts, kJpegDcValues);
  const HuffTable dcChroma = BuildTable(kJpegChromaDcCounts, kJpegDcValues);
  const HuffTable acLuma = BuildTable(kJpegLumaAcCounts, kJpegLumaAcValues);
  const HuffTable acChroma = BuildTable(kJpegChromaAcCounts, kJpegChromaAcValues);

  Writer wr(out, limit);
  wr.Marker(0xD8);
  wr.Marker(0xE0);  // JFIF 1.1, no density units, 1 x 1, no thumbnail
  wr.Word(16);
  for (uint8_t b : {'J', 'F', 'I', 'F', '\0'}) wr.Byte(b);
  for (uint8_t b : {1, 1, 0, 0, 1, 0, 1, 0, 0}) wr.Byte(b);
  WriteQuantTable(wr, 0, lumaQuant);
  WriteQuantTable(wr, 1, chromaQuant);
  wr.Marker(0xC0);
  wr.Word(17);
  wr.Byte(8);
  wr.Word(static_cast<uint16_t>(h));
  wr.Word(static_cast<uint16_t>(w));
  wr.Byte(3);
  // Each component is sampled 1 x 1, so the file is 4:4:4; luma uses quantisation table 0, both
  // chroma planes table 1.
  for (uint8_t b : {1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}) wr.Byte(b);
  WriteHuffTable(wr, 0x00, kJpegLumaDcCounts, kJpegDcValues, 12);
  WriteHuffTable(wr, 0x01, kJpegChromaDcCounts, kJpegDcValues, 12);
  WriteHuffTable(wr, 0x10, kJpegLumaAcCounts, kJpegLumaAcValues, 162);
  WriteHuffTable(wr, 0x11, kJpegChromaAcCounts, kJpegChromaAcValues, 162);
  wr.Marker(0xDA);
  wr.Word(12);
  // The chroma components share DC and AC tables 1; coefficients 0 to 63 in a single scan.
  for (uint8_t b : {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}) wr.Byte(b);

  Component comps[3] = {
      {lumaDiv, &dcLuma, &acLuma}, {chromaDiv, &dcChroma, &acChroma}, {chromaDiv, &dcChroma, &acChroma}};
  float block[64];
  // The state is checked only between block rows, so after a failure the rest of the current row
  // is computed but not written.
  for (int32_t by = 0; by < blocksHigh && wr.ok(); ++by) {
    for (int32_t bx = 0; bx < blocksWide; ++bx) {
      for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < 8; ++y) {
          // Past the picture's edge the last row and column repeat.
          const int32_t py = std::min(by * 8 + y, h - 1);
          for (int x = 0; x < 8; ++x) {
            const int32_t px = std::min(bx * 8 + x, w - 1);
            uint8_t sample;
            if (c == 0) {
              sample = pic.luma[static_cast<size_t>(py) * pic.lumaStride + px];
            } else {
              const uint8_t* plane = c == 1 ? pic.u : pic.v;
              // Both coordinates are halved: pixel (5, 3) reads chroma sample (2, 1).
              sample = plane[static_cast<size_t>(py / 2) * pic.chromaStride + px / 2];
            }
            // Samples are shifted from 0..255 to -128..127 before the DCT.
            block[y * 8 + x] = static_cast<float>(sample) - 128.0f;
          }
        }
        EncodeBlock(block, comps[c], wr);
      }
    }
  }
  // The partial byte must go out before the end marker, or the last coded bits would be lost.
  wr.FlushBits();
  wr.Marker(0xD9);
  // A file cut off at the limit or by failed memory is not returned half written.
  if (!wr.ok()) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace vimra::vidlink
