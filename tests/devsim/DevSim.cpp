/*
 * Runs a test device that listens on one TCP port, gives each accepted connection its own thread,
 * and lets the first line the client sends pick a ProtocolHandler to serve it. Handlers and
 * streamers call back into the logging and state methods here, all of which lock mutex_. The wait
 * methods block on logChanged_ until a predicate over that state holds or the timeout passes.
 * Start must succeed before anything is served, and Stop, which the destructor also runs, joins
 * the accept thread before shutting down and joining every client thread.
 */
#include "DevSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>

#include "Connection.h"
#include "ControlHandler.h"
#include "RelayQueryHandler.h"
#include "RtspHandler.h"

namespace vimra::devsim {

// The built-in handlers in the order they are tried: control requests, the relay query, then RTSP.
DevSim::DevSim(DevSimOptions options) : options_(std::move(options)) {
  handlers_.push_back(std::make_unique<ControlHandler>());
  handlers_.push_back(std::make_unique<RelayQueryHandler>());
  handlers_.push_back(std::make_unique<RtspHandler>());
}

// Stop returns at once when Start never succeeded, so destroying an unstarted simulator only frees
// its members.
DevSim::~DevSim() { Stop(); }

bool DevSim::Start(uint16_t port, const std::string& address) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // inet_pton returns 1 only for a valid dotted IPv4 address; anything else fails before a socket
  // is made.
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return false;
  addr.sin_port = htons(port);
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  int one = 1;
  // SO_REUSEADDR lets a simulator bind a port whose earlier connections are still in TIME_WAIT.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t len = sizeof addr;
  // getsockname reads back the bound address, so with port 0 the port the system picked ends up in
  // port_.
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Reset to -1 so that Stop and the destructor treat the simulator as never started.
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  address_ = address;
  // Cleared so that a simulator can be started again after Stop.
  stopping_ = false;
  acceptThread_ = std::thread(&DevSim::AcceptLoop, this);
  return true;
}

void DevSim::Stop() {
  if (listenFd_ < 0) return;
  stopping_ = true;
  // shutdown() wakes the blocked accept(); the socket is closed after the join.
  shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  close(listenFd_);
  listenFd_ = -1;
  // The list is swapped out under the lock and joined outside it, because each client thread locks
  // mutex_ as it ends, so joining while holding the lock would deadlock.
  std::vector<Client> clients;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clients.swap(clients_);
  }
  // Every connection is shut down before any join, so their threads wind down together rather than
  // one after another.
  for (Client& c : clients) c.conn->Shutdown();
  for (Client& c : clients) c.thread.join();
}

std::string DevSim::Url(int channel) const {
  return "rtsp://" + address_ + ":" + std::to_string(port_) + "/" + std::to_string(channel);
}

void DevSim::AddHandler(std::unique_ptr<ProtocolHandler> handler) {
  // Inserted at the front, so a handler added later is tried before the built-ins and can take
  // over first lines they would accept.
  handlers_.insert(handlers_.begin(), std::move(handler));
}

void DevSim::SetStreamerFactory(StreamerFactory factory) { streamers_ = std::move(factory); }

DevSimOptions DevSim::Options() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

void DevSim::UpdateOptions(const std::function<void(DevSimOptions&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(options_);
}

void DevSim::DropConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only shuts the connections down; their threads count the end themselves, and AcceptLoop reaps
  // them on its next accept.
  for (Client& c : clients_) c.conn->Shutdown();
}

std::vector<std::string> DevSim::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<int> DevSim::Retransmissions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return retransmissions_;
}

void DevSim::LogRetransmission(int sequence) {
  std::lock_guard<std::mutex> lock(mutex_);
  retransmissions_.push_back(sequence);
}

std::vector<PtzEntry> DevSim::PtzLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ptz_;
}

void DevSim::LogPtz(const PtzEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  ptz_.push_back(entry);
  logChanged_.notify_all();
}

bool DevSim::WaitForPtz(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked before waiting, so a count already reached returns true at once;
  // false means the timeout passed first.
  return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ptz_.size() >= count; });
}

std::vector<std::string> DevSim::RtcpPackets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rtcp_;
}

void DevSim::LogRtcp(const std::string& packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  rtcp_.push_back(packet);
  logChanged_.notify_all();
}

bool DevSim::WaitForReceiverReports(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // Counts only packets of at least 8 bytes whose second byte, the RTCP packet type, is 201 (a
    // receiver report); other RTCP the client sends is logged but not counted.
    return std::count_if(rtcp_.begin(), rtcp_.end(), [](const std::string& p) {
             return p.size() >= 8 && static_cast<uint8_t>(p[1]) == 201;
           }) >= count;
  });
}

void DevSim::LogRequest(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(text);
  logChanged_.notify_all();
}

bool DevSim::WaitForRequest(const std::string& needle, int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return std::count_if(requests_.begin(), requests_.end(),
                         [&](const std::string& r) { return r.find(needle) != std::string::npos; }) >= count;
  });
}

bool DevSim::WaitForEndedConnections(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return endedConnections_ >= count; });
}

void DevSim::SetSessionPlaying(const std::string& sessionId, bool playing) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (playing)
    playingSessions_.insert(sessionId);
  else
    playingSessions_.erase(sessionId);
}

bool DevSim::IsSessionPlaying(const std::string& sessionId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return playingSessions_.count(sessionId) != 0;
}

TalkReport DevSim::Talk() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return talk_;
}

void DevSim::UpdateTalk(const std::function<void(TalkReport&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(talk_);
  logChanged_.notify_all();
}

void DevSim::AddTalkConnection(Connection* conn) {
  std::lock_guard<std::mutex> lock(mutex_);
  talkConnections_.insert(conn);
}

void DevSim::RemoveTalkConnection(Connection* conn) {
  std::lock_guard<std::mutex> lock(mutex_);
  talkConnections_.erase(conn);
}

void DevSim::HangUpTalk() {
  std::lock_guard<std::mutex> lock(mutex_);
  // RemoveTalkConnection needs the same lock, so no connection leaves the set while this loop
  // runs.
  for (Connection* conn : talkConnections_) conn->Shutdown();
}

bool DevSim::WaitForTalk(const std::function<bool(const TalkReport&)>& done, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(talk_); });
}

// The caller holds mutex_. A done flag is set only after its thread has released its last lock, so
// the join here never waits on that lock.
void DevSim::ReapLocked() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void DevSim::AcceptLoop() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    // Once Stop has shut the listening socket down, accept fails with stopping_ set; EINTR and
    // ECONNABORTED are retried, and any other error ends the loop.
    int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    auto conn = std::make_shared<Connection>(fd, peer);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Held to the end of the iteration, so Stop cannot take the list between the stopping_ check
    // and the push_back.
    std::lock_guard<std::mutex> lock(mutex_);
    ReapLocked();
    // A connection accepted while Stop is under way is closed here instead of joining a list that
    // Stop has already taken.
    if (stopping_) {
      conn->Shutdown();
      continue;
    }
    // The thread holds its own shared_ptr to the connection. Its ended count feeds
    // WaitForEndedConnections, and its done flag tells ReapLocked the join will not block.
    std::thread t([this, conn, done] {
      Serve(*conn);
      conn->Shutdown();
      {
        std::lock_guard<std::mutex> ended(mutex_);
        ++endedConnections_;
        logChanged_.notify_all();
      }
      *done = true;
    });
    clients_.push_back(Client{conn, std::move(t), done});
  }
}

void DevSim::Serve(Connection& conn) {
  // The options are copied once per connection; with refuse the thread returns before reading
  // anything, and the connection is shut down.
  if (Options().refuse) return;
  std::string line;
  // A connection that ends or fails before a whole first line arrives is served by no handler.
  if (!conn.PeekLine(&line)) return;
  // The first handler whose Accepts matches serves the whole connection; when none matches, the
  // connection just ends.
  for (auto& handler : handlers_) {
    if (handler->Accepts(line)) {
      handler->Serve(conn, *this);
      return;
    }
  }
}

}  // namespace vimra::devsim
