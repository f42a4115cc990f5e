// The two UDP datagrams of device discovery: the 256-byte request (a search,
// or a set-IP order that devices carry out without answering) sent to the
// multicast group and the limited broadcast address on port 6789, and the
// 220-byte reply of a device. Both are written and read byte by byte.
//
// Free functions without shared state; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Window.h"

namespace vimra::search {

inline constexpr size_t kRequestSize = 256;
inline constexpr size_t kReplySize = 220;
inline constexpr uint16_t kDiscoveryPort = 6789;
inline constexpr uint32_t kMulticastGroup = 0xE06F6F01;  // 224.111.111.1
inline constexpr uint32_t kBroadcastAddress = 0xFFFFFFFF;

// The receive thread to the dialog: a reply waits in the queue (wParam 1),
// or replies still wait after an idle second (wParam 0).
inline constexpr uint32_t WM_SEARCH_REPLY = WM_USER + 1;

using DiscoveryRequest = std::array<uint8_t, kRequestSize>;
using DiscoveryReply = std::array<uint8_t, kReplySize>;

enum DeviceKind : int {
  kVideoServer = 1,  // "DVS"
  kIpCamera = 3,     // "IPCAMERA"
  kDecoder = 4,      // "DECODER"
};

// A search sent from the socket bound to `localAddress` (first octet in the
// most significant byte), which it names at offset 13.
DiscoveryRequest BuildSearchRequest(uint32_t localAddress);

// A set-IP order for the device at `current`. The new address, mask and
// gateway go in only while the IP page's address fields are enabled (DHCP
// off); byte 253 carries the DHCP check box.
struct SetIpOrder {
  uint32_t current = 0;
  uint32_t newAddress = 0;
  uint32_t mask = 0;
  uint32_t gateway = 0;
  bool dhcp = false;
};
DiscoveryRequest BuildSetIpRequest(const SetIpOrder& order);

// A received datagram as a reply block: bytes beyond its length read as
// zero, bytes beyond 220 ignored. Nothing unless the 12-byte tag matches and
// the type is 1 (a short datagram that ends inside the tag or the type is
// refused).
std::optional<DiscoveryReply> AcceptReplyDatagram(const uint8_t* data, size_t size);

// What the device list shows of a reply. Texts are UTF-8 (device texts are
// taken as UTF-8 when valid, else as GBK).
struct FoundDevice {
  int kind = 0;
  int channels = 0;  // a video server's channel count (low 4 bits); 0 for the others
  std::string kindText;
  std::string model;
  std::string version;
  std::string name;
  std::string address;  // dotted text as the device sent it
  uint32_t httpPort = 0;
  uint32_t rtspPort = 0;
  std::array<uint8_t, 6> mac{};
};

// Nothing when the kind text holds none of "DVS", "IPCAMERA", "DECODER".
std::optional<FoundDevice> ReadFoundDevice(const DiscoveryReply& reply);

// A device-list row's value: (RTSP port << 8) | (kind << 4) | channels. The
// channel count keeps its low 4 bits, so a large count never changes the kind.
uint32_t MakeRowValue(uint32_t rtspPort, int kind, int channels);
inline uint32_t RowPort(uint32_t value) { return value >> 8; }
inline int RowKind(uint32_t value) { return static_cast<int>((value >> 4) & 15); }
inline int RowChannels(uint32_t value) { return static_cast<int>(value & 15); }

// "%02X:%02X:%02X:%02X:%02X:%02X"
std::string MacText(const std::array<uint8_t, 6>& mac);

}  // namespace vimra::search
