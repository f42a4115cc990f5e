/*
 * Builds the two discovery datagrams and reads replies at fixed byte offsets. Requests start as
 * zeroed 256-byte arrays stamped with the tag and a type byte, and addresses go in as dotted text.
 * A datagram must pass AcceptReplyDatagram, which checks the tag and type and pads it to 220
 * bytes, before ReadFoundDevice reads every field without a length check.
 */
#include "DiscoveryProtocol.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "DeviceText.h"
#include "Util.h"

namespace vimra::search {

namespace {

constexpr char kTag[12] = "lumivarenta";  // 11 letters and the NUL

// Request layout.
constexpr size_t kReqType = 12;
constexpr size_t kReqAddress = 13;
// The four text fields sit back to back, 48 bytes apart (13, 61, 109, 157), so the gateway field
// ends at byte 204.
constexpr size_t kReqNewAddress = 61;
constexpr size_t kReqMask = 109;
constexpr size_t kReqGateway = 157;
constexpr size_t kReqTextField = 48;
constexpr size_t kReqDhcp = 253;
constexpr size_t kReqSearchMark = 255;
constexpr uint8_t kTypeSearch = 2;
constexpr uint8_t kTypeSetIp = 3;

// Reply layout: offset and size of each field read.
constexpr size_t kRepType = 12;
constexpr uint8_t kTypeReply = 1;
constexpr size_t kRepKind = 13, kRepKindSize = 9;
constexpr size_t kRepMac = 23;
constexpr size_t kRepAddress = 60, kRepAddressSize = 29;
constexpr size_t kRepName = 90, kRepNameSize = 63;
constexpr size_t kRepHttpPort = 156;
constexpr size_t kRepRtspPort = 160;
constexpr size_t kRepChannels = 164;
constexpr size_t kRepModel = 174, kRepModelSize = 31;
// Every field read ends inside the 220-byte reply; the version, last, covers bytes 206 to 217.
constexpr size_t kRepVersion = 206, kRepVersionSize = 12;

DiscoveryRequest TaggedRequest(uint8_t type) {
  DiscoveryRequest r{};
  std::memcpy(r.data(), kTag, sizeof kTag);
  r[kReqType] = type;
  return r;
}

void PutAddress(DiscoveryRequest& r, size_t offset, uint32_t address) {
  const std::string text = IpToString(address);  // at most 15 characters: always fits the 48-byte field
  // Clearing the whole field before the copy leaves the text NUL-terminated within its 48 bytes.
  std::memset(r.data() + offset, 0, kReqTextField);
  std::memcpy(r.data() + offset, text.data(), text.size());
}

std::string DeviceField(const DiscoveryReply& reply, size_t offset, size_t size) {
  return DeviceTextToUtf8(FieldText(reply.data() + offset, size));
}

}  // namespace

DiscoveryRequest BuildSearchRequest(uint32_t localAddress) {
  DiscoveryRequest r = TaggedRequest(kTypeSearch);
  PutAddress(r, kReqAddress, localAddress);
  r[kReqSearchMark] = 1;
  return r;
}

DiscoveryRequest BuildSetIpRequest(const SetIpOrder& order) {
  DiscoveryRequest r = TaggedRequest(kTypeSetIp);
  r[kReqDhcp] = order.dhcp ? 1 : 0;
  PutAddress(r, kReqAddress, order.current);
  // With DHCP on, the new address, mask and gateway fields stay zero from TaggedRequest.
  if (!order.dhcp) {
    PutAddress(r, kReqNewAddress, order.newAddress);
    PutAddress(r, kReqMask, order.mask);
    PutAddress(r, kReqGateway, order.gateway);
  }
  return r;
}

std::optional<DiscoveryReply> AcceptReplyDatagram(const uint8_t* data, size_t size) {
  // At least 13 bytes are needed to read the 12-byte tag and the type byte at offset 12; anything
  // shorter is refused.
  if (size <= kRepType || std::memcmp(data, kTag, sizeof kTag) != 0 || data[kRepType] != kTypeReply)
    return std::nullopt;
  DiscoveryReply reply{};
  std::memcpy(reply.data(), data, size < kReplySize ? size : kReplySize);
  return reply;
}

std::optional<FoundDevice> ReadFoundDevice(const DiscoveryReply& reply) {
  FoundDevice d;
  d.kindText = FieldText(reply.data() + kRepKind, kRepKindSize);
  // Tested by substring, in this order.
  if (d.kindText.find("DVS") != std::string::npos) {
    d.kind = kVideoServer;
    // Only a video server's channel count is read, from the low 4 bits of byte 164.
    d.channels = reply[kRepChannels] & 15;
  } else if (d.kindText.find("IPCAMERA") != std::string::npos) {
    d.kind = kIpCamera;
  } else if (d.kindText.find("DECODER") != std::string::npos) {
    d.kind = kDecoder;
  } else {
    return std::nullopt;
  }
  // The kind is matched on the raw bytes and only then converted, so the matching never depends on
  // the decoding.
  d.kindText = DeviceTextToUtf8(d.kindText);
  std::memcpy(d.mac.data(), reply.data() + kRepMac, d.mac.size());
  d.address = DeviceField(reply, kRepAddress, kRepAddressSize);
  d.name = DeviceField(reply, kRepName, kRepNameSize);
  d.httpPort = GetBe32(reply.data() + kRepHttpPort);
  d.rtspPort = GetBe32(reply.data() + kRepRtspPort);
  d.model = DeviceField(reply, kRepModel, kRepModelSize);
  d.version = DeviceField(reply, kRepVersion, kRepVersionSize);
  return d;
}

uint32_t MakeRowValue(uint32_t rtspPort, int kind, int channels) {
  // Port 554, kind 3 and 0 channels give 554 << 8 | 3 << 4 = 141872; a port above 24 bits would
  // lose its top bits.
  return (rtspPort << 8) | (static_cast<uint32_t>(kind & 15) << 4) | static_cast<uint32_t>(channels & 15);
}

std::string MacText(const std::array<uint8_t, 6>& mac) {
  // Six pairs and five colons make 17 characters, plus the NUL.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

}  // namespace vimra::search
