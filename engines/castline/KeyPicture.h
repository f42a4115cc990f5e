// Where a client may start watching a stream: the RTP header of a video
// packet, and whether a packet holds the start of a picture that a decoder
// can begin with. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vimra::castline {

struct RtpHeader {
  uint8_t payloadType = 0;
  bool marker = false;
  uint32_t timestamp = 0;
  size_t payloadOffset = 0;  // past the CSRC list and the header extension
  size_t payloadLength = 0;  // padding left out
};
// False when the packet is not RTP version 2 or its header does not fit.
bool ParseRtpHeader(const uint8_t* packet, size_t length, RtpHeader* out);

// The video payload type of the stream (26 JPEG, 99 MPEG-4, otherwise
// H.264) and one packet's payload. `firstOfPicture` is set for the first
// packet of a picture. H.264: a parameter set or an IDR slice (alone, in a
// STAP-A, or the start of an FU-A); MPEG-4: a configuration header or an
// intra-coded plane; JPEG: the first packet of every picture.
bool StartsKeyPicture(uint8_t videoPayloadType, const uint8_t* payload, size_t length, bool firstOfPicture);

}  // namespace vimra::castline
