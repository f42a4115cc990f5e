/*
 * Buffers one socket's incoming bytes so handlers can peek at or consume them by line, by
 * delimiter or by count. Every read goes through Fill, which waits in poll against an optional
 * deadline and appends one receive to buffer_. Writes take writeMutex_, so whole replies sent from
 * different threads never interleave. Shutdown lets another thread wake a blocked read.
 */
#include "Connection.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vimra::devsim {

Connection::Connection(int fd, const sockaddr_storage& peer) : fd_(fd), peer_(peer) {}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

void Connection::SetDeadline(std::chrono::steady_clock::time_point when) {
  // Kept as steady-clock nanoseconds in an atomic so another thread may set it; a default
  // time_point gives 0, which clears the deadline.
  deadlineNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

void Connection::Shutdown() { shutdown(fd_, SHUT_RDWR); }

bool Connection::Fill() {
  for (;;) {
    int timeoutMs = -1;
    // Zero means no deadline, so poll waits without a timeout.
    if (const int64_t deadline = deadlineNs_.load()) {
      const int64_t now =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      if (now >= deadline) return false;
      // Rounds up by one millisecond so poll does not wake just short of the deadline; with
      // 2,500,000 ns left, 2 + 1 = 3 ms.
      timeoutMs = static_cast<int>((deadline - now) / 1000000 + 1);
    }
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) continue;  // the deadline check above ends the wait
    char chunk[4096];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    // Zero is the peer's close; a negative result is an error, including after Shutdown.
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

bool Connection::PeekLine(std::string* line, size_t limit) {
  size_t pos;
  while ((pos = buffer_.find('\n')) == std::string::npos) {
    // The limit is checked only while no newline is buffered, so the buffer may pass it by up to
    // one chunk.
    if (buffer_.size() >= limit || !Fill()) return false;
  }
  *line = buffer_.substr(0, pos + 1);
  return true;
}

bool Connection::ReadUntil(const std::string& delim, std::string* out, size_t limit) {
  size_t pos;
  while ((pos = buffer_.find(delim)) == std::string::npos) {
    if (buffer_.size() >= limit || !Fill()) return false;
  }
  *out = buffer_.substr(0, pos + delim.size());
  buffer_.erase(0, pos + delim.size());
  return true;
}

bool Connection::ReadExact(size_t count, std::string* out) {
  while (buffer_.size() < count) {
    if (!Fill()) return false;
  }
  *out = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return true;
}

int Connection::PeekByte() {
  if (buffer_.empty() && !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[0]);
}

void Connection::DrainUntilClosed() {
  // Clearing first also drops whatever was already buffered.
  do { buffer_.clear(); } while (Fill());
}

bool Connection::Write(const void* data, size_t len) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  ssize_t n = send(fd_, data, len, MSG_NOSIGNAL);
  // A partial send counts as failure; the rest is not retried.
  return n >= 0 && static_cast<size_t>(n) == len;
}

bool Connection::Write(const std::string& data) { return Write(data.data(), data.size()); }

}  // namespace vimra::devsim
