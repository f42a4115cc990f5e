/*
 * Builds RTP as byte strings. H264Payloads and JpegPayloads cut one frame into payloads of at most
 * maxPayload bytes, and RtpPacket puts the fixed 12-byte header in front of one payload. Nothing
 * here keeps state: the caller picks the sequence number, timestamp, SSRC and which payload gets
 * the marker. Every multi-byte field is written big-endian through Put16 and Put32.
 */
#include "RtpPackets.h"

#include <algorithm>

namespace vimra::devsim {

namespace {
// Appends the low 16 bits of v, high byte first.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v >> 16);
  Put16(s, v & 0xFFFF);
}
}  // namespace

std::vector<std::string> H264Payloads(const AccessUnit& unit, size_t maxPayload, bool stapA) {
  std::vector<std::string> out;
  for (size_t i = 0; i < unit.size(); ++i) {
    const std::string& nal = unit[i];
    // As many of the next units as fit go into one aggregate, from two on.
    size_t end = i, size = 1;
    while (stapA && end < unit.size() && size + 2 + unit[end].size() <= maxPayload) size += 2 + unit[end++].size();
    // `size` starts at 1 for the STAP-A header byte, and each unit adds a 2-byte length plus its
    // bytes. Units of 20 and 30 bytes with a maximum of 1200 give 1+22+32=55, so they form one
    // aggregate. A lone unit that fits is sent as a single NAL packet instead.
    if (end - i >= 2) {
      uint8_t nri = 0;
      // The aggregate's NRI is the largest NRI among its members.
      for (size_t k = i; k < end; ++k) nri = std::max<uint8_t>(nri, static_cast<uint8_t>(unit[k][0]) & 0x60);
      std::string p(1, static_cast<char>(nri | 24));
      for (size_t k = i; k < end; ++k) {
        Put16(p, static_cast<uint32_t>(unit[k].size()));
        p += unit[k];
      }
      out.push_back(std::move(p));
      i = end - 1;
      continue;
    }
    if (nal.size() <= maxPayload) {
      out.push_back(nal);
      continue;
    }
    // For FU-A, the indicator keeps the F and NRI bits with type 28, and the FU header carries the
    // original type plus the start bit (0x80) on the first piece and the end bit (0x40) on the
    // last. The NAL header byte itself is not copied, since data starts at offset 1. A 3000-byte
    // NAL with a maximum of 1200 gives pieces of 1198 at offsets 1, 1199 and 2397, carrying 1198,
    // 1198 and 602 bytes.
    const uint8_t header = static_cast<uint8_t>(nal[0]);
    const char indicator = static_cast<char>((header & 0xE0) | 28);
    const size_t piece = maxPayload - 2;
    for (size_t pos = 1; pos < nal.size(); pos += piece) {
      uint8_t fu = header & 0x1F;
      if (pos == 1) fu |= 0x80;
      if (pos + piece >= nal.size()) fu |= 0x40;
      std::string p;
      p += indicator;
      p += static_cast<char>(fu);
      p += nal.substr(pos, piece);
      out.push_back(std::move(p));
    }
  }
  return out;
}

std::vector<std::string> JpegPayloads(const JpegFrame& frame, size_t maxPayload) {
  std::vector<std::string> out;
  size_t offset = 0;
  // Because this is a do-while, an empty scan still yields one packet that carries the tables.
  do {
    std::string p;
    p += '\0';  // type-specific
    // The fragment offset is 24 bits, split into a high byte and a low 16-bit half.
    p += static_cast<char>((offset >> 16) & 0xFF);
    Put16(p, static_cast<uint32_t>(offset & 0xFFFF));
    p += static_cast<char>(frame.type);
    p += static_cast<char>(255);  // Q: the tables travel with the frame
    p += static_cast<char>((frame.width / 8) & 0xFF);
    p += static_cast<char>((frame.height / 8) & 0xFF);
    if (frame.type >= 64) {
      Put16(p, frame.restartInterval);
      Put16(p, 0xFFFF);  // first and last bits set, count 0x3FFF: no alignment promised
    }
    if (offset == 0) {
      p += '\0';  // MBZ
      p += '\0';  // 8-bit tables
      Put16(p, 128);
      p += frame.lumaTable;
      p += frame.chromaTable;
    }
    // The scan gets whatever room is left after the headers. A later packet of a type below 64 has
    // only the 8-byte main header, so at 1200 it carries 1192 scan bytes; types 64 and up lose 4
    // more to the restart header.
    const size_t piece = maxPayload - p.size();
    p += frame.scan.substr(offset, piece);
    offset += piece;
    out.push_back(std::move(p));
  } while (offset < frame.scan.size());
  return out;
}

std::string RtpPacket(uint8_t payloadType, bool marker, uint16_t sequence, uint32_t timestamp, uint32_t ssrc,
                      const std::string& payload) {
  std::string p;
  // 0x80 sets version 2 with no padding, no extension and no CSRC entries.
  p += static_cast<char>(0x80);
  p += static_cast<char>((marker ? 0x80 : 0) | (payloadType & 0x7F));
  Put16(p, sequence);
  Put32(p, timestamp);
  Put32(p, ssrc);
  return p + payload;
}

}  // namespace vimra::devsim
