// Threads: any thread may call any member. mu_ guards only the pointer to
// the current connection; a call takes its own reference and works on the
// descriptor without the lock, so Close never waits for a blocked call: it
// shuts the descriptor down (waking the call) and drops the table's
// reference, and the descriptor is closed with the last reference.
#include "OVSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vimra {

namespace {

thread_local int t_lastError = 0;

constexpr size_t kLongestAddress = 1023;

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

bool Resolve(const char* address, uint16_t port, sockaddr_in* out) {
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  if (inet_pton(AF_INET, address, &out->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address, nullptr, &hints, &found) != 0 || !found) return false;
  out->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

struct COVSocket::Connection {
  explicit Connection(int fd) : fd(fd) {}
  ~Connection() { ::close(fd); }
  const int fd;
};

COVSocket::~COVSocket() { Close(); }

std::shared_ptr<COVSocket::Connection> COVSocket::Current() const {
  std::lock_guard<std::mutex> lock(mu_);
  return conn_;
}

int COVSocket::Connect(const char* address, uint16_t port, uint32_t timeoutMs) {
  Close();
  t_lastError = 0;
  sockaddr_in to{};
  if (!address || std::strlen(address) > kLongestAddress || !Resolve(address, port, &to)) {
    t_lastError = EINVAL;
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    t_lastError = errno;
    return -1;
  }
  auto conn = std::make_shared<Connection>(fd);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS) {
      t_lastError = errno;
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeoutMs > INT32_MAX ? INT32_MAX : timeoutMs));
    int err = 0;
    socklen_t len = sizeof err;
    if (ready <= 0) {
      t_lastError = ready == 0 ? ETIMEDOUT : errno;
      return -1;
    }
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      t_lastError = err ? err : errno;
      return -1;
    }
  }
  // Calls wait with poll and their own deadlines; the descriptor blocks no
  // more than one step of them.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::lock_guard<std::mutex> lock(mu_);
  conn_ = std::move(conn);
  return 0;
}

int COVSocket::BlockSend(const void* buffer, int length, int flags) {
  t_lastError = 0;
  const std::shared_ptr<Connection> conn = Current();
  if (!conn || length < 0) {
    t_lastError = ENOTCONN;
    return 0;
  }
  const auto* p = static_cast<const char*>(buffer);
  int sent = 0;
  while (sent < length) {
    const ssize_t n = send(conn->fd, p + sent, static_cast<size_t>(length - sent), flags | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      t_lastError = n < 0 ? errno : 0;
      break;
    }
    sent += static_cast<int>(n);
  }
  return sent;
}

int COVSocket::BlockRecv(void* buffer, int length, uint32_t timeoutMs, void*) {
  t_lastError = 0;
  const std::shared_ptr<Connection> conn = Current();
  if (!conn || length < 0) {
    t_lastError = ENOTCONN;
    return 0;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto* p = static_cast<char*>(buffer);
  int received = 0;
  bool wait = false;  // what has arrived already is taken without a poll
  while (received < length) {
    if (wait) {
      pollfd pfd{conn->fd, POLLIN, 0};
      const int ready = poll(&pfd, 1, RemainingMs(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        t_lastError = errno;
        break;
      }
      if (ready == 0) break;  // deadline: no error, as the platform reported it
    }
    const ssize_t n = recv(conn->fd, p + received, static_cast<size_t>(length - received), MSG_DONTWAIT);
    wait = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (wait || (n < 0 && errno == EINTR)) continue;
    if (n < 0) {
      t_lastError = errno;
      break;
    }
    if (n == 0) break;  // closed in order
    received += static_cast<int>(n);
  }
  return received;
}

void COVSocket::Close() {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard<std::mutex> lock(mu_);
    conn.swap(conn_);
  }
  if (conn) shutdown(conn->fd, SHUT_RDWR);
}

bool COVSocket::IsConnected() const { return Current() != nullptr; }

int COVSocket::LastError() { return t_lastError; }

}  // namespace vimra
