// One accepted TCP connection of the simulator: buffered reads for the
// protocol handlers, and writes that send each reply in one piece. A
// connection's reads block until data, the peer's close, its deadline, or
// Shutdown() from another thread.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace vimra::devsim {

class Connection {
 public:
  Connection(int fd, const sockaddr_storage& peer);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The first line (through its '\n') without consuming it.
  bool PeekLine(std::string* line, size_t limit = 4096);
  // The next bytes through the first `delim`, consumed. False at the end of
  // the stream, after `limit` bytes without it, or at the deadline.
  bool ReadUntil(const std::string& delim, std::string* out, size_t limit);
  bool ReadExact(size_t count, std::string* out);
  // The next byte without consuming it; -1 at the end.
  int PeekByte();
  // Reads and drops everything until the end of the stream.
  void DrainUntilClosed();

  // Sends all of `data` with one send; any thread (replies and, later,
  // interleaved media share the connection).
  bool Write(const std::string& data);
  bool Write(const void* data, size_t len);

  // Reads give up after this moment (a planned drop of the connection).
  void SetDeadline(std::chrono::steady_clock::time_point when);
  // Wakes every blocked read and write; the socket stays open until the
  // connection is destroyed.
  void Shutdown();

  const sockaddr_storage& Peer() const { return peer_; }
  int Fd() const { return fd_; }

 private:
  // Appends what one receive brings; false at the end or at the deadline.
  bool Fill();

  int fd_;
  sockaddr_storage peer_;
  std::string buffer_;  // read side: only the connection's own thread
  std::mutex writeMutex_;
  std::atomic<int64_t> deadlineNs_{0};  // steady clock; 0 = none
};

}  // namespace vimra::devsim
