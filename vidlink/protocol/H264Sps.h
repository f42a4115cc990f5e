// The picture size an H.264 sequence parameter set announces (ITU-T H.264
// section 7.3.2.1.1), for streams whose server names no size of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vimra::vidlink {

// `nal`: the whole NAL unit, its header byte first (type 7), emulation
// prevention bytes still in it. The size after the frame cropping; false
// when the unit is no parameter set, is cut short, or names a size outside
// 16..8192.
bool H264PictureSize(const uint8_t* nal, size_t length, int32_t* width, int32_t* height);

}  // namespace vimra::vidlink
