// RTP as a device sends it: H.264 access units as single NAL unit packets,
// STAP-A aggregates and FU-A fragments, JPEG frames after RFC 2435 (quantisation tables in
// the first packet of a frame, the restart marker header for types 64 and
// up), and the 12-byte RTP header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MediaSamples.h"

namespace vimra::devsim {

// Largest RTP payload the simulator sends: a whole packet fits the 1280
// bytes a client keeps for a packet that arrives ahead of its turn.
inline constexpr size_t kMaxRtpPayload = 1200;

// The payloads of one frame in order; the last one gets the marker bit.
// With `stapA`, NAL units that follow each other and fit one payload
// together travel as one STAP-A packet.
std::vector<std::string> H264Payloads(const AccessUnit& unit, size_t maxPayload = kMaxRtpPayload, bool stapA = false);
std::vector<std::string> JpegPayloads(const JpegFrame& frame, size_t maxPayload = kMaxRtpPayload);

std::string RtpPacket(uint8_t payloadType, bool marker, uint16_t sequence, uint32_t timestamp, uint32_t ssrc,
                      const std::string& payload);

}  // namespace vimra::devsim
