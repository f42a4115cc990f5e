// Threads: see the header. Blocking calls run without lock_; only handle
// changes and Shutdown take it.
#include "TcpRequestSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "LineReader.h"
#include "NetUtil.h"

namespace vimra::vidlink {

TcpRequestSocket::~TcpRequestSocket() { Close(); }

bool TcpRequestSocket::Create(int connectMs, int sendMs, int receiveMs, int family) {
  std::lock_guard<std::mutex> lock(lock_);
  // The old handle is swapped out under lock_, so a concurrent Shutdown never calls shutdown on a
  // handle that is being closed.
  int fd = fd_.exchange(-1);
  CloseSocket(fd);
  fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A failure closes the new socket before it is published, so fd_ stays -1.
  if (!vidlink::SetSendTimeout(fd, sendMs) || !vidlink::SetReceiveTimeout(fd, receiveMs)) {
    CloseSocket(fd);
    return false;
  }
  connectMs_ = connectMs;
  sendMs_ = sendMs;
  receiveMs_ = receiveMs;
  blocking_ = true;
  noDelay_ = false;
  // The handle is stored last, so IsOpen is true only once the time-outs are set.
  fd_ = fd;
  return true;
}

bool TcpRequestSocket::Connect(const sockaddr* addr, socklen_t len) {
  const int fd = fd_.load();
  if (fd < 0) return false;
  const bool ok = ConnectWithTimeout(fd, addr, len, connectMs_);
  blocking_ = true;
  return ok;
}

void TcpRequestSocket::Close() {
  std::lock_guard<std::mutex> lock(lock_);
  int fd = fd_.exchange(-1);
  CloseSocket(fd);
}

void TcpRequestSocket::Shutdown() {
  std::lock_guard<std::mutex> lock(lock_);
  const int fd = fd_.load();
  // The handle stays open: a blocked recv then returns 0 and a blocked send fails, and Close is
  // still the owner's.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

bool TcpRequestSocket::SendAll(const void* data, size_t len) { return vidlink::SendAll(fd_.load(), data, len); }

bool TcpRequestSocket::ReceiveOnce(void* buffer, size_t len, ssize_t* count) {
  const int fd = fd_.load();
  if (fd < 0) return false;
  ssize_t n;
  // Only EINTR is retried; a time-out from the receive time-out option ends as false with *count
  // -1.
  do { n = recv(fd, buffer, len, 0); } while (n < 0 && errno == EINTR);
  if (count) *count = n;
  return n >= 0;
}

ssize_t TcpRequestSocket::ReceiveExactly(size_t len, void* buffer) {
  const int fd = fd_.load();
  if (fd < 0) return -1;
  auto* bytes = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < len) {
    ssize_t n = recv(fd, bytes + got, len - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // A time-out returns 0 even after some bytes arrived; those bytes stay in the buffer.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n <= 0) return n;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

ssize_t TcpRequestSocket::ReceiveMessage(char* buffer, size_t size) {
  const int fd = fd_.load();
  if (fd < 0 || size == 0) return -1;
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole message. With receiveMs_ 3000 and a first piece at 2900 ms, the
  // rest has 100 ms.
  const auto deadline = Clock::now() + std::chrono::milliseconds(receiveMs_);
  size_t got = 0;
  // The buffer is an empty string before the first receive, as FindMessageEnd sees it.
  buffer[0] = '\0';
  // got + 1 < size keeps one byte for the terminator written after each receive.
  while (got + 1 < size && FindMessageEnd(buffer, got) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    // With MSG_DONTWAIT, a socket left in blocking mode cannot hold the call past the deadline;
    // EAGAIN goes back to poll.
    const ssize_t n = recv(fd, buffer + got, size - 1 - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) return -1;
    if (n == 0) return static_cast<ssize_t>(got);  // the peer closed
    got += static_cast<size_t>(n);
    buffer[got] = '\0';
  }
  // The time ran out: what came is judged; nothing at all is a failed receive.
  return got > 0 ? static_cast<ssize_t>(got) : -1;
}

int TcpRequestSocket::WaitReadable(int ms) {
  pollfd p{fd_.load(), POLLIN, 0};
  if (p.fd < 0) return -1;
  int r;
  do { r = poll(&p, 1, ms); } while (r < 0 && errno == EINTR);
  // With one descriptor, success is 1 or 0.
  return r < 0 ? -1 : r;
}

bool TcpRequestSocket::SetNoDelay() {
  int one = 1;
  noDelay_ = setsockopt(fd_.load(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
  return noDelay_;
}

bool TcpRequestSocket::SetReceiveBufferSize(int bytes) {
  return setsockopt(fd_.load(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool TcpRequestSocket::SetSendBufferSize(int bytes) {
  return setsockopt(fd_.load(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

bool TcpRequestSocket::SetReceiveTimeout(int ms) {
  // receiveMs_ changes only when the option was set, since ReceiveMessage's deadline is built from
  // it.
  if (!vidlink::SetReceiveTimeout(fd_.load(), ms)) return false;
  receiveMs_ = ms;
  return true;
}

bool TcpRequestSocket::SetBlocking(bool blocking) {
  const int fd = fd_.load();
  if (fd < 0) return false;
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  // Only O_NONBLOCK changes; the other status flags are kept.
  if (fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) != 0) return false;
  blocking_ = blocking;
  return true;
}

}  // namespace vimra::vidlink
