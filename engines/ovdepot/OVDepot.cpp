// Threads: the host's thread starts and stops the service (serviceMu
// serialises the two); the accept thread takes connections; one Session
// thread per connection reads its requests, searches and sends files.
//
// Engine::mu guards the listening descriptor, the stopping flag, the
// connection limits and the session table, and each session's `known`
// flag. It is never held while a thread is joined or a callback runs, so a
// callback may call GetClientAddr.
// Descriptors are shut down under mu to wake blocked calls and closed only
// after their thread has been joined. Lock order: serviceMu, then mu.
//
// A session ends when its peer closes, on a read or send failure, on a
// length the protocol never uses, when it sends no request within the idle
// limit or leaves one unfinished beyond the request limit, or when the
// service stops, or when its client acknowledges nothing of what it is
// sent within the idle limit. It then calls the logout callback (still
// known, so the host can name it), stops being known, wakes the accept
// thread and waits to be joined: by the accept thread at once, or by
// StopService. Until it is joined it keeps its descriptor.
#include "OVDepot.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "JThread.h"
#include "LocalRecordSearch.h"
#include "RecordProtocol.h"
#include "RecordText.h"
#include "ServedRecord.h"
#include "Trace.h"

namespace vimra {

namespace {

using namespace records;

using serving::Deadline;

// False when the bytes do not all come before the deadline.
bool ReadExact(int fd, void* buffer, size_t length, Deadline deadline) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < length) {
    if (!serving::WaitReadable(fd, deadline)) return false;
    const ssize_t n = recv(fd, p + got, length - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// False when the bytes cannot all be sent; then *error is errno of the
// failed send (0 when the socket took nothing without an error).
bool SendAll(int fd, const void* buffer, size_t length, int* error = nullptr) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t sent = 0;
  while (sent < length) {
    const ssize_t n = send(fd, p + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = n < 0 ? errno : 0;
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool SkipBytes(int fd, uint32_t length, Deadline deadline) {
  uint8_t scrap[4096];
  while (length > 0) {
    const size_t step = std::min<size_t>(length, sizeof scrap);
    if (!ReadExact(fd, scrap, step, deadline)) return false;
    length -= static_cast<uint32_t>(step);
  }
  return true;
}

// sendfile has no MSG_NOSIGNAL: a peer that has gone would raise SIGPIPE,
// so the session threads keep it blocked and drop any that is pending.
sigset_t PipeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}
void BlockPipeSignal() {
  const sigset_t set = PipeSignal();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
void DropPendingPipeSignal() {
  const sigset_t set = PipeSignal();
  const timespec zero{0, 0};
  while (sigtimedwait(&set, nullptr, &zero) > 0) {}
}

// Results are sent in batches: a full buffer, a buffer older than
// kStaleMs, or the end of the query.
class ResultWriter {
 public:
  explicit ResultWriter(int fd) : fd_(fd) { buffer_.reserve(kBatch + 1024); }

  bool ok() const { return ok_; }
  // errno of the send that failed, once !ok().
  int error() const { return error_; }

  void Add(uint32_t command, const uint8_t* payload, uint32_t length) {
    const auto header = EncodeRecMsgHeader({length, command});
    buffer_.insert(buffer_.end(), header.begin(), header.end());
    buffer_.insert(buffer_.end(), payload, payload + length);
    if (buffer_.size() >= kBatch) Flush();
  }

  void FlushIfStale() {
    if (!buffer_.empty() && Clock::now() - lastFlush_ >= std::chrono::milliseconds(kStaleMs)) Flush();
  }

  void Flush() {
    if (ok_ && !buffer_.empty()) ok_ = SendAll(fd_, buffer_.data(), buffer_.size(), &error_);
    buffer_.clear();
    lastFlush_ = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kBatch = 64 * 1024;
  static constexpr int kStaleMs = 100;
  const int fd_;
  std::vector<uint8_t> buffer_;
  Clock::time_point lastFlush_ = Clock::now();
  bool ok_ = true;
  int error_ = 0;
};

class Session;

}  // namespace

struct depot::Engine {
  class AcceptThread : public JThread {
   public:
    explicit AcceptThread(Engine* owner) : owner_(owner) {}
    ~AcceptThread() override { Join(); }

   protected:
    void* Thread() override {
      owner_->AcceptLoop();
      return nullptr;
    }

   private:
    Engine* const owner_;
  };

  void AcceptLoop();
  // Takes the connection waiting on the listening socket, if any; false
  // when the service stops or accept fails for good.
  bool AcceptOne(int listening);
  void Reap();
  // Under mu: sessions not ended, in all and from `address`.
  void CountHeld(const std::string& address, size_t* held, size_t* fromAddress) const;

  std::mutex serviceMu;
  std::unique_ptr<AcceptThread> acceptor;  // guarded by serviceMu

  std::atomic<IRecClientLoginCallback*> callback{nullptr};
  serving::Admission admission{"depot"};
  serving::ReaperWake reaperWake;

  std::mutex mu;
  serving::ConnectionLimits limits = COVDepot::DefaultConnectionLimits();  // guarded by mu
  std::condition_variable stopped;                                         // wakes the accept thread's back-off
  int listenFd = -1;                                                       // guarded by mu
  uint16_t port = 0;                                                       // guarded by mu
  bool stopping = false;                                                   // guarded by mu
  std::vector<std::shared_ptr<Session>> sessions;                          // guarded by mu
};

namespace {

class Session : public JThread {
 public:
  Session(depot::Engine* owner, int fd, std::string address, uint16_t port, const serving::ConnectionLimits& limits)
      : address(std::move(address)), port(port), fd(fd), owner_(owner), limits_(limits) {}
  ~Session() override {
    Join();
    close(fd);
  }

  void* Handle() { return static_cast<void*>(this); }

  const std::string address;
  const uint16_t port;
  const int fd;
  bool known = true;  // guarded by owner mu
  std::atomic<bool> finished{false};

 protected:
  void* Thread() override {
    BlockPipeSignal();
    Serve();
    if (IRecClientLoginCallback* cb = owner_->callback.load()) cb->OnClientLogout(Handle());
    {
      std::lock_guard<std::mutex> lock(owner_->mu);
      known = false;
      shutdown(fd, SHUT_RDWR);
    }
    finished = true;
    owner_->reaperWake.Wake();
    return nullptr;
  }

 private:
  // A request that began arriving: its header, and when the rest of it is due.
  struct Begun {
    RecMsgHeader header;
    Deadline due;
  };

  void Serve() {
    // A client that acknowledges nothing of what it is sent (results, a
    // file) for the idle limit ends its connection, and the send under way
    // fails with ETIMEDOUT. The kernel times this from the acknowledgements
    // and from a window the client keeps shut: a send time-out would count
    // room made in the send buffer, which the kernel keeps enlarging for a
    // client that reads nothing (a 60 s limit then ended a download never
    // read after four minutes), and which a slow client that does read
    // frees only in large steps.
    const unsigned idle = static_cast<unsigned>(std::max(limits_.idleMs, 1));
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &idle, sizeof idle);
    for (;;) {
      Begun request;
      if (pending_) {
        request = *pending_;
        pending_.reset();
      } else if (!WaitForRequest() || !ReadHeader(&request)) {
        return;
      }
      const RecMsgHeader& header = request.header;
      if (header.length > kRecMaxPayload) return;  // out of step
      if (header.command == REC_CMD_QUERY && header.length == kRecQueryRequestSize) {
        uint8_t bytes[kRecQueryRequestSize];
        if (!ReadExact(fd, bytes, sizeof bytes, request.due)) return;
        const RecQueryRequest query = DecodeRecQueryRequest(bytes);
        Notify(kRecRequestSearch, query.text);
        if (!Search(query)) return;
      } else if (header.command == REC_CMD_DOWNLOAD && header.length == kRecDownloadRequestSize) {
        uint8_t bytes[kRecDownloadRequestSize];
        if (!ReadExact(fd, bytes, sizeof bytes, request.due)) return;
        const RecDownloadRequest request = DecodeRecDownloadRequest(bytes);
        Notify(kRecRequestDownload, request.path);
        if (!Download(request.path)) return;
      } else if (!SkipBytes(fd, header.length, request.due)) {
        return;
      }
    }
  }

  // False when the client sent nothing within the idle limit, or went.
  bool WaitForRequest() {
    if (serving::WaitReadable(fd, serving::DeadlineIn(limits_.idleMs))) return true;
    VTRACE_INFO("depot", "client %s:%u sent no request for %d ms: connection ended", address.c_str(),
                static_cast<unsigned>(port), limits_.idleMs);
    return false;
  }

  // A request has begun: its header, and from now the whole request is due
  // within the request limit. False when the header stays unfinished or
  // the client went.
  bool ReadHeader(Begun* request) {
    request->due = serving::DeadlineIn(limits_.requestMs);
    uint8_t bytes[kRecMsgHeaderSize];
    if (!ReadExact(fd, bytes, sizeof bytes, request->due)) return false;
    request->header = DecodeRecMsgHeader(bytes);
    return true;
  }

  void Notify(uint32_t kind, const std::string& text) {
    IRecClientLoginCallback* cb = owner_->callback.load();
    if (!cb) return;
    RecClientRequest request;
    request.kind = kind;
    const std::u16string wide = Utf8ToUtf16(text);
    const size_t units = std::min(wide.size(), kRecClientRequestTextUnits - 1);
    std::copy_n(wide.begin(), units, request.text);
    cb->OnClientRequest(Handle(), &request);
  }

  // True when the connection can go on.
  bool Search(const RecQueryRequest& query) {
    ResultWriter out(fd);
    bool gone = false;
    unsigned looks = 0;
    const StopCheck stop = [&] {
      // A poll per folder entry would cost more than the entry itself.
      if (++looks % 64 != 0) return false;
      out.FlushIfStale();
      if (!out.ok()) return true;
      return CancelArrived(&gone);
    };
    const FoundSink found = [&](FoundRecord& record) {
      // A path longer than a download request carries could never be fetched.
      if (Utf16Length(record.drivePath) >= kRecDownloadPathUnits) return true;
      record.entry.path = std::move(record.drivePath);
      record.entry.remote = 1;
      const auto bytes = EncodeRecFileEntry(record.entry);
      out.Add(REC_CMD_RESULT, bytes.data(), static_cast<uint32_t>(bytes.size()));
      return out.ok();
    };
    SearchRecordRoots(FilterFromQuery(query), ListRecordRoots(), stop, found);
    if (!gone && out.ok()) {
      out.Add(REC_CMD_END, nullptr, 0);
      out.Flush();
    }
    if (!out.ok() && out.error() == ETIMEDOUT) LogUnacknowledged();
    return !gone && out.ok();
  }

  void LogUnacknowledged() {
    VTRACE_INFO("depot", "client %s:%u acknowledged nothing for %d ms: connection ended", address.c_str(),
                static_cast<unsigned>(port), limits_.idleMs);
  }

  // Looks, without waiting, for a message that arrived during a search. A
  // cancel stops the search; anything else waits until the search is done.
  bool CancelArrived(bool* gone) {
    if (pending_) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    Begun request;
    if (!ReadHeader(&request)) {
      *gone = true;
      return true;
    }
    if (request.header.command != REC_CMD_CANCEL) {
      pending_ = request;
      return false;
    }
    if (request.header.length > kRecMaxPayload || !SkipBytes(fd, request.header.length, request.due)) *gone = true;
    return true;
  }

  // True when the connection can go on.
  bool Download(const std::string& path) {
    uint64_t size = 0;
    const int file = depot::OpenServedRecord(path, &size);
    uint8_t sizeBytes[4];
    PutLe32(sizeBytes, file < 0 ? 0 : static_cast<uint32_t>(size));
    int error = 0;
    bool ok = SendAll(fd, sizeBytes, sizeof sizeBytes, &error);
    if (!ok && error == ETIMEDOUT) LogUnacknowledged();
    off_t offset = 0;
    // sendfile returns the bytes it moved before the kernel ended a
    // connection that acknowledged nothing, and drops that error; the next
    // call finds the connection closed. How long the last call blocked
    // tells that end from a client that went.
    auto blocked = std::chrono::steady_clock::duration::zero();
    while (ok && file >= 0 && static_cast<uint64_t>(offset) < size) {
      const auto began = std::chrono::steady_clock::now();
      const ssize_t n = sendfile(fd, file, &offset, static_cast<size_t>(size - static_cast<uint64_t>(offset)));
      if (n < 0 && errno == EINTR) continue;
      // A file that shrank cannot keep the announced size: the stream is
      // out of step and the connection ends, as it does for a peer that went
      // or stopped reading.
      if (n <= 0) ok = false;
      if (n < 0 && (errno == ETIMEDOUT || (errno == EPIPE && blocked >= std::chrono::milliseconds(limits_.idleMs))))
        LogUnacknowledged();
      blocked = std::chrono::steady_clock::now() - began;
    }
    if (file >= 0) close(file);
    if (!ok) DropPendingPipeSignal();
    return ok;
  }

  depot::Engine* const owner_;
  const serving::ConnectionLimits limits_;
  std::optional<Begun> pending_;
};

}  // namespace

void depot::Engine::AcceptLoop() {
  int listening;
  {
    std::lock_guard<std::mutex> lock(mu);
    listening = listenFd;
  }
  for (;;) {
    serving::ConnectionLimits current;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return;
      current = limits;
    }
    const serving::AcceptWake woken = serving::WaitForConnection(admission, current, listening, reaperWake);
    if (woken.failed) {
      // Out of memory for now: tried again shortly.
      VTRACE_ERROR("depot", "poll failed: %s", std::strerror(errno));
      std::unique_lock<std::mutex> lock(mu);
      stopped.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping; });
      continue;
    }
    if (woken.reap) Reap();
    if (woken.connection && !AcceptOne(listening)) return;
  }
}

bool depot::Engine::AcceptOne(int listening) {
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const int fd = accept4(listening, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED || error == EAGAIN || error == EWOULDBLOCK) return true;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return false;
    }
    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
      // Out of descriptors or memory for now: ended sessions give theirs
      // back, then the waiting connection is tried again shortly.
      Reap();
      std::unique_lock<std::mutex> lock(mu);
      stopped.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping; });
      return true;
    }
    VTRACE_ERROR("depot", "accept failed: %s", std::strerror(error));
    return false;
  }
  Reap();
  char address[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
  size_t held = 0, fromAddress = 0;
  serving::ConnectionLimits sessionLimits;
  {
    std::lock_guard<std::mutex> lock(mu);
    CountHeld(address, &held, &fromAddress);
    sessionLimits = limits;
  }
  if (!admission.Admit(sessionLimits, held, fromAddress, address)) {
    close(fd);
    return true;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto session = std::make_shared<Session>(this, fd, address, ntohs(from.sin_port), sessionLimits);
  {
    std::lock_guard<std::mutex> lock(mu);
    if (stopping) return false;  // the session closes its descriptor
    sessions.push_back(session);
  }
  if (session->Start("DepotClient") != 0) {
    // Out of threads, whatever the caps say: refused like any other.
    {
      std::lock_guard<std::mutex> lock(mu);
      sessions.erase(std::find(sessions.begin(), sessions.end(), session));
    }
    session.reset();  // closes
    admission.NoThread(sessionLimits, held, address);
  }
  return true;
}

void depot::Engine::Reap() {
  std::vector<std::shared_ptr<Session>> done;
  {
    std::lock_guard<std::mutex> lock(mu);
    const auto split = std::stable_partition(sessions.begin(), sessions.end(),
                                             [](const std::shared_ptr<Session>& s) { return !s->finished; });
    done.assign(std::make_move_iterator(split), std::make_move_iterator(sessions.end()));
    sessions.erase(split, sessions.end());
  }
  // Destroying them joins their threads, outside the lock.
}

void depot::Engine::CountHeld(const std::string& address, size_t* held, size_t* fromAddress) const {
  for (const auto& s : sessions) {
    if (s->finished) continue;
    ++*held;
    if (s->address == address) ++*fromAddress;
  }
}

COVDepot::COVDepot() : d_(std::make_unique<depot::Engine>()) {}

COVDepot::~COVDepot() { StopService(); }

void COVDepot::SetClientLoginCB(IRecClientLoginCallback* callback) { d_->callback = callback; }

void COVDepot::SetConnectionLimits(const serving::ConnectionLimits& limits) {
  std::lock_guard<std::mutex> lock(d_->mu);
  d_->limits = limits;
}

serving::ConnectionLimits COVDepot::DefaultConnectionLimits() {
  // A session holds at most three descriptors: its socket and, while it
  // searches, the kind and the day folder being read, or, while a download
  // is checked, the record file and the record roots' settings being read;
  // and its one thread.
  constexpr serving::ConnectionCost kSessionCost{3, 1};
  // A record player's queries and a download or two.
  constexpr size_t kFewSessions = 4;
  return serving::LimitsFromBudgets(kSessionCost, 32, kFewSessions);
}

int COVDepot::StartService(uint16_t port, const char* listenAddress) {
  std::lock_guard<std::mutex> service(d_->serviceMu);
  if (d_->acceptor) return 0;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  if (listenAddress && *listenAddress && inet_pton(AF_INET, listenAddress, &at.sin_addr) != 1) return 0;
  // Non-blocking: a connection that poll announced may be gone by accept.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t length = sizeof at;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    close(fd);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(d_->mu);
    d_->listenFd = fd;
    d_->port = ntohs(at.sin_port);
    d_->stopping = false;
  }
  d_->acceptor = std::make_unique<depot::Engine::AcceptThread>(d_.get());
  if (d_->acceptor->Start("DepotAccept") != 0) {
    d_->acceptor.reset();
    std::lock_guard<std::mutex> lock(d_->mu);
    close(d_->listenFd);
    d_->listenFd = -1;
    d_->port = 0;
    return 0;
  }
  serving::ConnectionLimits limits;
  {
    std::lock_guard<std::mutex> lock(d_->mu);
    limits = d_->limits;
  }
  VTRACE_INFO("depot", "listening on %s:%u", listenAddress && *listenAddress ? listenAddress : "*",
              static_cast<unsigned>(ntohs(at.sin_port)));
  serving::LogLimits("depot", limits);
  return 1;
}

void COVDepot::StopService() {
  std::lock_guard<std::mutex> service(d_->serviceMu);
  if (!d_->acceptor) return;
  std::vector<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard<std::mutex> lock(d_->mu);
    d_->stopping = true;
    shutdown(d_->listenFd, SHUT_RDWR);
    for (const auto& s : d_->sessions) shutdown(s->fd, SHUT_RDWR);
    d_->stopped.notify_all();
  }
  d_->reaperWake.Wake();
  d_->acceptor->Join();
  d_->acceptor.reset();
  {
    std::lock_guard<std::mutex> lock(d_->mu);
    close(d_->listenFd);
    d_->listenFd = -1;
    d_->port = 0;
    sessions = d_->sessions;  // they stay known for their logout callbacks
  }
  for (const auto& s : sessions) s->Join();
  std::lock_guard<std::mutex> lock(d_->mu);
  d_->sessions.clear();
}

uint16_t COVDepot::ServicePort() const {
  std::lock_guard<std::mutex> lock(d_->mu);
  return d_->port;
}

int COVDepot::GetClientAddr(void* client, char* address, uint16_t* port) {
  std::lock_guard<std::mutex> lock(d_->mu);
  for (const auto& s : d_->sessions) {
    if (s->Handle() != client || !s->known) continue;
    const size_t n = std::min<size_t>(s->address.size(), 127);
    std::memcpy(address, s->address.data(), n);
    address[n] = '\0';
    if (port) *port = s->port;
    return 1;
  }
  return 0;
}

}  // namespace vimra
