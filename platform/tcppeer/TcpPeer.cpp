#include "TcpPeer.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vimra {

namespace {

// The kernel answers an exact look-up at once; this only bounds a system
// that never answers.
constexpr int kAnswerSeconds = 2;

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The one socket the system finds for these addresses. A look-up that
// finds no connection falls back to a socket listening on `local`, so the
// caller checks what it got.
std::optional<TcpSocketInfo> LookUp(const sockaddr_in& local, const sockaddr_in& remote) {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  const timeval bound{kAnswerSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  request.body.id.idiag_src[0] = local.sin_addr.s_addr;
  request.body.id.idiag_sport = local.sin_port;
  request.body.id.idiag_dst[0] = remote.sin_addr.s_addr;
  request.body.id.idiag_dport = remote.sin_port;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;

  alignas(nlmsghdr) char answer[8192];
  ssize_t n = -1;
  if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof request)) {
    do { n = recv(fd, answer, sizeof answer, 0); } while (n < 0 && errno == EINTR);
  }
  close(fd);
  if (n <= 0) return std::nullopt;

  // The answer is one message: the socket, or an error (ENOENT: no such
  // socket) or the end, which means nothing found.
  const auto* h = reinterpret_cast<const nlmsghdr*>(answer);
  const size_t got = static_cast<size_t>(n);
  if (got < sizeof(nlmsghdr) || h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > got) return std::nullopt;
  if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;
  if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
  inet_diag_msg m;
  std::memcpy(&m, NLMSG_DATA(h), sizeof m);
  if (m.idiag_family != AF_INET) return std::nullopt;
  TcpSocketInfo info;
  info.local.sin_family = AF_INET;
  info.local.sin_addr.s_addr = m.id.idiag_src[0];
  info.local.sin_port = m.id.idiag_sport;
  info.remote.sin_family = AF_INET;
  info.remote.sin_addr.s_addr = m.id.idiag_dst[0];
  info.remote.sin_port = m.id.idiag_dport;
  info.state = m.idiag_state;
  info.uid = static_cast<uid_t>(m.idiag_uid);
  info.inode = m.idiag_inode;
  return info;
}

}  // namespace

std::optional<TcpSocketInfo> FindTcpSocket(const sockaddr_in& local, const sockaddr_in& remote) {
  std::optional<TcpSocketInfo> info = LookUp(local, remote);
  if (!info || !SameAddress(info->local, local) || !SameAddress(info->remote, remote)) return std::nullopt;
  return info;
}

std::optional<uid_t> LoopbackPeerOwner(int fd) {
  sockaddr_in self{};
  sockaddr_in peer{};
  socklen_t selfLength = sizeof self;
  socklen_t peerLength = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || self.sin_family != AF_INET ||
      peer.sin_family != AF_INET || (ntohl(peer.sin_addr.s_addr) >> 24) != 127)
    return std::nullopt;
  // The peer is the socket bound to the peer address whose own peer is us.
  const std::optional<TcpSocketInfo> other = FindTcpSocket(peer, self);
  if (!other) return std::nullopt;
  if (other->inode != 0) return other->uid;
  // No program holds it. A closed socket's remains have no owner; a
  // connection not accepted yet belongs to whoever listens for it.
  if (other->state != TCP_ESTABLISHED && other->state != TCP_SYN_RECV) return std::nullopt;
  sockaddr_in nobody{};
  nobody.sin_family = AF_INET;
  const std::optional<TcpSocketInfo> listener = LookUp(peer, nobody);
  if (!listener || listener->state != TCP_LISTEN || listener->inode == 0 || listener->local.sin_port != peer.sin_port ||
      listener->remote.sin_port != 0 ||
      (listener->local.sin_addr.s_addr != peer.sin_addr.s_addr && listener->local.sin_addr.s_addr != INADDR_ANY))
    return std::nullopt;
  return listener->uid;
}

}  // namespace vimra
