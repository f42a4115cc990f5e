/*
 * Two buffered readers over a byte stream. SocketReader keeps a string filled by recv() in
 * 4096-byte steps, each step first waiting on the optional deadline; its peek methods leave the
 * buffer as it is and its read methods cut what they return from the front. InterleavedReader
 * keeps one fixed 128 KiB window [begin_, end_) filled through its Receive callback, moving the
 * unread bytes to the front only when the room behind them is too short. Its Next hands out "$"
 * units as pointers into that window, and drops RTSP replies by their head and announced body.
 */
#include "SocketReader.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace vimra::castline {

namespace {
constexpr size_t kReceiveStep = 4096;
// The largest unit ("$" header and 65535 bytes) fits with room to spare.
constexpr size_t kUnitBuffer = 128 * 1024;
// An RTSP reply among the units longer than this means the stream is out
// of step.
constexpr size_t kLongestReply = 8192;

// The body length a reply head announces: 0 without a Content-Length
// line; false when the line's value is not a number (the reply is broken,
// and what follows it cannot be told apart from its body).
bool ContentLength(std::string_view head, size_t* out) {
  constexpr std::string_view kName = "content-length:";
  *out = 0;
  // The search starts after the first CRLF, so the status line is never taken for a header; each
  // pass takes the text up to the next CRLF, or to the end of the head.
  for (size_t at = head.find("\r\n"); at != std::string_view::npos;) {
    const size_t from = at + 2;
    const size_t end = std::min(head.find("\r\n", from), head.size());
    std::string_view line = head.substr(from, end - from);
    at = end < head.size() ? end : std::string_view::npos;
    // kName is lower case and only the line's characters are folded, so "Content-Length:" and
    // "CONTENT-LENGTH:" both match.
    if (line.size() < kName.size() || !std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        }))
      continue;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // A later Content-Length line overwrites an earlier one. A sign, a trailing character or a
    // size_t overflow fails the reply; for example, "Content-Length: 12 " gives 12.
    const auto [parsed, error] = std::from_chars(value.data(), value.data() + value.size(), *out);
    if (value.empty() || error != std::errc() || parsed != value.data() + value.size()) return false;
  }
  return true;
}
}  // namespace

bool SocketReader::Fill() {
  char chunk[kReceiveStep];
  for (;;) {
    if (deadline_ && !serving::WaitReadable(fd_, *deadline_)) return false;
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    // A signal retries the receive. A close by the peer (0) or an error ends the read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

bool SocketReader::PeekLine(std::string* line, size_t limit) {
  for (;;) {
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      *line = buffer_.substr(0, end + 1);
      return true;
    }
    // The limit is checked only before another receive, so the line returned may run up to one
    // receive step past it.
    if (buffer_.size() >= limit || !Fill()) return false;
  }
}

int SocketReader::PeekByte() {
  if (buffer_.empty() && !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[0]);
}

bool SocketReader::ReadUntil(std::string_view delim, std::string* out, size_t limit) {
  size_t searched = 0;
  for (;;) {
    const size_t at = buffer_.find(delim, searched);
    // The delimiter must end within the first `limit` bytes, even when it is found later in the
    // buffer.
    if (at != std::string::npos && at + delim.size() <= limit) {
      *out = buffer_.substr(0, at + delim.size());
      buffer_.erase(0, at + delim.size());
      return true;
    }
    if (buffer_.size() >= limit) return false;
    // The next search starts delim.size()-1 bytes before the old end, so a delimiter split across
    // two receives is still found: with "\r\n\r\n" and 10 bytes buffered, it resumes at 7.
    searched = buffer_.size() >= delim.size() ? buffer_.size() - delim.size() + 1 : 0;
    if (!Fill()) return false;
  }
}

bool SocketReader::ReadExact(size_t count, std::string* out) {
  // There is no limit here: this blocks until `count` bytes are buffered or a receive fails.
  while (buffer_.size() < count)
    if (!Fill()) return false;
  *out = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return true;
}

std::string SocketReader::TakeBuffered() {
  std::string rest;
  // The swap leaves buffer_ empty.
  rest.swap(buffer_);
  return rest;
}

InterleavedReader::InterleavedReader(Receive receive) : receive_(std::move(receive)), buffer_(kUnitBuffer) {}

bool InterleavedReader::Need(size_t count) {
  if (end_ - begin_ >= count) return true;
  // The bytes are moved only when the window from begin_ cannot hold `count`. This move is what
  // ends the validity of a pointer that Next handed out earlier.
  if (buffer_.size() - begin_ < count) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ - begin_ < count) {
    const ssize_t n = receive_(buffer_.data() + end_, buffer_.size() - end_);
    // Both the end of the stream (0) and an error (-1) fail the read.
    if (n <= 0) return false;
    end_ += static_cast<size_t>(n);
  }
  return true;
}

bool InterleavedReader::Next(uint8_t* channel, const uint8_t** data, size_t* length) {
  for (;;) {
    if (!Need(1)) return false;
    if (buffer_[begin_] == '$') {
      if (!Need(4)) return false;
      const uint8_t ch = buffer_[begin_ + 1];
      // The length is big-endian: bytes 0x01 0x00 give 256.
      const size_t len = (static_cast<size_t>(buffer_[begin_ + 2]) << 8) | buffer_[begin_ + 3];
      if (len == 0) {
        // Nothing in it, and nothing for the clients.
        begin_ += 4;
        continue;
      }
      if (!Need(4 + len)) return false;
      *channel = ch;
      *data = buffer_.data() + begin_ + 4;
      *length = len;
      begin_ += 4 + len;
      return true;
    }
    // A reply: its head, and its body when it announces one.
    const char* text = reinterpret_cast<const char*>(buffer_.data() + begin_);
    const std::string_view available(text, end_ - begin_);
    const size_t headEnd = available.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
      // An unfinished head that already fills 8192 bytes counts as out of step. Otherwise one byte
      // more than is present is asked for, which forces a receive, and the head is searched again
      // from begin_.
      if (available.size() >= kLongestReply) return false;
      if (!Need(available.size() + 1)) return false;
      continue;
    }
    size_t body = 0;
    if (!ContentLength(available.substr(0, headEnd), &body)) return false;
    if (body > kLongestReply) return false;
    if (!Need(headEnd + 4 + body)) return false;
    // The reply's head and body are dropped, and the loop reads the next unit.
    begin_ += headEnd + 4 + body;
  }
}

}  // namespace vimra::castline
