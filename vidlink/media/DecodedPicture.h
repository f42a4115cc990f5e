// What every decoder hands to the renderer: a 4:2:0 picture (chroma planes
// of half the width and half the height, rounded up). The planes belong to
// the decoder and stay valid until its next decode call, or, when `owner`
// is set, as long as someone keeps a copy of the owner.
#pragma once

#include <cstdint>
#include <memory>

namespace vimra::vidlink {

struct DecodedPicture {
  const uint8_t* luma = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t lumaStride = 0;
  int32_t chromaStride = 0;
  std::shared_ptr<const void> owner;
};

}  // namespace vimra::vidlink
