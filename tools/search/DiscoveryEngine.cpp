// Threads: the user-interface thread (open, send, pop, stop) and
// DiscoveryReceiveThread. Lock order: socketsMutex_, then queueMutex_; the
// wait itself holds neither. A socket is closed when its last reference
// goes: the list's, or the receive thread's for the round it waits on.
#include "DiscoveryEngine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vimra::search {

namespace {

// The most sockets one wait watches; later ones wait for a later round.
constexpr size_t kMaxWaitSockets = 64;
constexpr int kIdlePauseMs = 10;
// Replies wait in a socket while a send holds the socket list (its pauses
// included): room for a burst of 300 devices. With the system's bookkeeping
// a small datagram takes 1 to 2 KiB of the buffer.
constexpr int kReplyBurst = 300;
constexpr int kReceiveBufferBytes = kReplyBurst * 2048;

sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

// The buffer for a burst of replies. The system doubles what is asked and
// reports the doubled size; it grants at most its limit (net.core.rmem_max)
// unless the program may pass it.
void SetReceiveBuffer(int fd) {
  const int want = kReceiveBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
  int got = 0;
  socklen_t length = sizeof got;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &length) == 0 && got < 2 * want)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof want);  // beyond the limit, where allowed
}

}  // namespace

struct DiscoveryEngine::Socket {
  Socket(int f, uint32_t a, unsigned i) : fd(f), address(a), ifindex(i) {}
  ~Socket() { close(fd); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // The address the system reports the socket bound to, and its port.
  bool BoundTo(uint32_t* bound, uint16_t* port) const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return false;
    *bound = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    return true;
  }

  const int fd;
  const uint32_t address;
  const unsigned ifindex;
  bool valid = true;  // guarded by socketsMutex_; false after a failed receive
};

class DiscoveryEngine::ReceiveThread : public JThread {
 public:
  explicit ReceiveThread(DiscoveryEngine& engine) : engine_(engine) {}
  ~ReceiveThread() override { Join(); }

 protected:
  // DiscoveryReceiveThread: returns 0xDEAD when the stop flag ends it.
  void* Thread() override {
    engine_.Receive();
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEAD));
  }

 private:
  DiscoveryEngine& engine_;
};

std::vector<LocalAddress> LocalIpv4Addresses() {
  std::vector<LocalAddress> list;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return list;
  for (ifaddrs* i = all; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (std::any_of(list.begin(), list.end(), [address](const LocalAddress& l) { return l.address == address; }))
      continue;
    list.push_back({address, i->ifa_name ? if_nametoindex(i->ifa_name) : 0u});
  }
  freeifaddrs(all);
  return list;
}

DiscoveryEngine::DiscoveryEngine(Notify notify, DiscoveryConfig config)
    : notify_(std::move(notify)), config_(std::move(config)) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DiscoveryEngine::~DiscoveryEngine() {
  Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool DiscoveryEngine::Start() {
  if (thread_) return true;
  stop_ = false;
  thread_ = std::make_unique<ReceiveThread>(*this);
  if (thread_->Start("DiscoveryRecv") != 0) {
    thread_.reset();
    return false;
  }
  return true;
}

void DiscoveryEngine::Stop() {
  stop_ = true;
  Wake();
  if (thread_) {
    thread_->Join();
    thread_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(socketsMutex_);
    sockets_.clear();
  }
  std::lock_guard<std::mutex> lock(queueMutex_);
  queue_.clear();
}

void DiscoveryEngine::Wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void DiscoveryEngine::OpenDiscoverySockets() {
  const std::vector<LocalAddress> addresses = config_.localAddresses ? config_.localAddresses() : LocalIpv4Addresses();
  if (addresses.empty()) return;
  bool opened = false;
  {
    std::lock_guard<std::mutex> lock(socketsMutex_);
    // Sockets that failed a receive leave the list (and close once the
    // receive thread lets go of them too).
    std::erase_if(sockets_, [](const std::shared_ptr<Socket>& s) { return !s->valid; });
    for (const LocalAddress& local : addresses) {
      const bool covered = std::any_of(sockets_.begin(), sockets_.end(), [&local](const std::shared_ptr<Socket>& s) {
        uint32_t bound = 0;
        uint16_t port = 0;
        return s->BoundTo(&bound, &port) && bound == local.address;
      });
      if (covered) continue;
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      auto s = std::make_shared<Socket>(fd, local.address, local.ifindex);
      const int on = 1;
      const sockaddr_in a = SocketAddress(local.address, 0);
      if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
          bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        continue;  // closed with s
      SetReceiveBuffer(fd);
      // The multicast copy leaves through this address's interface, not
      // through the one of the default route.
      ip_mreqn mreq{};
      mreq.imr_address.s_addr = htonl(local.address);
      mreq.imr_ifindex = static_cast<int>(local.ifindex);
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &mreq, sizeof mreq);
      sockets_.push_back(std::move(s));
      opened = true;
    }
  }
  if (opened) Wake();  // the receive thread watches the new sockets at once
}

void DiscoveryEngine::SendFromEverySocket(const std::function<DiscoveryRequest(const Socket&)>& build) {
  std::lock_guard<std::mutex> lock(socketsMutex_);
  for (const std::shared_ptr<Socket>& s : sockets_) {
    if (!s->valid) continue;
    const DiscoveryRequest request = build(*s);
    for (size_t i = 0; i < config_.destinations.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(config_.pauseMs));
      sockaddr_in to = SocketAddress(config_.destinations[i].address, config_.destinations[i].port);
      iovec iov{const_cast<uint8_t*>(request.data()), request.size()};
      msghdr msg{};
      msg.msg_name = &to;
      msg.msg_namelen = sizeof to;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      // The interface goes with every datagram, so that the limited
      // broadcast leaves through this socket's interface too.
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
      if (s->ifindex != 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(s->ifindex);
        info.ipi_spec_dst.s_addr = htonl(s->address);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
      }
      // Send errors are not looked at: the next search tries again.
      sendmsg(s->fd, &msg, MSG_NOSIGNAL);
    }
  }
}

void DiscoveryEngine::SendSearch() {
  OpenDiscoverySockets();
  SendFromEverySocket([](const Socket& s) { return BuildSearchRequest(s.address); });
}

void DiscoveryEngine::SendSetIp(const SetIpOrder& order) {
  OpenDiscoverySockets();
  const DiscoveryRequest request = BuildSetIpRequest(order);
  SendFromEverySocket([&request](const Socket&) { return request; });
}

std::optional<DiscoveryReply> DiscoveryEngine::PopReply() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (queue_.empty()) return std::nullopt;
  DiscoveryReply reply = queue_.front();
  queue_.pop_front();
  return reply;
}

size_t DiscoveryEngine::QueuedReplies() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return queue_.size();
}

std::vector<std::pair<uint32_t, uint16_t>> DiscoveryEngine::SocketAddresses() const {
  std::vector<std::pair<uint32_t, uint16_t>> list;
  std::lock_guard<std::mutex> lock(socketsMutex_);
  for (const std::shared_ptr<Socket>& s : sockets_) {
    uint32_t bound = 0;
    uint16_t port = 0;
    if (s->valid && s->BoundTo(&bound, &port)) list.emplace_back(bound, port);
  }
  return list;
}

void DiscoveryEngine::Receive() {
  std::vector<std::shared_ptr<Socket>> watched;
  std::vector<pollfd> fds;
  while (!stop_) {
    watched.clear();
    fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(socketsMutex_);
      for (const std::shared_ptr<Socket>& s : sockets_) {
        if (watched.size() == kMaxWaitSockets) break;
        if (!s->valid) continue;
        watched.push_back(s);
        fds.push_back(pollfd{s->fd, POLLIN, 0});
      }
    }
    const int ready = poll(fds.data(), fds.size(), config_.waitMs);
    if (stop_) break;
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
    }
    bool anySocket = false;
    for (size_t i = 1; i < fds.size() && ready > 0; ++i) anySocket = anySocket || fds[i].revents != 0;
    if (!anySocket) {
      if (ready <= 0) {
        // Nothing came: a reply whose message got lost is still handled.
        if (QueuedReplies() > 0) notify_(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePauseMs));
      }
      continue;
    }
    std::lock_guard<std::mutex> lock(socketsMutex_);
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Socket& s = *watched[i - 1];
      if (!s.valid) continue;
      uint8_t datagram[kReplySize];
      const ssize_t n = recv(s.fd, datagram, sizeof datagram, MSG_DONTWAIT);
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) s.valid = false;
        continue;
      }
      if (std::optional<DiscoveryReply> reply = AcceptReplyDatagram(datagram, static_cast<size_t>(n))) {
        {
          std::lock_guard<std::mutex> queueLock(queueMutex_);
          queue_.push_back(*reply);
        }
        notify_(1);
      }
    }
  }
}

}  // namespace vimra::search
