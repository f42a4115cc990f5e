/*
 * Thin wrappers over POSIX sockets for the TCP and UDP code. They cover name resolution, a connect
 * bounded by a time limit, send and receive time limits, single-call sends, binding to the
 * any-address, datagram receives, host comparison and closing. Each call takes a descriptor and
 * keeps no state between calls, except that ConnectWithTimeout switches the descriptor to
 * non-blocking and back. Failures come back as false, 0, -1 or an empty pointer.
 */
#include "NetUtil.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace vimra::vidlink {

AddrInfoPtr Resolve(const char* host, uint16_t port, int socketType) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socketType;
  // 8 bytes hold the longest port text, "65535", and its NUL.
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  addrinfo* result = nullptr;
  // On failure the empty pointer is returned, so the deleter has nothing to free.
  if (getaddrinfo(host, service, &hints, &result) != 0) return AddrInfoPtr();
  return AddrInfoPtr(result);
}

namespace {
bool SetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

bool SetTimeout(int fd, int option, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  // Example: 1500 ms becomes 1 s and 500000 µs.
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}
}  // namespace

bool ConnectWithTimeout(int fd, const sockaddr* addr, socklen_t len, int timeoutMs) {
  if (fd < 0 || !SetBlocking(fd, false)) return false;
  bool ok = false;
  // A non-blocking connect either finishes at once or reports EINPROGRESS; any other errno leaves
  // ok false.
  if (connect(fd, addr, len) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    // After a signal, poll restarts with the full timeout.
    do { r = poll(&p, 1, timeoutMs); } while (r < 0 && errno == EINTR);
    if (r == 1) {
      int err = 0;
      socklen_t errLen = sizeof err;
      // Writable only means the attempt ended; SO_ERROR tells whether it succeeded.
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
    }
  }
  // Blocking mode is restored on every path, and a failure to restore it fails the connect too.
  return SetBlocking(fd, true) && ok;
}

bool SetSendTimeout(int fd, int ms) { return fd >= 0 && SetTimeout(fd, SO_SNDTIMEO, ms); }
bool SetReceiveTimeout(int fd, int ms) { return fd >= 0 && SetTimeout(fd, SO_RCVTIMEO, ms); }

bool SendAll(int fd, const void* data, size_t len) {
  if (fd < 0) return false;
  // A single call: a partial send counts as failure, and MSG_NOSIGNAL makes a closed peer give an
  // error instead of raising SIGPIPE.
  ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
  return n >= 0 && static_cast<size_t>(n) == len;
}

bool BindAnyAddress(int fd, int family, uint16_t port) {
  // Zeroed storage leaves the IPv6 flow info and scope id at 0.
  sockaddr_storage ss{};
  socklen_t len;
  if (family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_any;
    a->sin6_port = htons(port);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    a->sin_port = htons(port);
    len = sizeof *a;
  }
  return bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0;
}

uint16_t BindEvenPort(int fd, int family, uint16_t firstPort) {
  // The counter is 32 bits so that stepping past 65534 ends the loop instead of wrapping: from
  // 65530 it tries 65530, 65532 and 65534, then returns 0.
  for (uint32_t port = firstPort; port <= 65534; port += 2) {
    if (BindAnyAddress(fd, family, static_cast<uint16_t>(port))) return static_cast<uint16_t>(port);
  }
  return 0;
}

int ReceiveDatagram(int fd, void* buffer, size_t size, sockaddr_storage* from, socklen_t* fromLen) {
  *fromLen = sizeof *from;
  ssize_t n;
  do {
    // MSG_TRUNC makes the return value the datagram's full length even when the buffer was
    // smaller.
    n = recvfrom(fd, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(from), fromLen);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  // A socket that was shut down also gives 0, but without a sender; an
  // empty datagram has one, and anybody may send one: it is no failure.
  if (n == 0 && *fromLen == 0) return -1;
  // The length is clamped to fit an int.
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

namespace {
// The IPv4 address of an IPv4 or IPv4-mapped IPv6 address.
bool AsIpv4(const sockaddr_storage& a, in_addr* out) {
  if (a.ss_family == AF_INET) {
    *out = reinterpret_cast<const sockaddr_in*>(&a)->sin_addr;
    return true;
  }
  if (a.ss_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      // The IPv4 address is the last 4 of the 16 bytes of an IPv4-mapped address.
      std::memcpy(&out->s_addr, v6.s6_addr + 12, 4);
      return true;
    }
  }
  return false;
}
}  // namespace

bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b) {
  in_addr a4{}, b4{};
  const bool aIs4 = AsIpv4(a, &a4);
  const bool bIs4 = AsIpv4(b, &b4);
  // If either side is IPv4 or IPv4-mapped, both must be and the 32-bit addresses must match; a
  // native IPv6 address never equals an IPv4 one.
  if (aIs4 || bIs4) return aIs4 && bIs4 && a4.s_addr == b4.s_addr;
  // Families other than IPv4 and IPv6 never match.
  if (a.ss_family != AF_INET6 || b.ss_family != AF_INET6) return false;
  return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr,
                     &reinterpret_cast<const sockaddr_in6*>(&b)->sin6_addr, sizeof(in6_addr)) == 0;
}

void CloseSocket(int& fd) {
  if (fd >= 0) close(fd);
  // Resetting to kInvalidSocket makes a second call do nothing.
  fd = kInvalidSocket;
}

}  // namespace vimra::vidlink
