// Who holds the other end of a TCP connection between two programs of this
// machine.
//
// Both ends of a loopback connection are sockets of this host, so the
// system knows which user opened the peer. The socket diagnostics service
// (sock_diag netlink) is asked for exactly that one socket, by its own
// address and port and its peer's; the table of every open connection is
// never read, however many there are.
//
// Threads: free functions without shared state; each call opens and closes
// its own netlink socket.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace vimra {

// What the system tells of one IPv4 TCP socket.
struct TcpSocketInfo {
  sockaddr_in local{};
  sockaddr_in remote{};  // 0.0.0.0:0 for a listening socket
  uint8_t state = 0;     // TCP_ESTABLISHED, TCP_LISTEN, ... of <netinet/tcp.h>
  uid_t uid = 0;
  // 0 when no program holds the socket: what is left of a closed one, or a
  // connection still waiting to be accepted from a listener's queue. The
  // owner reported then means nothing.
  uint64_t inode = 0;
};

// The socket bound to `local` whose peer is `remote`; nothing when the
// system has no socket with exactly these addresses.
std::optional<TcpSocketInfo> FindTcpSocket(const sockaddr_in& local, const sockaddr_in& remote);

// The user owning the socket at the other end of `fd`, a TCP connection
// over IPv4 to an address of 127.0.0.0/8: the user of the program that
// holds that socket, or, while the connection waits in a listener's queue,
// the user of the listening socket. Nothing when `fd` is no such
// connection, or when the peer has been closed already: its remains belong
// to nobody.
std::optional<uid_t> LoopbackPeerOwner(int fd);

}  // namespace vimra
