// The data of a device dragged from the device tree onto a player or the
// map: the two marker bytes 0xF8 0xF8 and the device ID (little-endian),
// six bytes under a MIME type of the client's own. The ID, never an
// address, travels: the receiver looks it up in the device map, and takes
// the data only from a drag that started in this process (Qt names the
// drag's source widget only then).
#pragma once

#include <cstdint>
#include <string>

namespace vimra {

inline constexpr char kDeviceDragMimeType[] = "application/x-vimra-device";
inline constexpr uint8_t kDeviceDragMarker = 0xF8;
inline constexpr size_t kDeviceDragBlockSize = 6;

std::string EncodeDeviceDragBlock(uint32_t deviceId);
// The device ID when the block is six bytes with both markers; false else.
bool DecodeDeviceDragBlock(const std::string& block, uint32_t* deviceId);

}  // namespace vimra
