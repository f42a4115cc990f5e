/*
 * Start binds the loopback listener, publishes its descriptor under mutex_ and starts the thread.
 * Thread loops on accept4, records each accepted descriptor in connectionFd_ so Stop can reach it,
 * and calls HandleConnection, which checks the sender's owner, reads with ReadHandover, decodes
 * and queues the records. After each connection the thread closes it, counts it in handled_ and
 * wakes WaitForHandled. Stop raises stopping_ before its shutdowns, so the thread, once woken from
 * accept4 or recv, sees the flag and leaves; only after Join is the listening descriptor closed.
 */
#include "CListenSearchSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "TcpPeer.h"
#include "Util.h"

namespace vimra {

namespace {

// The texts shown through showMessage_ when Start fails; the log gets its own wording of each.
constexpr char kBindFailed[] = "failed to bind listen search socket";
constexpr char kListenFailed[] = "failed for listening listen search socket";

// Only this user's own programs may hand devices over.
bool FromThisUser(int fd, std::string* why) {
  const std::optional<uid_t> owner = LoopbackPeerOwner(fd);
  if (!owner) {
    *why = "the sender is not known (not a local connection, or it closed before it was checked)";
    return false;
  }
  // geteuid is the effective user, so any program run under the same account passes.
  if (*owner != geteuid()) {
    *why = "the sender belongs to another user";
    return false;
  }
  return true;
}

}  // namespace

CListenSearchSocket::CListenSearchSocket(WindowHandle mainWindow, std::function<void(const std::string&)> showMessage)
    : CListenSearchSocket(mainWindow, std::move(showMessage), Options{}) {}

CListenSearchSocket::CListenSearchSocket(WindowHandle mainWindow, std::function<void(const std::string&)> showMessage,
                                         Options options)
    : mainWindow_(mainWindow), showMessage_(std::move(showMessage)), options_(options) {}

CListenSearchSocket::~CListenSearchSocket() { Stop(); }

int CListenSearchSocket::Start() {
  // Closes the socket when one was opened, shows the message and gives Start's failure result 0.
  auto fail = [&](int fd, const char* message) {
    if (fd >= 0) close(fd);
    if (showMessage_) showMessage_(message);
    return 0;
  };
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // SO_REUSEADDR lets a restarted client bind the port again while an earlier connection still
  // lingers in TIME_WAIT.
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A socket that could not be created is reported as a bind failure too.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    WriteLog("failed to bind listen search socket !");
    return fail(fd, kBindFailed);
  }
  // Backlog 1, matching the one-connection-at-a-time loop in Thread.
  if (listen(fd, 1) != 0) {
    WriteLog("failed for listening listen search socket");
    return fail(fd, kListenFailed);
  }
  socklen_t length = sizeof address;
  // Reads back the port the kernel picked when options_.port is 0; tests pass 0 and then ask
  // Port().
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  boundPort_ = ntohs(address.sin_port);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listenFd_ = fd;
    // Cleared so that a Start after a Stop runs the loop again.
    stopping_ = false;
  }
  // listenFd_ is reset before fail closes fd, so a later Stop does not close the same descriptor a
  // second time.
  if (JThread::Start("search listen") != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    listenFd_ = -1;
    return fail(fd, kListenFailed);
  }
  return 1;
}

void CListenSearchSocket::Stop() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    fd = listenFd_;
    // shutdown, not close, under the lock: it wakes a blocked accept4 or recv while the descriptor
    // number stays owned, so no other open can reuse it under the thread.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    if (connectionFd_ >= 0) shutdown(connectionFd_, SHUT_RDWR);
  }
  // Joined outside the lock, since the thread needs mutex_ to see stopping_ and to finish a
  // connection.
  Join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (listenFd_ >= 0) close(listenFd_);
  // Set to -1 so the destructor's Stop after an explicit one closes nothing twice.
  listenFd_ = -1;
}

std::vector<SearchDeviceRecord> CListenSearchSocket::TakeRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(queue_, {});
}

size_t CListenSearchSocket::HandledCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handled_;
}

bool CListenSearchSocket::WaitForHandled(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return handledCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return handled_ >= count; });
}

void* CListenSearchSocket::Thread() {
  int listenFd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied once; Stop closes it only after Join, so it stays valid for the whole loop.
    listenFd = listenFd_;
  }
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked after every accept4: a connection accepted while stopping is closed without being
      // handled or counted.
      if (stopping_) {
        if (fd >= 0) close(fd);
        break;
      }
      if (fd >= 0) connectionFd_ = fd;
    }
    if (fd < 0) {
      // Interrupted or aborted accepts are retried; an error not listed below ends the thread for
      // good.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      WriteLog("Invalid search socket!");
      // Out of descriptors or memory: the next connection may do better.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) continue;
      break;
    }
    HandleConnection(fd);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connectionFd_ = -1;
      // Closed under the lock together with clearing connectionFd_, so Stop never shuts down a
      // descriptor number already closed and reused.
      close(fd);
      ++handled_;
    }
    handledCv_.notify_all();
  }
  return nullptr;
}

void CListenSearchSocket::HandleConnection(int fd) {
  std::string why;
  if (!FromThisUser(fd, &why)) {
    WriteLog("Search hand-over refused: %s", why.c_str());
    return;
  }
  // Receive buffer sized to one full hand-over.
  const int size = static_cast<int>(kMaxHandoverBytes);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  std::vector<uint8_t> data;
  if (!ReadHandover(fd, &data)) {
    WriteLog("Recv Device Failed!");
    return;
  }
  std::vector<SearchDeviceRecord> records = DecodeSearchDeviceRecords(data.data(), data.size());
  // Fewer than 112 bytes decode to nothing, and then no message is posted.
  if (records.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (SearchDeviceRecord& r : records) queue_.push_back(std::move(r));
  }
  // One post per hand-over; the user-interface thread drains the whole queue with TakeRecords.
  PostWindowMessage(mainWindow_, WM_SEARCH_HANDOVER, 0, 0);
}

bool CListenSearchSocket::ReadHandover(int fd, std::vector<uint8_t>* data) {
  using Clock = std::chrono::steady_clock;
  // One deadline for the whole hand-over, not per recv: with 3000 ms, a sender trickling bytes is
  // cut off 3 s after the accept.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options_.readBoundMs);
  // Filled in place and trimmed to `got` at the end; bytes beyond 33,600 are never read.
  data->resize(kMaxHandoverBytes);
  size_t got = 0;
  bool closed = false;
  while (got < kMaxHandoverBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // poll waits only for the time left before the deadline.
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout (0) or a poll error ends the read with what has arrived.
    if (ready <= 0) break;
    const ssize_t n = recv(fd, data->data() + got, kMaxHandoverBytes - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      closed = true;
      break;
    } else if (errno != EINTR && errno != EAGAIN) {
      return false;
    }
  }
  data->resize(got);
  // A sender that neither sent nor closed within the bound: a failed read.
  return got > 0 || closed;
}

}  // namespace vimra
