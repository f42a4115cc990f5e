/*
 * Reads the luma picture size out of an H.264 sequence parameter set. BitReader first copies the
 * payload with its emulation prevention bytes dropped. H264PictureSize then walks the fields in
 * stream order: it reads and discards the ones it only has to pass over, and keeps the chroma
 * format, frame/field coding, macroblock counts and cropping offsets. A read past the end does not
 * stop parsing; it sets the reader's failed flag and yields zeros, and the flag is checked once
 * after the last field. The size is the coded macroblock area minus the cropping, counted in
 * chroma-dependent units.
 */
#include "H264Sps.h"

#include <vector>

namespace vimra::vidlink {

namespace {

// Reads the bits of a NAL unit's payload with its emulation prevention
// bytes (00 00 03) taken out. Reading past the end sets `failed`.
class BitReader {
 public:
  // A 03 after two zeros is dropped and the zero count restarts, so 00 00 03 00 00 03 01 becomes
  // 00 00 00 00 01.
  BitReader(const uint8_t* data, size_t length) {
    bytes_.reserve(length);
    int zeros = 0;
    for (size_t i = 0; i < length; ++i) {
      if (zeros >= 2 && data[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = data[i] == 0 ? zeros + 1 : 0;
      bytes_.push_back(data[i]);
    }
  }

  uint32_t Bit() {
    if (pos_ >= bytes_.size() * 8) {
      failed = true;
      return 0;
    }
    // Most significant bit first: pos_ 10 reads byte 1 shifted right by 5.
    const uint32_t bit = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return bit;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // ue(v), at most 31 leading zeros.
  uint32_t Ue() {
    int zeros = 0;
    // Counts zeros up to the first 1; once failed, Bit keeps returning 0, so the failed test is
    // what ends the loop.
    while (Bit() == 0 && !failed) {
      if (++zeros > 31) {
        failed = true;
        return 0;
      }
    }
    // With n leading zeros the value is 2^n - 1 plus the next n bits: 00110 has two zeros, then
    // bits 10, giving 3 + 2 = 5.
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
  }
  int32_t Se() {
    const uint32_t k = Ue();
    // Maps ue values 1, 2, 3, 4 to 1, -1, 2, -2.
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }

  bool failed = false;

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

void SkipScalingList(BitReader& r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size && !r.failed; ++j) {
    // A delta is read only while next is nonzero; once an element gives 0, the rest of the list
    // carries no bits.
    if (next != 0) next = (last + r.Se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

// The profiles listed are those whose parameter set carries the chroma format, bit depth and
// scaling matrix fields before log2_max_frame_num.
bool HasChromaFormat(uint32_t profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135: return true;
    default: return false;
  }
}

}  // namespace

bool H264PictureSize(const uint8_t* nal, size_t length, int32_t* width, int32_t* height) {
  // The low five bits of the header byte are the NAL unit type; 4 bytes cover the header plus
  // profile, constraint flags and level.
  if (length < 4 || (nal[0] & 0x1F) != 7) return false;
  BitReader r(nal + 1, length - 1);
  const uint32_t profile = r.Bits(8);
  r.Bits(16);  // constraint flags, level
  r.Ue();      // seq_parameter_set_id
  uint32_t chromaFormat = 1;
  bool separatePlanes = false;
  // Other profiles imply 4:2:0, chromaFormat 1.
  if (HasChromaFormat(profile)) {
    chromaFormat = r.Ue();
    if (chromaFormat > 3) return false;
    if (chromaFormat == 3) separatePlanes = r.Bit() != 0;
    r.Ue();   // bit_depth_luma_minus8
    r.Ue();   // bit_depth_chroma_minus8
    r.Bit();  // qpprime_y_zero_transform_bypass_flag
    if (r.Bit()) {
      // Six 4x4 lists come first, then two 8x8 lists (six for 4:4:4); i below 6 selects 16
      // coefficients, otherwise 64.
      const int lists = chromaFormat != 3 ? 8 : 12;
      for (int i = 0; i < lists && !r.failed; ++i)
        if (r.Bit()) SkipScalingList(r, i < 6 ? 16 : 64);
    }
  }
  r.Ue();  // log2_max_frame_num_minus4
  const uint32_t pocType = r.Ue();
  // Type 0 carries one more ue; type 1 carries a flag, two offsets and a counted list of offsets
  // with the count capped at 255; type 2 carries nothing.
  if (pocType == 0) {
    r.Ue();
  } else if (pocType == 1) {
    r.Bit();
    r.Se();
    r.Se();
    const uint32_t cycle = r.Ue();
    if (cycle > 255) return false;
    for (uint32_t i = 0; i < cycle && !r.failed; ++i) r.Se();
  } else if (pocType != 2) {
    return false;
  }
  r.Ue();   // max_num_ref_frames
  r.Bit();  // gaps_in_frame_num_value_allowed_flag
  const uint64_t widthMbs = uint64_t{r.Ue()} + 1;
  const uint64_t heightUnits = uint64_t{r.Ue()} + 1;
  const uint32_t frameMbsOnly = r.Bit();
  if (!frameMbsOnly) r.Bit();  // mb_adaptive_frame_field_flag
  r.Bit();                     // direct_8x8_inference_flag
  uint64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  if (r.Bit()) {
    cropLeft = r.Ue();
    cropRight = r.Ue();
    cropTop = r.Ue();
    cropBottom = r.Ue();
  }
  // Any read past the end shows here; the earlier reads returned zeros, so none of the values
  // above is used.
  if (r.failed) return false;

  const bool monochrome = chromaFormat == 0 || separatePlanes;
  const uint64_t cropUnitX = monochrome ? 1 : (chromaFormat == 3 ? 1 : 2);
  // Cropping counts in chroma samples: 4:2:0 steps 2 pixels across and 2 down, 4:2:2 steps 2 and
  // 1, 4:4:4 and monochrome step 1 and 1; field coding doubles the vertical step.
  const uint64_t cropUnitY = (monochrome ? 1 : (chromaFormat == 1 ? 2 : 1)) * (2 - frameMbsOnly);
  const uint64_t fullWidth = widthMbs * 16;
  // Without frame_mbs_only each map unit is two macroblocks high. Example 1080p: 120 macroblocks
  // across give 1920, 68 map units give 1088, and cropBottom 4 times unit 2 takes off 8, leaving
  // 1080.
  const uint64_t fullHeight = heightUnits * 16 * (2 - frameMbsOnly);
  const uint64_t cropX = cropUnitX * (cropLeft + cropRight);
  const uint64_t cropY = cropUnitY * (cropTop + cropBottom);
  // Cropping as large as the coded size would leave no picture; this test also keeps the
  // subtraction below from wrapping.
  if (cropX >= fullWidth || cropY >= fullHeight) return false;
  const uint64_t w = fullWidth - cropX, h = fullHeight - cropY;
  if (w < 16 || w > 8192 || h < 16 || h > 8192) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

}  // namespace vimra::vidlink
