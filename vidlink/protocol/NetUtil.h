// Small socket helpers shared by the library's TCP and UDP connections.
// Every send uses MSG_NOSIGNAL; a socket is woken with shutdown() and closed
// only by the thread that owns it once nobody can block in it any more.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vimra::vidlink {

inline constexpr int kInvalidSocket = -1;

struct AddrInfoDeleter {
  void operator()(addrinfo* ai) const {
    if (ai) freeaddrinfo(ai);
  }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// getaddrinfo of host and the port as decimal text, any address family.
AddrInfoPtr Resolve(const char* host, uint16_t port, int socketType);

// Non-blocking connect bounded by timeoutMs, then back to blocking mode.
bool ConnectWithTimeout(int fd, const sockaddr* addr, socklen_t len, int timeoutMs);

bool SetSendTimeout(int fd, int ms);
bool SetReceiveTimeout(int fd, int ms);

// One send of the whole buffer; true when all of it went.
bool SendAll(int fd, const void* data, size_t len);

// Binds fd to the any-address of `family` at `port`.
bool BindAnyAddress(int fd, int family, uint16_t port);

// Binds fd to the any-address of `family` at the first free even port from
// `firstPort` on; the search ends at 65534. Returns the port, or 0.
uint16_t BindEvenPort(int fd, int family, uint16_t firstPort);

void CloseSocket(int& fd);

// One datagram into `buffer`. Returns the datagram's whole length (0 for an
// empty one), which is larger than `size` when it did not fit (the rest is
// lost), or -1 when the receive failed (time-out, error, or the socket was
// shut down).
int ReceiveDatagram(int fd, void* buffer, size_t size, sockaddr_storage* from, socklen_t* fromLen);

// True when both addresses name the same host (the ports may differ); an
// IPv4 address and its IPv6-mapped form are the same host.
bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b);

}  // namespace vimra::vidlink
