#include "RecordFormat.h"

#include <cstring>

#include "ByteOrder.h"

namespace vimra::vidlink {

void PutRecordStreamHeader(uint8_t* p, const RecordStreamValues& values) {
  std::memset(p, 0, kRecordStreamHeaderSize);
  p[0] = values.payloadType;
  p[1] = values.audioCodec;
  PutLe16(p + 2, values.width);
  PutLe16(p + 4, values.height);
  p[6] = values.banner;
  p[27] = values.frameRate;
}

RecordStreamValues GetRecordStreamHeader(const uint8_t* p) {
  RecordStreamValues v;
  v.payloadType = p[0];
  v.audioCodec = p[1];
  v.width = GetLe16(p + 2);
  v.height = GetLe16(p + 4);
  v.banner = p[6];
  v.frameRate = p[27];
  return v;
}

uint8_t RecordFrameRateByte(int32_t setting) {
  const uint8_t low = static_cast<uint8_t>(setting & 0xFF);
  return low == 0 || low > 30 ? 30 : low;
}

void PutRecordIndexEntry(uint8_t* p, const RecordIndexEntry& entry) {
  PutLe64(p, static_cast<uint64_t>(entry.offset));
  PutLe32(p + 8, entry.tick);
  PutLe32(p + 12, 0);
}

}  // namespace vimra::vidlink
