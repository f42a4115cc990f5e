// The MJPEG decoder calls of the display thread, over libavcodec's MJPEG
// decoder. Every picture comes out 4:2:0 (chroma planes of half width and
// half height, rounded up): 4:2:0 JPEGs as the decoder produced them, any
// other sampling (4:2:2, 4:4:4, grey) converted with libswscale. Sample
// values are those of the JPEG (full range), not rescaled.
//
// A decoder is used by one thread at a time; creation and destruction may
// run on any thread (the display serialises them under its own lock).
#pragma once

#include <cstdint>

namespace vimra {

// The picture sides every decoder of the suite takes: a JPEG outside them
// is refused (kHiDecError) before memory is taken for its picture.
inline constexpr int kHiDecMinSide = 16;
inline constexpr int kHiDecMaxSide = 4096;

// Creation record: 32-bit words; the third and fourth give the largest
// picture expected (the stream's announced size, 0 when unknown). The size
// is only a hint: larger pictures still decode, up to kHiDecMaxSide, since a
// device's announcement may be wrong while its pictures are fine. Other
// words: 0.
struct HiMJPEGDecAttr {
  uint32_t reserved0 = 0;
  uint32_t reserved1 = 0;
  uint32_t maxWidth = 0;
  uint32_t maxHeight = 0;
  uint32_t reserved4 = 0;
  uint32_t reserved5 = 0;
  uint32_t reserved6 = 0;
  uint32_t reserved7 = 0;
};

// A decoded picture, fields in the order of the display's DecodedPicture.
// The planes belong to the decoder and stay valid until its next
// HiMJPEGDecFrame or HiMJPEGDecDestroy.
struct HiDecPicture {
  uint8_t* luma = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t lumaStride = 0;
  uint32_t chromaStride = 0;
};

struct HiMJPEGDecoder;  // opaque
using HiMJPEGHandle = HiMJPEGDecoder*;

// Results of HiMJPEGDecFrame.
enum HiDecResult : int {
  kHiDecOk = 0,          // a picture is in the output record
  kHiDecNoPicture = -1,  // the data held no complete picture
  kHiDecBadArgs = -2,    // null handle, data or output record
  kHiDecError = -3       // the picture could not be decoded (corrupt data)
};

// Null when libavcodec has no MJPEG decoder or memory runs out.
HiMJPEGHandle HiMJPEGDecCreate(const HiMJPEGDecAttr* attr);

// Decodes one whole JPEG picture of `length` bytes. The two reserved words
// and the flags are not used (callers pass 0). kHiDecOk with the picture in
// *out, else a HiDecResult; bad data never harms the decoder, the next
// picture decodes normally.
int HiMJPEGDecFrame(HiMJPEGHandle handle, const uint8_t* data, uint32_t length, uint32_t reserved1, uint32_t reserved2,
                    HiDecPicture* out, uint32_t flags);

// Null is allowed.
void HiMJPEGDecDestroy(HiMJPEGHandle handle);

}  // namespace vimra
