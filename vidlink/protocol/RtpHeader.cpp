/*
 * Computes the offset and length of an RTP payload from the packet's flag bits, checking each step
 * against the packet length.
 */
#include "RtpHeader.h"

#include "ByteOrder.h"

namespace vimra::vidlink {

bool FindRtpPayload(const uint8_t* packet, int32_t length, RtpPayload* payload) {
  if (length < kRtpFixedHeaderSize) return false;
  // CC is the low four bits; a CC of 2 puts the payload at byte 20.
  int32_t offset = kRtpFixedHeaderSize + 4 * (packet[0] & 0x0F);
  if ((packet[0] & 0x10) != 0) {  // extension: 16 bits profile data, 16 bits its length in words
    if (offset + 4 > length) return false;
    offset += 4 + 4 * static_cast<int32_t>(GetBe16(packet + offset + 2));
  }
  if (offset > length) return false;
  int32_t end = length;
  if ((packet[0] & 0x20) != 0) {
    const int32_t padding = packet[length - 1];
    // The padding count includes its own byte, so 0 is malformed, and the padding may not reach
    // back past the offset.
    if (padding == 0 || padding > length - offset) return false;
    end -= padding;
  }
  payload->offset = offset;
  payload->length = end - offset;
  return true;
}

}  // namespace vimra::vidlink
