// Ownership: the engine owns the connections (each joined, then its socket
// closed, when it is freed), the open sources (in sources_ while they have
// clients) and the closing ones (until their thread has ended). A
// connection's services hold shared references to their source and
// subscriber. Freeing happens on the accept thread as soon as a connection
// that never played ends (it wakes the thread), after each accepted
// connection and whenever accept has no descriptor to give; in StopClient
// (the host's answer to the end of a connection that played), StopSource
// and Stop.
#include "Engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <random>

#include "Clock.h"
#include "NetUtil.h"
#include "SocketReader.h"
#include "Trace.h"

namespace vimra::castline {

namespace {
constexpr char kModule[] = "castline";
// A grant lasts one minute. Ages are taken as unsigned differences of TickMs values, so they stay
// right across a counter wrap: now 5 and tick 4294967290 give an age of 11 ms.
constexpr uint32_t kGrantMs = 60 * 1000;
// The longest first line PeekLine is allowed to look at when choosing a service.
constexpr size_t kLongestFirstLine = 4096;

// Strips any run of trailing CR and LF characters, so "OPTIONS * RTSP/1.0\r\n" becomes "OPTIONS *
// RTSP/1.0".
std::string TrimLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first, so the offset passed to compare can never underflow.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The dotted (or IPv6) text of an address, for the log.
std::string HostText(const sockaddr_storage& peer) {
  // Zero-filled, so an address of any other family gives an empty string.
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
  else if (peer.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
  return text;
}
}  // namespace

// ---------------------------------------------------------------------------
// Connection

Connection::Connection(Engine& engine, uint64_t id, int fd, const sockaddr_storage& peer,
                       const serving::ConnectionLimits& limits)
    : engine_(engine), id_(id), fd_(fd), peer_(peer), limits_(limits) {}

Connection::~Connection() {
  // Order matters here. Shutdown wakes the thread's blocked socket calls, and Join waits for the
  // thread to return. Only then is the descriptor closed, so its number cannot be reused while the
  // thread still uses it.
  Shutdown();
  Join();
  close(fd_);
}

void Connection::Shutdown() {
  std::lock_guard<std::mutex> lock(mu_);
  // shut_ and deviceFds_ share mu_. A racing AddDeviceSocket therefore either lands before this
  // and has its socket shut down here, or sees shut_ and is refused.
  shut_ = true;
  shutdown(fd_, SHUT_RDWR);
  for (int fd : deviceFds_) shutdown(fd, SHUT_RDWR);
}

bool Connection::AddDeviceSocket(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  if (shut_) return false;
  deviceFds_.push_back(fd);
  return true;
}

void Connection::RemoveDeviceSocket(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  // Removes every copy of fd and does nothing if it is absent.
  deviceFds_.erase(std::remove(deviceFds_.begin(), deviceFds_.end(), fd), deviceFds_.end());
}

void* Connection::Thread() {
  SocketReader reader(fd_);
  // One deadline for the whole first request, however slowly it trickles.
  reader.SetDeadline(serving::DeadlineIn(limits_.requestMs));
  std::string line;
  // The first line is only peeked, not consumed, so the chosen service reads the whole request
  // itself. A failed peek or an unknown first line serves nothing and falls through to the
  // shutdown below.
  if (reader.PeekLine(&line, kLongestFirstLine)) {
    line = TrimLineEnd(line);
    if (line == "SYSTEM QUERY KEY")
      ServeRelayQuery(engine_, *this, reader);
    else if (line.rfind("CMD:", 0) == 0)
      ServeControl(engine_, *this, reader);
    else if (EndsWith(line, " RTSP/1.0"))
      ServeRtsp(engine_, *this, reader);
  }
  {
    // The peer learns at once that nothing more comes.
    std::lock_guard<std::mutex> lock(mu_);
    // Taken under the same mutex as Shutdown and AddDeviceSocket.
    shutdown(fd_, SHUT_RDWR);
  }
  // Set before the engine is told, so the Reap that ConnectionEnded wakes sees this connection as
  // finished. Its destructor still joins the thread, outside mu_.
  finished_ = true;
  engine_.ConnectionEnded(*this);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Engine

Engine::Engine() = default;

// Does nothing if Run never succeeded, because listenFd_ is still -1.
Engine::~Engine() { Stop(); }

void Engine::SetQueryCallback(QueryFunction callback) {
  std::lock_guard<std::mutex> lock(callbackMu_);
  callback_ = std::move(callback);
}

int32_t Engine::Run(const TransmitRunConfig& config) {
  std::lock_guard<std::mutex> run(runMu_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A socket already listening means Run was called twice.
    if (listenFd_ >= 0) return kRunFailed;
  }
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(config.port);
  // listenAddress is a fixed array that may fill every byte. It is copied into a buffer one byte
  // longer, so inet_pton always gets a terminated string. An empty address leaves sin_addr zero,
  // which listens on every interface.
  char address[sizeof config.listenAddress + 1] = {};
  std::memcpy(address, config.listenAddress, sizeof config.listenAddress);
  if (address[0] != '\0' && inet_pton(AF_INET, address, &at.sin_addr) != 1) return kRunFailed;
  // Non-blocking: a connection that poll announced may be gone by accept.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return kRunFailed;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || listen(fd, SOMAXCONN) != 0) {
    // errno is saved before close can overwrite it. EADDRINUSE maps to kRunPortInUse, EACCES to
    // kRunPortNeedsPrivilege, and anything else to kRunFailed.
    const int error = errno;
    close(fd);
    VTRACE_WARN(kModule, "listening on %s:%u failed: %s", address[0] ? address : "*",
                static_cast<unsigned>(config.port), std::strerror(error));
    if (error == EADDRINUSE) return kRunPortInUse;
    return error == EACCES ? kRunPortNeedsPrivilege : kRunFailed;
  }
  socklen_t len = sizeof at;
  // Reads back the bound port, so with config.port 0 Port() reports the port the kernel chose.
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
  if (!pump_.Start()) {
    close(fd);
    return kRunFailed;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    listenFd_ = fd;
    port_ = ntohs(at.sin_port);
    window_ = config.window;
    // Cleared because an earlier Stop left it true.
    stopping_ = false;
  }
  acceptor_ = std::make_unique<Acceptor>(this);
  // On failure, everything set up so far is undone in reverse order.
  if (acceptor_->Start("castline-accept") != 0) {
    acceptor_.reset();
    pump_.Stop();
    std::lock_guard<std::mutex> lock(mu_);
    close(listenFd_);
    listenFd_ = -1;
    port_ = 0;
    return kRunFailed;
  }
  VTRACE_INFO(kModule, "listening on %s:%u", address[0] ? address : "*", static_cast<unsigned>(Port()));
  serving::ConnectionLimits limits;
  {
    std::lock_guard<std::mutex> lock(mu_);
    limits = connectionLimits_;
  }
  serving::LogLimits(kModule, limits);
  return 0;
}

// Order matters. Setting stopping_ and shutting the listening socket end the accept loop, and
// acceptor_.reset() joins it, so no connection can arrive afterwards. The connections are then
// shut down and joined outside mu_. After that the closing sources are gathered, the remaining
// sources are joined, and only then is the pump stopped and the listening descriptor closed.
void Engine::Stop() {
  std::lock_guard<std::mutex> run(runMu_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (listenFd_ < 0) return;
    stopping_ = true;
    shutdown(listenFd_, SHUT_RDWR);
    // Cuts short any 100 ms back-off in AcceptLoop or AcceptOne.
    stopped_.notify_all();
  }
  reaperWake_.Wake();
  acceptor_.reset();  // joins
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<std::shared_ptr<StreamSource>> sources;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& c : connections_) c->Shutdown();
    connections.swap(connections_);
    for (auto& [id, s] : sources_) sources.push_back(s);
    sources_.clear();
  }
  for (auto& s : sources) s->RequestStop();
  connections.clear();  // joins each
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Gathered only after the connections are joined, because subscribers leaving during that join
    // can move sources into closing_.
    for (auto& s : closing_) sources.push_back(s);
    closing_.clear();
  }
  sources.clear();  // joins each
  pump_.Stop();
  std::lock_guard<std::mutex> lock(mu_);
  close(listenFd_);
  listenFd_ = -1;
  port_ = 0;
  window_ = 0;
  // Grants and sessions end with the run. limits_ and connectionLimits_ are kept for the next Run.
  grants_.clear();
  sessions_.clear();
}

uint16_t Engine::Port() const {
  std::lock_guard<std::mutex> lock(mu_);
  return port_;
}

void* Engine::Acceptor::Thread() {
  owner_->AcceptLoop();
  return nullptr;
}

void Engine::AcceptLoop() {
  int listenFd;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Read once. The descriptor stays open until Stop closes it, which happens after this thread
    // has been joined.
    listenFd = listenFd_;
  }
  for (;;) {
    serving::ConnectionLimits limits;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
      limits = connectionLimits_;
    }
    const serving::AcceptWake woken = serving::WaitForConnection(admission_, limits, listenFd, reaperWake_);
    if (woken.failed) {
      // Out of memory for now: tried again shortly.
      VTRACE_WARN(kModule, "poll: %s", std::strerror(errno));
      std::unique_lock<std::mutex> lock(mu_);
      // Waits up to 100 ms, but wakes at once when Stop sets stopping_ and notifies.
      stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
      continue;
    }
    // kUnclaimed: connections whose end was posted to the host are left for StopClient.
    if (woken.reap) Reap(Reaping::kUnclaimed);
    if (woken.connection) AcceptOne(listenFd);
  }
}

void Engine::AcceptOne(int listenFd) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Checked after accept, so a connection taken while Stop runs is closed instead of started.
    if (stopping_) {
      if (fd >= 0) close(fd);
      return;
    }
  }
  if (fd < 0) {
    // Transient outcomes, such as a peer that left between poll and accept (the socket is
    // non-blocking), just return to the loop.
    if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Out of descriptors or memory: the connection waits in the backlog
    // while ended ones are freed.
    VTRACE_WARN(kModule, "accept: %s", std::strerror(errno));
    Reap(Reaping::kAll);
    std::unique_lock<std::mutex> lock(mu_);
    stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
    return;
  }
  // Frees ended connections and their descriptors before the live ones are counted. Example: 3
  // unfinished connections, 2 of them from this peer's host, give held 3 and fromAddress 2.
  Reap(Reaping::kAll);
  size_t held = 0, fromAddress = 0;
  serving::ConnectionLimits limits;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& c : connections_) {
      if (c->Finished()) continue;
      ++held;
      if (vidlink::SameHost(c->Peer(), peer)) ++fromAddress;
    }
    limits = connectionLimits_;
  }
  if (!admission_.Admit(limits, held, fromAddress, HostText(peer))) {
    close(fd);
    return;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // mu_ stays held through Start and push_back. The new thread's own calls that take mu_, such as
  // PostStopClient, therefore wait until it is listed, and a later StopClient can find it.
  std::unique_lock<std::mutex> lock(mu_);
  auto connection = std::make_shared<Connection>(*this, nextConnectionId_++, fd, peer, limits);
  if (connection->Start("castline-conn") != 0) {
    // Out of threads, whatever the caps say: refused like any other.
    lock.unlock();
    // Dropped with mu_ released, because the destructor joins and closes the descriptor.
    connection.reset();  // closes
    admission_.NoThread(limits, held, HostText(peer));
    return;
  }
  connections_.push_back(std::move(connection));
}

// Ended items are moved into local vectors under mu_. Their destructors run when these vectors go
// out of scope at return, so threads are joined without mu_ held.
void Engine::Reap(Reaping which) {
  std::vector<std::shared_ptr<Connection>> ended;
  std::vector<std::shared_ptr<StreamSource>> closed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto freed = [which](const std::shared_ptr<Connection>& c) {
      return c->Finished() && (which == Reaping::kAll || !c->HandedToHost());
    };
    for (auto& c : connections_)
      if (freed(c)) ended.push_back(c);
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(), freed), connections_.end());
    // A closing source is freed once its thread is no longer running.
    auto over = [](const std::shared_ptr<StreamSource>& s) { return !s->IsRunning(); };
    for (auto& s : closing_)
      if (over(s)) closed.push_back(s);
    closing_.erase(std::remove_if(closing_.begin(), closing_.end(), over), closing_.end());
  }
  // Joined and closed here, outside the lock.
}

void Engine::ConnectionEnded(const Connection& connection) {
  // Connections handed to the host are freed by StopClient, so only the others need the reaper.
  if (!connection.HandedToHost()) reaperWake_.Wake();
}

void Engine::Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // Reads window_ without locking. Its callers here hold mu_.
  if (window_ != 0) PostWindowMessage(window_, msg, wParam, lParam);
}

void Engine::SetConnectionLimits(const serving::ConnectionLimits& limits) {
  std::lock_guard<std::mutex> lock(mu_);
  connectionLimits_ = limits;
}

int32_t Engine::SetLimit(int32_t sourceId, int32_t most) {
  std::lock_guard<std::mutex> lock(mu_);
  // Applies to subscribers that join later. JoinSource passes the stored limit to each Add, or
  // kDefaultClientLimit when none is stored.
  limits_[sourceId] = most;
  return 0;
}

int32_t Engine::StopSource(int32_t sourceId) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Forgets the limit only when no source with that id is open. An open source is not stopped
    // here.
    if (sources_.count(sourceId) == 0) limits_.erase(sourceId);
  }
  Reap(Reaping::kAll);
  return 0;
}

// lParam carries the connection id that PostStopClient posted. wParam is unused. Returns -1 if the
// connection is already gone, for example freed by Stop.
int32_t Engine::StopClient(uintptr_t, intptr_t lParam) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = std::find_if(connections_.begin(), connections_.end(), [&](const std::shared_ptr<Connection>& c) {
      return c->Id() == static_cast<uint64_t>(lParam);
    });
    if (it == connections_.end()) return -1;
    connection = *it;
    connections_.erase(it);
  }
  connection->Shutdown();
  // The connection was unlisted under mu_, so this join happens outside it.
  connection.reset();  // joins and closes
  return 0;
}

int32_t Engine::ClientCount(int32_t sourceId, int32_t* count) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = sources_.find(sourceId);
  // Returns -1 for an unknown source or a null count.
  if (it == sources_.end() || !count) return -1;
  *count = static_cast<int32_t>(it->second->Count());
  return 0;
}

bool Engine::Lookup(int32_t sourceId, TransmitQueryInfo* info) {
  std::lock_guard<std::mutex> lock(callbackMu_);
  if (!callback_) return false;
  *info = TransmitQueryInfo{};
  int32_t found = 0;
  callback_(sourceId, info, kSourceToDevice, &found);
  info->host[sizeof info->host - 1] = '\0';
  info->user[sizeof info->user - 1] = '\0';
  info->password[sizeof info->password - 1] = '\0';
  return found == 1;
}

bool Engine::FindSource(const std::string& host, int32_t rtspPort, int32_t channel, int32_t* sourceId) {
  TransmitQueryInfo info;
  // The host must fit with room left for its terminator, and the port must lie in 0–65535. Success
  // needs found == 1 and a positive sourceId.
  if (host.size() >= sizeof info.host || rtspPort < 0 || rtspPort > 65535) return false;
  std::memcpy(info.host, host.data(), host.size());
  info.rtspPort = static_cast<uint16_t>(rtspPort);
  info.channel = channel;
  int32_t found = 0;
  std::lock_guard<std::mutex> lock(callbackMu_);
  if (!callback_) return false;
  callback_(0, &info, kDeviceToSource, &found);
  if (found != 1 || info.sourceId <= 0) return false;
  *sourceId = info.sourceId;
  return true;
}

void Engine::Grant(const sockaddr_storage& peer, int32_t sourceId) {
  std::lock_guard<std::mutex> lock(mu_);
  const uint32_t now = TickMs();
  // Prunes expired grants and any earlier grant of this host for this source. So at most one entry
  // exists per pair, and a repeated query restarts its minute.
  grants_.erase(std::remove_if(grants_.begin(), grants_.end(),
                               [&](const GrantEntry& g) {
                                 return now - g.tick >= kGrantMs ||
                                        (g.sourceId == sourceId && vidlink::SameHost(g.host, peer));
                               }),
                grants_.end());
  grants_.push_back(GrantEntry{peer, sourceId, now});
}

bool Engine::IsGranted(const sockaddr_storage& peer, int32_t sourceId) {
  std::lock_guard<std::mutex> lock(mu_);
  const uint32_t now = TickMs();
  return std::any_of(grants_.begin(), grants_.end(), [&](const GrantEntry& g) {
    // The strict "<" matches the ">=" pruning in Grant.
    return g.sourceId == sourceId && now - g.tick < kGrantMs && vidlink::SameHost(g.host, peer);
  });
}

bool Engine::MayControl(const sockaddr_storage& peer, int32_t sourceId) {
  // IsGranted releases mu_ before it is taken again below, since std::mutex is not recursive.
  if (IsGranted(peer, sourceId)) return true;
  std::lock_guard<std::mutex> lock(mu_);
  return std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& entry) {
    return entry.second.sourceId == sourceId && vidlink::SameHost(entry.second.host, peer);
  });
}

Engine::Join Engine::JoinSource(int32_t sourceId, const std::shared_ptr<Subscriber>& subscriber,
                                std::shared_ptr<StreamSource>* source) {
  std::lock_guard<std::mutex> lock(mu_);
  // kStopping also covers an engine that never ran.
  if (stopping_ || listenFd_ < 0) return Join::kStopping;
  auto it = sources_.find(sourceId);
  // A new source is entered in sources_ only after the subscriber is added and its thread has
  // started. If either step fails, it is simply dropped.
  const bool opened = it == sources_.end();
  std::shared_ptr<StreamSource> s =
      opened ? std::make_shared<StreamSource>(sourceId,
                                              [this](int32_t id, TransmitQueryInfo* info) { return Lookup(id, info); })
             : it->second;
  auto limit = limits_.find(sourceId);
  if (!s->Add(subscriber, limit == limits_.end() ? kDefaultClientLimit : limit->second)) return Join::kFull;
  if (opened) {
    if (s->Start("castline-src") != 0) return Join::kStopping;
    sources_[sourceId] = s;
    Post(WM_TRANSMIT_SOURCE_OPENED, static_cast<uintptr_t>(sourceId), 0);
  }
  *source = s;
  return Join::kJoined;
}

void Engine::LeaveSource(const std::shared_ptr<StreamSource>& source, const Subscriber* subscriber) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Remove reports the subscribers left. The source stays open while any remain.
    if (source->Remove(subscriber) > 0) return;
    auto it = sources_.find(source->Id());
    // Guards against erasing a newer source that reuses this id after this one was already closed.
    if (it == sources_.end() || it->second != source) return;
    sources_.erase(it);
    closing_.push_back(source);
    Post(WM_TRANSMIT_SOURCE_CLOSED, static_cast<uintptr_t>(source->Id()), 0);
  }
  // Requested outside mu_. The thread is joined later by Reap or Stop, once it is no longer
  // running.
  source->RequestStop();
}

std::string Engine::OpenSession(const sockaddr_storage& peer, int32_t sourceId) {
  // One generator per thread, seeded once. Ids run from 10000000 to 2147483647, i.e. 8 to 10
  // digits, and are redrawn until unused.
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int32_t> digits(10000000, INT32_MAX);
  std::lock_guard<std::mutex> lock(mu_);
  std::string id;
  do { id = std::to_string(digits(random)); } while (sessions_.count(id) != 0);
  sessions_[id] = Session{peer, sourceId};
  return id;
}

void Engine::CloseSession(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  sessions_.erase(id);
}

bool Engine::SessionSource(const std::string& id, const sockaddr_storage& peer, int32_t* sourceId,
                           std::string* upstreamSession) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = sessions_.find(id);
  // A session answers only to the host that opened it. It fails once its source has closed, or
  // while the upstream session id is still empty.
  if (it == sessions_.end() || !vidlink::SameHost(it->second.host, peer)) return false;
  auto source = sources_.find(it->second.sourceId);
  if (source == sources_.end()) return false;
  *sourceId = it->second.sourceId;
  *upstreamSession = source->second->UpstreamSession();
  return !upstreamSession->empty();
}

void Engine::PostStopClient(int32_t sourceId, Connection& connection) {
  std::lock_guard<std::mutex> lock(mu_);
  // Nothing is posted during Stop, which frees every connection itself. HandedToHost is set only
  // when the post succeeds; otherwise the reaper frees the connection.
  if (stopping_ || window_ == 0) return;
  if (PostWindowMessage(window_, WM_TRANSMIT_STOP_CLIENT, static_cast<uintptr_t>(sourceId),
                        static_cast<intptr_t>(connection.Id())))
    connection.SetHandedToHost();
}

}  // namespace vimra::castline
