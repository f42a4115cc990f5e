// Requests to a device's built-in web server: plain HTTP/1.1 GETs under
// "/goform/", one TCP connection per request, with one fixed request head and
// Basic authorisation. The client (alarm output), the search tool (Wi-Fi and
// restart) and the time tool (clock) share everything here: the HTTP port
// rule, the head and its variants, the resolution of the device host, and a
// small blocking exchange (connect with a time-out, send, read the status
// piece and the body piece).
//
// Threads: the functions are free of shared state; an Exchange belongs to the
// thread that runs it, and a Canceller may be triggered from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vimra::web {

// The HTTP port of a device: 80 for RTSP port 554, else the RTSP port minus
// 2000 (which may leave the port range; connecting then fails).
int DeviceHttpPort(int rtspPort);

// The variants of the head. Each user passes its own request line.
enum class HeadKind {
  kStandard,   // the search tool's Wi-Fi scan, get and set
  kClient,     // the client's alarm output and the time tool's clock read
  kClientSet,  // the time tool's clock set: kClient without the Accept line
  kRestart,    // the search tool's device restart: a fixed head of its own
};

// The largest head that is sent; a longer one is not sent at all.
inline constexpr size_t kMaxHeadBytes = 1024;

// Base64 of user, ':' and password (UTF-8 bytes). An empty password still
// gives the user and the colon.
std::string DeviceCredential(std::string_view user, std::string_view password);

// The whole head: the request line, the variant's lines with `address` (a
// dotted IPv4 text, never a port) in Referer and Host, "Authorization: Basic
// " with `credential`, and the empty line; every line ends in CR LF. Nothing
// when it would pass kMaxHeadBytes, or when a value holds CR or LF (which
// would add lines of the caller's choosing).
std::optional<std::string> BuildRequestHead(HeadKind kind, std::string_view requestLine, std::string_view address,
                                            std::string_view credential);

// The IPv4 address of a device host (first octet in bits 31-24). Four
// dot-separated numbers are read as the suite always read them (StringToIp);
// a name is resolved (getaddrinfo, IPv4 only). Nothing when the name does not
// resolve, and nothing for 0.0.0.0 (whether written or resolved), which would
// reach this machine: a host without an address is never asked.
std::optional<uint32_t> ResolveDeviceHost(const std::string& host);
// True for four dot-separated runs of decimal digits (no name look-up).
bool IsDottedAddress(const std::string& host);

// Time limits of one exchange, in milliseconds.
struct Timeouts {
  int connectMs = 1000;
  int sendMs = 3000;
  int receiveMs = 5000;
};

// The outcome of one step of an exchange.
enum class Status {
  kOk,
  kResolve,     // the host did not resolve; nothing was sent
  kNoSocket,    // no socket could be created
  kSocketMode,  // switching between blocking and non-blocking failed
  kConnect,     // refused, unreachable, or not connected within connectMs
  kSend,        // the send failed or timed out
  kReceive,     // the receive failed or timed out
  kClosed,      // the device closed the connection without (further) bytes
};

// The fixed English message the programs show for a failed step:
// "Failed to connect the server!" (kResolve, kConnect), "Failed to set socket
// io!", "It's timeout to connect to Server!" (kSend), "It's timeout to
// receive from Server!" (kReceive). Null for kOk, kNoSocket (nothing is
// shown) and kClosed (each caller decides).
const char* StatusMessage(Status status);

// Lets another thread end a blocked exchange at once: Cancel() shuts the
// current socket down (the owner closes it), and every later Connect of an
// exchange using this canceller fails.
class Canceller {
 public:
  void Cancel();
  bool Cancelled() const;

 private:
  friend class Exchange;
  bool Attach(int fd);  // false once cancelled
  void Detach(int fd);

  mutable std::mutex mutex_;
  int fd_ = -1;  // guarded by mutex_
  bool cancelled_ = false;
};

// One TCP connection to a device. Closed on destruction.
class Exchange {
 public:
  explicit Exchange(Canceller* canceller = nullptr) : canceller_(canceller) {}
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Connects to address:port, waiting at most connectMs, then sets the send
  // and receive time-outs.
  Status Connect(uint32_t address, int port, const Timeouts& timeouts);
  // Resolves the host first (kResolve when it does not resolve); *address
  // receives the address used, for the head's Referer and Host lines.
  Status Connect(const std::string& host, int port, const Timeouts& timeouts, uint32_t* address);

  // Sends every byte of `bytes`.
  Status Send(std::string_view bytes);
  // One receive of at most `max` bytes: kClosed when the device closed the
  // connection without sending.
  Status Receive(std::string* piece, size_t max = 4096);
  // The body that follows the status piece. A device sends its status and its
  // body in separate writes, but the network may join them: when the status
  // piece already holds bytes after the end of the head ("\r\n\r\n"), those
  // are the body; otherwise one more receive brings it.
  Status ReceiveBody(const std::string& statusPiece, std::string* body, size_t max = 4096);
  // Ends the sending side: the peer reads the end of the stream, and the
  // connection stays open for receiving.
  Status FinishSending();

  void Close();
  // The connected socket, for checks of its peer; -1 when not connected.
  int Descriptor() const { return fd_; }

 private:
  Canceller* canceller_;
  int fd_ = -1;
};

// True when a reply piece holds "200 OK".
bool IsOkReply(std::string_view piece);

}  // namespace vimra::web
