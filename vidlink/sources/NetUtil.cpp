/*
 * Thin wrappers over POSIX sockets: resolving a host and port, connecting within a time-out,
 * setting send and receive time-outs, sending in one call, binding to the first free port of a
 * stepped range, and closing a handle. The connect switches the socket to non-blocking only while
 * it waits, so the caller always gets it back in blocking mode.
 */
#include "NetUtil.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vimra::vidlink {

AddrInfoPtr Resolve(const char* host, uint16_t port, int socketType) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socketType;
  char service[8];
  // The port becomes decimal service text, for example 554 becomes "554"; five digits at most, so
  // eight bytes suffice. AF_UNSPEC lets both IPv4 and IPv6 results come back.
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  addrinfo* result = nullptr;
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
  // For example, 2500 ms becomes 2 s and 500000 µs.
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}
}  // namespace

bool ConnectWithTimeout(int fd, const sockaddr* addr, socklen_t len, int timeoutMs) {
  // False when either mode switch fails, even if the connect itself succeeded.
  if (fd < 0 || !SetBlocking(fd, false)) return false;
  bool ok = false;
  if (connect(fd, addr, len) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
      // A signal restarts the wait with the full time-out; a time-out (r == 0) leaves ok false.
      r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r == 1) {
      int err = 0;
      socklen_t errLen = sizeof err;
      // SO_ERROR holds the outcome of the pending connect.
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
    }
  }
  return SetBlocking(fd, true) && ok;
}

bool SetSendTimeout(int fd, int ms) { return fd >= 0 && SetTimeout(fd, SO_SNDTIMEO, ms); }
bool SetReceiveTimeout(int fd, int ms) { return fd >= 0 && SetTimeout(fd, SO_RCVTIMEO, ms); }

bool SendAll(int fd, const void* data, size_t len) {
  if (fd < 0) return false;
  // One send only: a partial send counts as failure and is not resumed. MSG_NOSIGNAL makes a
  // closed peer return -1 instead of raising SIGPIPE.
  ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
  return n >= 0 && static_cast<size_t>(n) == len;
}

uint16_t BindEvenPort(int fd, int family, uint16_t firstPort) {
  // Steps by two from firstPort, so an odd firstPort tries only odd ports; the 32-bit counter
  // cannot wrap past 65534. Returns 0 when no port binds.
  for (uint32_t port = firstPort; port <= 65534; port += 2) {
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_any;
      a->sin6_port = htons(static_cast<uint16_t>(port));
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_ANY);
      a->sin_port = htons(static_cast<uint16_t>(port));
      len = sizeof *a;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) return static_cast<uint16_t>(port);
  }
  return 0;
}

void CloseSocket(int& fd) {
  if (fd >= 0) close(fd);
  // The handle is reset, so a second call closes nothing.
  fd = kInvalidSocket;
}

}  // namespace vimra::vidlink
