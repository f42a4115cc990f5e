// The library's own baseline JPEG encoder for snapshots of decoded
// pictures: a JFIF file coded 4:4:4 (chroma upsampled by repetition) with
// the example quantisation tables of ITU-T T.81 Annex K scaled as quality
// 85 does, the float AAN forward DCT and the Annex K Huffman tables, no
// restart intervals.
#pragma once

#include <cstdint>
#include <vector>

#include "DecodedPicture.h"

namespace vimra::vidlink {

// One complete JPEG file of the picture into `out`. A size that is not a
// multiple of 8 is padded by repeating the last column and row (decoders
// crop it away). The output grows from luma stride x height bytes up to a
// bound that the worst coded picture cannot pass. False, with `out` empty,
// for a missing plane, a size outside 1..65535, strides too short for the
// width, or memory that cannot be had.
bool EncodeSnapshotJpeg(const DecodedPicture& picture, std::vector<uint8_t>* out);

}  // namespace vimra::vidlink
