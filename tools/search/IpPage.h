// The rules of the IP page, without widgets: its fields, what a list click
// puts into them, the checks before a set-IP order, and the address test by
// ICMP echo.
//
// User-interface thread (PingAddress: any thread; it blocks for at most its
// time-out).
#pragma once

#include <cstdint>
#include <string>

#include "DeviceList.h"
#include "DiscoveryProtocol.h"

namespace vimra::search {

inline constexpr uint32_t kDefaultMask = 0xFFFFFF00;  // 255.255.255.0

// Each address with its first octet in the most significant byte.
struct IpFields {
  uint32_t current = 0;     // control 1008
  uint32_t newAddress = 0;  // 1005
  uint32_t mask = kDefaultMask;
  uint32_t gateway = 0;  // 1007
  bool dhcp = false;     // 1009; the three fields above it are enabled exactly when it is off
};

// A click on a device row: the current address becomes the row's address
// and the mask 255.255.255.0; the new address and the gateway stay.
void FillFromRow(IpFields* fields, const DeviceRow& row);

enum class SetIpCheck {
  kReady,
  kInvalidAddress,  // language text 138: nothing is sent
  kAskSegment,      // language text 137: sent only when the user confirms
};
// With DHCP off: a new address ending in 0 or 255 is invalid; an empty
// gateway (0.0.0.0) becomes the new address with last octet 1 (the caller
// shows it); a gateway outside the new address's first three octets asks.
SetIpCheck CheckSetIp(IpFields* fields);
SetIpOrder OrderFromFields(const IpFields& fields);

// Language texts of the page.
inline constexpr uint32_t kTextAddressFree = 135;
inline constexpr uint32_t kTextAddressInUse = 136;
inline constexpr uint32_t kTextOtherSegment = 137;
inline constexpr uint32_t kTextInvalidAddress = 138;

// 1 when one ICMP echo to the address was answered within timeoutMs, else 0
// (also when the text does not resolve or no ICMP socket can be opened).
// Uses the unprivileged ping socket, a raw socket when that is not allowed.
int PingAddress(const std::string& address, int timeoutMs = 2000);

}  // namespace vimra::search
