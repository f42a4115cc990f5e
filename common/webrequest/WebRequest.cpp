// The device web request head and the blocking exchange.
// Threads: an Exchange runs on its owner's thread; Canceller::Cancel may come
// from any thread and shuts the attached socket down under the canceller's
// lock, so the socket is never closed while another thread uses its number.
#include "WebRequest.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <initializer_list>

#include "Util.h"

namespace vimra::web {

namespace {

// kClientAgent is the User-Agent of the kClient and kClientSet heads, kStandardAgent that of
// kStandard; the two kRestart strings are used only by the restart head.
constexpr char kClientAgent[] =
    "User-Agent: Client/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR 2.0.50727)";
constexpr char kStandardAgent[] =
    "User-Agent: Vimra/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR 2.0.50727)";
constexpr char kRestartAccept[] =
    "Accept: image/gif, image/jpeg, image/pjpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/x-silverlight, application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr char kRestartAgent[] =
    "User-Agent: Vimra/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; CIBA; .NET CLR 2.0.50727)";

// Used to refuse any value that would end a head line early and start a line of its own.
bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Changes only O_NONBLOCK and keeps the socket's other status flags; false when either fcntl call
// fails.
bool SetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Splits milliseconds for SO_SNDTIMEO and SO_RCVTIMEO, with negatives taken as 0: 1500 gives 1 s
// and 500000 µs.
timeval ToTimeval(int ms) {
  if (ms < 0) ms = 0;
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

// poll() that resumes after a signal with the time that is left.
int PollFor(pollfd* p, int timeoutMs) {
  // The deadline is fixed once, so a retry after a signal waits only for what is left. With 1000
  // ms and a signal at 300 ms, the next poll waits about 700 ms.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // Once the time is used up, one last poll with 0 checks readiness without waiting.
    int r = poll(p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r >= 0 || errno != EINTR) return r;
  }
}

}  // namespace

// 554 gives 80 and 2554 gives 554. RTSP port 80 gives -1920, which Connect turns into kConnect.
int DeviceHttpPort(int rtspPort) { return rtspPort == 554 ? 80 : rtspPort - 2000; }

// Each byte of user and password is encoded as it is: ("admin", "") encodes "admin:" as
// "YWRtaW46".
std::string DeviceCredential(std::string_view user, std::string_view password) {
  std::string plain;
  plain.reserve(user.size() + 1 + password.size());
  plain.append(user);
  plain += ':';
  plain.append(password);
  return Base64Encode(plain.data(), plain.size());
}

std::optional<std::string> BuildRequestHead(HeadKind kind, std::string_view requestLine, std::string_view address,
                                            std::string_view credential) {
  // The checks come before any building, so no value can split a line of the head.
  if (HasLineBreak(requestLine) || HasLineBreak(address) || HasLineBreak(credential)) return std::nullopt;
  std::string head;
  // Appends the parts and then CR LF, so line({}) adds the bare CR LF that ends the head.
  auto line = [&head](std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) head.append(p);
    head += "\r\n";
  };
  line({requestLine});
  // The restart head has no Referer and no If-Modified-Since line.
  if (kind == HeadKind::kRestart) {
    line({kRestartAccept});
    line({"Accept-Language: zh-cn"});
    line({kRestartAgent});
    line({"Accept-Encoding: gzip, deflate"});
    line({"Host: ", address});
  } else {
    if (kind != HeadKind::kClientSet) line({"Accept: */*"});
    line({"Accept-Language: zh-cn"});
    line({"Referer: http://", address, "/Pages/wifi.html"});
    line({"If-Modified-Since: 0"});
    line({"Accept-Encoding: gzip, deflate"});
    line({kind == HeadKind::kStandard ? kStandardAgent : kClientAgent});
    line({"Host: ", address});
  }
  line({"Connection: Keep-Alive"});
  line({"Authorization: Basic ", credential});
  line({});
  // The size is checked after building, so long request lines and addresses count too. An
  // oversized head gives nothing, never a cut one.
  if (head.size() > kMaxHeadBytes) return std::nullopt;
  return head;
}

bool IsDottedAddress(const std::string& host) {
  int dots = 0;
  size_t digits = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++dots;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else {
      return false;
    }
  }
  return digits != 0 && dots == 3;
}

std::optional<uint32_t> ResolveDeviceHost(const std::string& host) {
  if (host.empty()) return std::nullopt;
  // 0.0.0.0 names no device: a connection to it reaches this machine.
  if (IsDottedAddress(host)) {
    const uint32_t address = StringToIp(host.c_str());
    return address != 0 ? std::optional<uint32_t>(address) : std::nullopt;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
  std::optional<uint32_t> address;
  // Only the first IPv4 entry is looked at. If its address is 0, the result is nothing, and later
  // entries are not tried.
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      // ntohl gives host order, so the first octet lands in bits 31-24, as with StringToIp.
      const uint32_t found = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      if (found != 0) address = found;
      break;
    }
  }
  freeaddrinfo(list);
  return address;
}

// Any other status falls through to null.
const char* StatusMessage(Status status) {
  switch (status) {
    case Status::kResolve:
    case Status::kConnect: return "Failed to connect the server!";
    case Status::kSocketMode: return "Failed to set socket io!";
    case Status::kSend: return "It's timeout to connect to Server!";
    case Status::kReceive: return "It's timeout to receive from Server!";
    case Status::kOk:
    case Status::kNoSocket:
    case Status::kClosed: break;
  }
  return nullptr;
}

// Matches anywhere in the piece, not only in the status line.
bool IsOkReply(std::string_view piece) { return piece.find("200 OK") != std::string_view::npos; }

// ---- Canceller ----------------------------------------------------------------

void Canceller::Cancel() {
  // The flag and the shutdown share the lock with Attach. A Connect that attaches after this fails
  // at once, and one attached before has its socket shut down, so its blocked call returns.
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

bool Canceller::Cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

bool Canceller::Attach(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) return false;
  // Replaces any earlier number: one canceller follows one socket at a time.
  fd_ = fd;
  return true;
}

void Canceller::Detach(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clears only on a match, so detaching an older socket keeps a newer one attached.
  if (fd_ == fd) fd_ = -1;
}

// ---- Exchange -----------------------------------------------------------------

Exchange::~Exchange() { Close(); }

void Exchange::Close() {
  if (fd_ < 0) return;
  // Detaches before close, so Cancel never shuts down a number the system may hand out again after
  // close.
  if (canceller_) canceller_->Detach(fd_);
  close(fd_);
  fd_ = -1;
}

Status Exchange::Connect(uint32_t address, int port, const Timeouts& timeouts) {
  // Ends any earlier connection of a reused Exchange before the new socket.
  Close();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::kNoSocket;
  fd_ = fd;
  // Attaching before any wait lets Cancel during the connect wait wake the poll. The Cancelled
  // check below then turns that into kConnect.
  if (canceller_ && !canceller_->Attach(fd)) {
    Close();
    return Status::kConnect;
  }
  // Checked only after the socket exists. The close also detaches it again.
  if (port <= 0 || port > 65535) {
    Close();
    return Status::kConnect;
  }
  // Non-blocking makes connect return EINPROGRESS, so the wait is bounded by connectMs.
  if (!SetBlocking(fd, false)) {
    Close();
    return Status::kSocketMode;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(address);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      Close();
      return Status::kConnect;
    }
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR holds the outcome of the pending connect. PollFor returns 0 on time-out.
    if (PollFor(&p, timeouts.connectMs) <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0 ||
        (canceller_ && canceller_->Cancelled())) {
      Close();
      return Status::kConnect;
    }
  }
  // Back to blocking, so Send and Receive wait at most the time-outs set next; the results of
  // those setsockopt calls are not checked.
  if (!SetBlocking(fd, true)) {
    Close();
    return Status::kSocketMode;
  }
  const timeval send = ToTimeval(timeouts.sendMs);
  const timeval receive = ToTimeval(timeouts.receiveMs);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
  return Status::kOk;
}

Status Exchange::Connect(const std::string& host, int port, const Timeouts& timeouts, uint32_t* address) {
  Close();
  const std::optional<uint32_t> resolved = ResolveDeviceHost(host);
  if (!resolved) return Status::kResolve;
  // Written before connecting, so the caller has the address even when the connection fails.
  if (address) *address = *resolved;
  return Connect(*resolved, port, timeouts);
}

Status Exchange::Send(std::string_view bytes) {
  if (fd_ < 0) return Status::kSend;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. The loop resends
    // the rest after a partial send; a send time-out returns negative and gives kSend.
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Status::kSend;
    sent += static_cast<size_t>(n);
  }
  return Status::kOk;
}

Status Exchange::Receive(std::string* piece, size_t max) {
  piece->clear();
  if (fd_ < 0) return Status::kReceive;
  piece->resize(max);
  ssize_t n;
  // Retries only after a signal. A receive time-out returns -1 and gives kReceive.
  do { n = recv(fd_, piece->data(), max, 0); } while (n < 0 && errno == EINTR);
  // The piece keeps just the bytes received, and is empty on failure or close.
  piece->resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (n < 0) return Status::kReceive;
  return n == 0 ? Status::kClosed : Status::kOk;
}

Status Exchange::FinishSending() {
  if (fd_ < 0 || shutdown(fd_, SHUT_WR) != 0) return Status::kSend;
  return Status::kOk;
}

Status Exchange::ReceiveBody(const std::string& statusPiece, std::string* body, size_t max) {
  // For "HTTP/1.1 200 OK\r\n\r\nabc", end is 15 and 19 < 22, so the body is "abc". A piece ending
  // right at the head's end takes one more receive.
  const size_t end = statusPiece.find("\r\n\r\n");
  if (end != std::string::npos && end + 4 < statusPiece.size()) {
    *body = statusPiece.substr(end + 4);
    return Status::kOk;
  }
  return Receive(body, max);
}

}  // namespace vimra::web
