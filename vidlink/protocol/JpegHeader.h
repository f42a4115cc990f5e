// The JPEG header that an RTP/JPEG receiver puts in front of a frame's scan
// data: baseline JPEG with the two quantisation tables the packets carry,
// the standard Huffman tables, an optional restart interval, and the
// picture size and sampling the packets' JPEG header names.
#pragma once

#include <cstdint>

namespace vimra::vidlink {

inline constexpr int32_t kJpegHeaderSize = 605;
inline constexpr int32_t kJpegHeaderWithRestartSize = 611;
inline constexpr int32_t kJpegQuantTableSize = 64;

// Pixels of the packets' width code (width / 8 in one byte): 64 stands for
// 2560 and 0 for 2048, which do not fit the byte.
int32_t JpegWidthFromCode(uint8_t code);

// Writes the header into `out` (room for kJpegHeaderWithRestartSize bytes)
// and returns its length. `type` is the RTP/JPEG type (0/64: 4:2:2, 1/65:
// 4:2:0); the tables are 64 values each, in the order they travel.
int32_t BuildJpegHeader(uint8_t* out, uint8_t type, uint8_t widthCode, uint8_t heightCode, const uint8_t* lumaTable,
                        const uint8_t* chromaTable, uint16_t restartInterval);

}  // namespace vimra::vidlink
