/*
 * Inspects RTP video packets to find where a client can start decoding. ParseRtpHeader locates the
 * payload, and StartsKeyPicture tests it, by codec, for a picture a decoder can begin with.
 */
#include "KeyPicture.h"

namespace vimra::castline {

namespace {

constexpr uint8_t kJpeg = 26;
constexpr uint8_t kMpeg4 = 99;

bool IsKeyNal(uint8_t type) {
  // 5 IDR slice, 7 sequence parameter set (it leads a key access unit).
  return type == 5 || type == 7;
}

// In a STAP-A, size bytes 00 05 followed by 0x67 give a 5-byte unit of type 7 (0x67 & 0x1F), which
// counts as key; a zero or overrunning size stops the walk.
bool H264Key(const uint8_t* p, size_t n) {
  if (n < 1) return false;
  const uint8_t type = p[0] & 0x1F;
  if (IsKeyNal(type)) return true;
  if (type == 24) {  // STAP-A: 16-bit sizes, each followed by a NAL unit
    size_t pos = 1;
    while (pos + 2 < n) {
      const size_t size = (static_cast<size_t>(p[pos]) << 8) | p[pos + 1];
      pos += 2;
      if (size == 0 || pos + size > n) return false;
      if (IsKeyNal(p[pos] & 0x1F)) return true;
      pos += size;
    }
    return false;
  }
  if (type == 28 && n >= 2) return (p[1] & 0x80) != 0 && IsKeyNal(p[1] & 0x1F);  // FU-A start
  return false;
}

bool Mpeg4Key(const uint8_t* p, size_t n) {
  // The first picture start code (00 00 01 B6) decides; a non-intra one returns false without
  // looking further.
  for (size_t i = 0; i + 3 < n; ++i) {
    if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
    const uint8_t code = p[i + 3];
    if (code == 0xB0 || (code >= 0x20 && code <= 0x2F)) return true;  // sequence or object layer header
    if (code == 0xB6 && i + 4 < n) return (p[i + 4] >> 6) == 0;       // plane coding type: intra
  }
  return false;
}

}  // namespace

// The CSRC count and the extension length (in 32-bit words) move the payload offset: 2 CSRCs and
// an extension of length 3 give 12 + 8 + 4 + 12 = 36. An offset past the padded end fails.
bool ParseRtpHeader(const uint8_t* packet, size_t length, RtpHeader* out) {
  if (length < 12 || (packet[0] >> 6) != 2) return false;
  size_t offset = 12 + 4 * static_cast<size_t>(packet[0] & 0x0F);
  if ((packet[0] & 0x10) != 0) {
    if (offset + 4 > length) return false;
    offset += 4 + 4 * ((static_cast<size_t>(packet[offset + 2]) << 8) | packet[offset + 3]);
  }
  size_t end = length;
  if ((packet[0] & 0x20) != 0 && length > 0) {
    const size_t padding = packet[length - 1];
    if (padding > length) return false;
    end = length - padding;
  }
  if (offset > end) return false;
  out->payloadType = packet[1] & 0x7F;
  out->marker = (packet[1] & 0x80) != 0;
  out->timestamp = (static_cast<uint32_t>(packet[4]) << 24) | (static_cast<uint32_t>(packet[5]) << 16) |
                   (static_cast<uint32_t>(packet[6]) << 8) | packet[7];
  out->payloadOffset = offset;
  out->payloadLength = end - offset;
  return true;
}

bool StartsKeyPicture(uint8_t videoPayloadType, const uint8_t* payload, size_t length, bool firstOfPicture) {
  if (videoPayloadType == kJpeg) return firstOfPicture;
  if (videoPayloadType == kMpeg4) return Mpeg4Key(payload, length);
  return H264Key(payload, length);
}

}  // namespace vimra::castline
