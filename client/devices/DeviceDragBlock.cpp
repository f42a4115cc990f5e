/*
 * Encodes a device ID as six bytes in a std::string (two markers, then the little-endian ID) and
 * decodes it back only when both size and markers match.
 */
#include "DeviceDragBlock.h"

#include "ByteOrder.h"

namespace vimra {

std::string EncodeDeviceDragBlock(uint32_t deviceId) {
  uint8_t block[kDeviceDragBlockSize] = {kDeviceDragMarker, kDeviceDragMarker};
  PutLe32(block + 2, deviceId);
  return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

bool DecodeDeviceDragBlock(const std::string& block, uint32_t* deviceId) {
  if (block.size() != kDeviceDragBlockSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(block.data());
  // On any failure *deviceId is left untouched.
  if (p[0] != kDeviceDragMarker || p[1] != kDeviceDragMarker) return false;
  *deviceId = GetLe32(p + 2);
  return true;
}

}  // namespace vimra
