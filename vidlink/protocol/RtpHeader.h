// Where the payload of an RTP packet lies (RFC 3550, 5.1 and 5.3.1): after
// the 12-byte fixed header, the list of 4-byte contributing sources (CC of
// them) and, with the X bit, a header extension of 4 + 4 x its length
// bytes; before the padding that the last byte counts when the P bit is set.
// Senders that mix streams or add per-packet data use them; a receiver
// that took the payload from byte 12 would read them as media.
#pragma once

#include <cstdint>

namespace vimra::vidlink {

inline constexpr int32_t kRtpFixedHeaderSize = 12;

struct RtpPayload {
  int32_t offset = 0;  // from the start of the packet
  int32_t length = 0;  // without the padding
};

// False when the packet is shorter than its header says, or its padding
// count is 0 or reaches into the header: such a packet is dropped.
bool FindRtpPayload(const uint8_t* packet, int32_t length, RtpPayload* payload);

}  // namespace vimra::vidlink
