// A blocking TCP client socket with deadlines: what the record player uses
// for its queries and downloads.
//
// One thread may receive while another sends on the same connection, and
// Close may come from any thread: it shuts the connection down, which wakes
// a thread blocked in BlockRecv or BlockSend at once; the descriptor itself
// is released only when no call uses it any more, so a number the system
// hands out again is never touched by a late call.
//
// Failures leave a system error code for the calling thread (LastError),
// as the platform's last-error value did: 0 when a deadline passed or the
// peer closed the connection in order, else the errno of the failure.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace vimra {

class COVSocket {
 public:
  COVSocket() = default;
  ~COVSocket();
  COVSocket(const COVSocket&) = delete;
  COVSocket& operator=(const COVSocket&) = delete;

  // Connects to an IPv4 address or host name (UTF-8, at most 1023 bytes)
  // within timeoutMs, after closing any earlier connection. 0 when
  // connected, -1 otherwise.
  int Connect(const char* address, uint16_t port, uint32_t timeoutMs);

  // Sends all `length` bytes; returns how many went out (fewer on failure).
  int BlockSend(const void* buffer, int length, int flags = 0);

  // Receives until `length` bytes have arrived, the peer closes, an error
  // occurs or timeoutMs has passed since the call; returns how many
  // arrived. The last argument is unused.
  int BlockRecv(void* buffer, int length, uint32_t timeoutMs, void* reserved = nullptr);

  // Ends the connection (harmless when there is none). Any thread.
  void Close();

  bool IsConnected() const;

  // The error code the last failed call of this thread left (see above).
  static int LastError();

 private:
  struct Connection;
  std::shared_ptr<Connection> Current() const;

  mutable std::mutex mu_;
  std::shared_ptr<Connection> conn_;  // guarded by mu_; calls hold their own reference
};

}  // namespace vimra
