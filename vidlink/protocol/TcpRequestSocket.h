// The short TCP connection of the library's "MCTP/1.0" traffic: a socket
// with connect, send and receive time-outs, used by the control requests,
// the device event channel and the talk connection.
//
// Threads: the owner creates, connects, sends, receives and closes; any
// other thread may call Shutdown, which wakes a blocked receive or send.
// lock_ guards changes of the socket handle, so that a Shutdown never hits
// a handle that was closed and handed out again; Close is the owner's, once
// no other thread can block in the socket any more.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <mutex>

namespace vimra::vidlink {

class TcpRequestSocket {
 public:
  TcpRequestSocket() = default;
  ~TcpRequestSocket();
  TcpRequestSocket(const TcpRequestSocket&) = delete;
  TcpRequestSocket& operator=(const TcpRequestSocket&) = delete;

  // A new TCP socket of `family` (an open one is closed first) with the
  // send and receive time-outs set; false, with nothing open, on failure.
  bool Create(int connectMs, int sendMs, int receiveMs, int family);
  // Non-blocking connect bounded by the connect time-out, then back to
  // blocking mode; true when connected.
  bool Connect(const sockaddr* addr, socklen_t len);
  void Close();
  // Any thread: wakes whatever blocks in the socket; it stays open.
  void Shutdown();
  bool IsOpen() const { return fd_.load() >= 0; }

  // All of `len` bytes in one send; true when the whole buffer went.
  bool SendAll(const void* data, size_t len);
  // One receive of at most `len` bytes; true when it returned 0 or more
  // bytes (0: the peer closed), with the count in *count.
  bool ReceiveOnce(void* buffer, size_t len, ssize_t* count);
  // Receives until `len` bytes have arrived: `len`, 0 when a receive timed
  // out, or the failed receive's result (0 when the peer closed, -1 on an
  // error).
  ssize_t ReceiveExactly(size_t len, void* buffer);
  // Receives one message until its "END" line has arrived, the peer closed,
  // `size` - 1 bytes are in, or the receive time-out has passed since the
  // call; the text is NUL-terminated. Returns the byte count (0 when the
  // peer closed without a byte), or -1 when a receive failed or the time
  // ran out before anything arrived. A device may send a reply in several
  // pieces; this waits for the rest rather than judging the first.
  ssize_t ReceiveMessage(char* buffer, size_t size);

  // Waits up to `ms` for something to receive (or the peer's close): 1,
  // 0 when the time passed, -1 on an error.
  int WaitReadable(int ms);

  bool SetNoDelay();
  bool SetReceiveBufferSize(int bytes);
  bool SetSendBufferSize(int bytes);
  bool SetReceiveTimeout(int ms);
  bool SetBlocking(bool blocking);

 private:
  std::mutex lock_;
  std::atomic<int> fd_{-1};
  int connectMs_ = 0;
  int sendMs_ = 0;
  int receiveMs_ = 0;
  bool blocking_ = true;
  bool noDelay_ = false;
};

}  // namespace vimra::vidlink
