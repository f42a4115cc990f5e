// Buffered reading from a TCP socket: the request texts of the relay's
// clients, and the "$" units of an upstream RTSP connection.
//
// Threads: one reader belongs to the thread that reads with it. A read
// blocks until data, the peer's close, the socket's receive time-out, the
// reader's deadline, or a shutdown() from another thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ServerLimits.h"

namespace vimra::castline {

class SocketReader {
 public:
  explicit SocketReader(int fd) : fd_(fd) {}

  // Every read fails once the deadline has passed, however the bytes
  // trickle in until then; the socket's own time-out restarts at each.
  void SetDeadline(serving::Deadline deadline) { deadline_ = deadline; }
  void ClearDeadline() { deadline_.reset(); }
  bool HasDeadline() const { return deadline_.has_value(); }

  // The first line (through its '\n') without consuming it.
  bool PeekLine(std::string* line, size_t limit);
  // The next byte without consuming it; -1 at the end.
  int PeekByte();
  // The bytes through the first `delim`, consumed. False at the end, on an
  // error, or when `limit` bytes came without it.
  bool ReadUntil(std::string_view delim, std::string* out, size_t limit);
  bool ReadExact(size_t count, std::string* out);
  // What was received but not read yet.
  std::string TakeBuffered();

 private:
  bool Fill();

  int fd_;
  std::string buffer_;
  std::optional<serving::Deadline> deadline_;
};

// The units of an RTSP connection that carries interleaved RTP: "$",
// channel, 16-bit length, packet. RTSP replies between the units (answers
// to keep-alives) are skipped whole, and so are units of no bytes.
class InterleavedReader {
 public:
  // Like recv(): the count, 0 at the end, -1 on an error or time-out.
  using Receive = std::function<ssize_t(uint8_t* buffer, size_t length)>;
  explicit InterleavedReader(Receive receive);

  // The next unit; `data` stays valid until the next call. False when the
  // connection failed or the stream is out of step (a loss).
  bool Next(uint8_t* channel, const uint8_t** data, size_t* length);

 private:
  // Makes at least `count` bytes available; false when they do not come.
  bool Need(size_t count);

  Receive receive_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace vimra::castline
