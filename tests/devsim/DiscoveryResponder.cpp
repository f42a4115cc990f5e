/*
 * Runs the device side of discovery on its own thread. Start binds a UDP socket and makes an
 * eventfd, then Run polls both and hands each datagram to Handle until Stop writes the eventfd and
 * joins. Handle drops anything but a tagged 256-byte request, applies a set-IP order to the
 * identity, or builds a reply from a copy of the identity and sends it back to the sender once per
 * simulated device and repeat. Each counter change notifies changed_ under mutex_, which the Wait
 * methods block on. Stop leaves both fds at -1, so the destructor's second Stop closes nothing
 * again.
 */
#include "DiscoveryResponder.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vimra::devsim {

namespace {

// Requests and replies both begin with these 12 bytes, the terminating NUL included, and their
// type byte follows at offset 12.
constexpr char kTag[12] = "lumivarenta";
constexpr size_t kRequestSize = 256;
constexpr size_t kReplySize = 220;

// A NUL-terminated text of a request field, never past the field.
std::string RequestText(const uint8_t* request, size_t offset, size_t size) {
  // Stops at the first NUL or after size bytes, so a field filled to its end still gives at most
  // size characters, e.g. 48 for an address field.
  const uint8_t* field = request + offset;
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void PutText(uint8_t* reply, size_t offset, size_t size, const std::string& text) {
  // Copies at most size bytes and writes no terminator: a shorter text relies on the reply being
  // zeroed, and a 12-character kind in the 9-byte field keeps only its first 9.
  std::memcpy(reply + offset, text.data(), text.size() < size ? text.size() : size);
}

void PutBe32(uint8_t* p, uint32_t v) {
  // Big-endian, most significant byte first: 554 becomes 00 00 02 2A.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

DiscoveryResponder::DiscoveryResponder(DiscoveryIdentity identity) : identity_(std::move(identity)) {}

DiscoveryResponder::~DiscoveryResponder() { Stop(); }

bool DiscoveryResponder::Start(const std::string& bindAddress, uint16_t port, bool joinGroup) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Stop closes whichever of the two was opened and resets both to -1.
  if (fd_ < 0 || wakeFd_ < 0) {
    Stop();
    return false;
  }
  const int on = 1;
  // Only a socket that joins the group shares its port, so several simulators can bind the same
  // discovery port.
  if (joinGroup) setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, bindAddress.c_str(), &a.sin_addr) != 1 ||
      bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    Stop();
    return false;
  }
  socklen_t len = sizeof a;
  // With port 0 this reads back the port the system picked, which Port() then reports.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  if (joinGroup) {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) == 0) {
      for (ifaddrs* i = all; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        ip_mreq mreq{};
        inet_pton(AF_INET, "224.111.111.1", &mreq.imr_multiaddr);
        mreq.imr_interface = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq);
      }
      freeifaddrs(all);
    }
  }
  // The thread starts last, once fd_ and wakeFd_ are final, since Run reads both without the lock.
  thread_ = std::thread([this] { Run(); });
  return true;
}

void DiscoveryResponder::Stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // Makes the eventfd readable; Run sees that on its next poll and returns, so the join can
    // finish.
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (fd_ >= 0) close(fd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  fd_ = wakeFd_ = -1;
}

void DiscoveryResponder::Run() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // The wake-up is checked before the socket, so Stop never waits for one more datagram to be
    // handled.
    if (fds[1].revents) return;
    // One byte more than a request: a longer datagram then arrives as 257 bytes and fails Handle's
    // size check instead of passing as a cut 256.
    uint8_t request[kRequestSize + 1];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n > 0) Handle(request, static_cast<size_t>(n), &from, fromLength);
  }
}

void DiscoveryResponder::Handle(const uint8_t* request, size_t size, const void* from, unsigned fromLength) {
  if (size != kRequestSize || std::memcmp(request, kTag, sizeof kTag) != 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // Set-IP orders are counted whatever address they name; only one naming the current identity
  // address changes anything.
  if (request[12] == 3) {
    ++setIpRequests_;
    // The order names the device by its current address.
    if (RequestText(request, 13, 48) == identity_.address) {
      ++setIp_.orders;
      // A DHCP order keeps the address and leaves the mask and gateway of the last static order in
      // setIp_.
      setIp_.dhcp = request[253] == 1;
      if (!setIp_.dhcp) {
        identity_.address = RequestText(request, 61, 48);
        setIp_.mask = RequestText(request, 109, 48);
        setIp_.gateway = RequestText(request, 157, 48);
      }
    }
    changed_.notify_all();
    return;
  }
  if (request[12] != 2) return;
  ++searches_;
  // The reply is built from a copy and sent with the lock released, so SetIdentity or a Wait never
  // blocks behind sendto.
  const DiscoveryIdentity id = identity_;
  // Searches are counted before any reply goes out, so WaitForSearches can return early;
  // WaitForAnswered waits for the replies themselves.
  changed_.notify_all();
  lock.unlock();

  // Zero-filled, so each text field not filled to its end stays NUL-terminated.
  uint8_t reply[kReplySize] = {};
  std::memcpy(reply, kTag, sizeof kTag);
  reply[12] = 1;
  PutText(reply, 13, 9, id.kind);
  std::memcpy(reply + 23, id.mac.data(), id.mac.size());
  PutText(reply, 60, 29, id.address);
  PutText(reply, 90, 63, id.name);
  PutBe32(reply + 156, id.httpPort);
  PutBe32(reply + 160, id.rtspPort);
  reply[164] = id.channels;
  PutText(reply, 174, 31, id.model);
  PutText(reply, 206, 12, id.version);
  // A replyBytes of 100 sends only the first 100 bytes; any value above 220 sends the whole reply.
  const size_t length = id.replyBytes < kReplySize ? id.replyBytes : kReplySize;
  in_addr first{};
  inet_pton(AF_INET, id.address.c_str(), &first);
  for (int device = 0; device < id.devices; ++device) {
    if (device > 0) {
      // The next device of the network.
      in_addr next{htonl(ntohl(first.s_addr) + static_cast<uint32_t>(device))};
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &next, text, sizeof text);
      // The previous device's text is cleared first, since PutText writes no terminator over a
      // longer old address.
      std::memset(reply + 60, 0, 29);
      PutText(reply, 60, 29, text);
      // Offset 28 is the MAC's last byte (23 + 5): 0x55 becomes 0x57 for device 2, wrapping past
      // 0xFF.
      reply[28] = static_cast<uint8_t>(id.mac[5] + device);
    }
    for (int i = 0; i < id.repeat; ++i)
      sendto(fd_, reply, length, MSG_NOSIGNAL, static_cast<const sockaddr*>(from), fromLength);
  }
  lock.lock();
  // Counted only after every device's replies and repeats went out.
  ++answered_;
  changed_.notify_all();
}

DiscoveryIdentity DiscoveryResponder::Identity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identity_;
}

void DiscoveryResponder::SetIdentity(const DiscoveryIdentity& identity) {
  std::lock_guard<std::mutex> lock(mutex_);
  identity_ = identity;
}

SetIpApplied DiscoveryResponder::SetIp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return setIp_;
}

int DiscoveryResponder::Searches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return searches_;
}

bool DiscoveryResponder::WaitForAnswered(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked before the first wait and after each wake, so a count already reached
  // returns true at once and spurious wake-ups are ignored.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answered_ >= count; });
}

int DiscoveryResponder::SetIpRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return setIpRequests_;
}

bool DiscoveryResponder::WaitForSearches(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return searches_ >= count; });
}

bool DiscoveryResponder::WaitForSetIpRequests(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return setIpRequests_ >= count; });
}

}  // namespace vimra::devsim
