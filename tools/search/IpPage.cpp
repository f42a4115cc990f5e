/*
 * Turns the IP page's fields into a set-IP order and pings a device once. FillFromRow fills the
 * fields from a device row, CheckSetIp checks them and may write the gateway, and only then does
 * OrderFromFields read them. PingAddress sends one ICMP echo and waits up to a deadline for its
 * reply, through a ping socket where the system grants one, else a raw socket.
 */
#include "IpPage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "Util.h"
#include "WebRequest.h"

namespace vimra::search {

void FillFromRow(IpFields* fields, const DeviceRow& row) {
  // Only the current address and the mask are set; the new address, gateway and DHCP flag keep
  // what they held.
  fields->current = StringToIp(row.text[kColAddress].c_str());
  fields->mask = kDefaultMask;
}

SetIpCheck CheckSetIp(IpFields* fields) {
  if (fields->dhcp) return SetIpCheck::kReady;
  const uint32_t last = fields->newAddress & 0xFF;
  // A last octet of 0 or 255 is refused whatever the mask.
  if (last == 0 || last == 255) return SetIpCheck::kInvalidAddress;
  if (fields->gateway == 0) {
    fields->gateway = (fields->newAddress & 0xFFFFFF00) | 1;
  } else if ((fields->gateway & 0xFFFFFF00) != (fields->newAddress & 0xFFFFFF00)) {
    // The gateway is compared by its first three octets only, not through the mask; a mismatch is
    // left for the caller to ask about.
    return SetIpCheck::kAskSegment;
  }
  return SetIpCheck::kReady;
}

SetIpOrder OrderFromFields(const IpFields& fields) {
  SetIpOrder order;
  order.current = fields.current;
  order.dhcp = fields.dhcp;
  // With DHCP on, the new address, mask and gateway stay zero in the order.
  if (!fields.dhcp) {
    order.newAddress = fields.newAddress;
    order.mask = fields.mask;
    order.gateway = fields.gateway;
  }
  return order;
}

namespace {

constexpr char kPayload[] = "Data Buffer";  // sent with its NUL: 12 bytes
constexpr size_t kEchoSize = 8 + sizeof kPayload;

uint16_t Checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  // One's-complement sum of big-endian 16-bit words; an odd last byte is padded with a zero, and
  // carries are folded back until the sum fits 16 bits.
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size & 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

class IcmpSocket {
 public:
  IcmpSocket() {
    // If neither socket opens, fd_ stays negative and PingAddress returns 0.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ < 0) {
      fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
      raw_ = fd_ >= 0;
    }
  }
  ~IcmpSocket() {
    if (fd_ >= 0) close(fd_);
  }
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;
  int fd() const { return fd_; }
  // A raw socket sees the IP header and every ICMP message of the host; a
  // ping socket only the replies to its own echo, without the IP header.
  bool raw() const { return raw_; }

 private:
  int fd_ = -1;
  bool raw_ = false;
};

std::atomic<uint16_t> g_sequence{1};

}  // namespace

int PingAddress(const std::string& address, int timeoutMs) {
  const std::optional<uint32_t> target = web::ResolveDeviceHost(address);
  if (!target) return 0;
  IcmpSocket icmp;
  if (icmp.fd() < 0) return 0;

  // The ping socket puts its own identifier in; a raw socket sends ours.
  const uint16_t id = static_cast<uint16_t>(getpid());
  // Each call takes its own sequence number, wrapping at 16 bits, so that its reply can be told
  // apart from others.
  const uint16_t sequence = g_sequence++;
  uint8_t echo[kEchoSize] = {};
  echo[0] = ICMP_ECHO;
  echo[4] = static_cast<uint8_t>(id >> 8);
  echo[5] = static_cast<uint8_t>(id);
  echo[6] = static_cast<uint8_t>(sequence >> 8);
  echo[7] = static_cast<uint8_t>(sequence);
  std::memcpy(echo + 8, kPayload, sizeof kPayload);
  // The checksum is taken while bytes 2 and 3 are still zero.
  const uint16_t sum = Checksum(echo, sizeof echo);
  echo[2] = static_cast<uint8_t>(sum >> 8);
  echo[3] = static_cast<uint8_t>(sum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(*target);
  if (sendto(icmp.fd(), echo, sizeof echo, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
    return 0;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The time left is measured afresh on each pass, so unrelated packets do not stretch the wait
    // past the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{icmp.fd(), POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    uint8_t reply[1500];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(icmp.fd(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return 0;
    }
    size_t offset = 0;
    if (icmp.raw()) {
      if (n < 20) continue;
      // The IP header length is the low 4 bits of its first byte in 32-bit words: 0x45 gives 20.
      offset = static_cast<size_t>(reply[0] & 0x0F) * 4;
    }
    if (static_cast<size_t>(n) < offset + 8 || from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
    const uint8_t* m = reply + offset;
    const uint16_t gotId = static_cast<uint16_t>(m[4] << 8 | m[5]);
    const uint16_t gotSequence = static_cast<uint16_t>(m[6] << 8 | m[7]);
    // A ping socket's identifier is set by the system, so it is compared only on a raw socket; any
    // other packet is skipped and the wait goes on.
    if (m[0] == ICMP_ECHOREPLY && gotSequence == sequence && (!icmp.raw() || gotId == id)) return 1;
  }
}

}  // namespace vimra::search
