#include "WebEndpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>

#include "Connection.h"
#include "DateTimePage.h"
#include "DevSim.h"

namespace vimra::devsim {

namespace {

constexpr size_t kMaxHead = 8192;

std::string StatusHead(const std::string& status, size_t bodyLength) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(bodyLength) +
         "\r\nConnection: close\r\n\r\n";
}

// The value of a header line (name matched regardless of case); empty when
// missing.
std::string HeaderValue(const std::string& head, const std::string& name) {
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const size_t start = pos + 2;
    const size_t end = head.find("\r\n", start);
    if (end == std::string::npos) break;
    const std::string line = head.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon == name.size() &&
        QByteArray::fromStdString(line.substr(0, colon)).toLower() == QByteArray::fromStdString(name).toLower()) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    pos = end;
  }
  return std::string();
}

bool ParseRequestLine(const std::string& head, WebRequest* request) {
  const std::string line = head.substr(0, head.find("\r\n"));
  const size_t first = line.find(' ');
  const size_t last = line.rfind(' ');
  if (first == std::string::npos || last == first || line.substr(0, first) != "GET") return false;
  request->head = head;
  request->target = line.substr(first + 1, last - first - 1);
  const size_t q = request->target.find('?');
  request->path = request->target.substr(0, q);
  if (q != std::string::npos) {
    const std::string query = request->target.substr(q + 1);
    size_t start = 0;
    while (start <= query.size()) {
      size_t amp = query.find('&', start);
      if (amp == std::string::npos) amp = query.size();
      const std::string pair = query.substr(start, amp - start);
      const size_t eq = pair.find('=');
      if (!pair.empty()) request->params[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
      start = amp + 1;
    }
  }
  return true;
}

}  // namespace

std::string WebRequest::Param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

WebEndpoint::WebEndpoint(DevSim& sim) : sim_(sim) { dateTime_ = AddPage(std::make_unique<DateTimePage>()); }

WebEndpoint::~WebEndpoint() { Stop(); }

bool WebEndpoint::Start(uint16_t port) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  stopping_ = false;
  acceptThread_ = std::thread(&WebEndpoint::AcceptLoop, this);
  return true;
}

void WebEndpoint::Stop() {
  if (listenFd_ < 0) return;
  stopping_ = true;
  // shutdown() wakes the blocked accept(); the socket is closed after the join.
  shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  close(listenFd_);
  listenFd_ = -1;
  std::vector<Client> clients;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clients.swap(clients_);
  }
  for (Client& c : clients) c.conn->Shutdown();
  for (Client& c : clients) c.thread.join();
}

void WebEndpoint::SetFault(WebFault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
}

int WebEndpoint::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

std::vector<std::string> WebEndpoint::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool WebEndpoint::WaitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

void WebEndpoint::ReapLocked() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void WebEndpoint::AcceptLoop() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    auto conn = std::make_shared<Connection>(fd, peer);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(mutex_);
    ReapLocked();
    ++connections_;
    if (stopping_) {
      conn->Shutdown();
      continue;
    }
    std::thread t([this, conn, done] {
      Serve(*conn);
      conn->Shutdown();
      *done = true;
    });
    clients_.push_back(Client{conn, std::move(t), done});
  }
}

bool WebEndpoint::Authorized(const std::string& head) const {
  const DevSimOptions options = sim_.Options();
  if (!options.requireAuth) return true;
  const std::string value = HeaderValue(head, "Authorization");
  if (value.compare(0, 6, "Basic ") != 0) return false;
  const QByteArray given = QByteArray::fromBase64(QByteArray::fromStdString(value.substr(6)));
  return !options.wrongPassword && given.toStdString() == options.user + ":" + options.password;
}

void WebEndpoint::Serve(Connection& conn) {
  std::string head;
  if (!conn.ReadUntil("\r\n\r\n", &head, kMaxHead)) return;
  WebFault fault;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(head);
    fault = fault_;
    logChanged_.notify_all();
  }
  if (fault == WebFault::kCloseWithoutReply) return;
  if (fault == WebFault::kSilent) {
    conn.DrainUntilClosed();
    return;
  }
  WebRequest request;
  if (!ParseRequestLine(head, &request)) {
    conn.Write(StatusHead("400 Bad Request", 0));
    return;
  }
  if (!Authorized(head)) {
    conn.Write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"" + sim_.Options().realm +
               "\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  auto page = pages_.find(request.path);
  if (page == pages_.end()) {
    conn.Write(StatusHead("404 Not Found", 0));
    return;
  }
  const WebReply reply = page->second->Handle(request);
  size_t length = 0;
  for (const std::string& piece : reply.bodyPieces) length += piece.size();
  // The status and each body piece in writes of their own, as devices send
  // them; the client reads them in separate receives.
  if (!conn.Write(StatusHead(reply.status, length))) return;
  for (const std::string& piece : reply.bodyPieces) {
    if (!conn.Write(piece)) return;
  }
}

bool StartWithWeb(DevSim& sim, WebEndpoint& web) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (!web.Start(0)) return false;
    const int rtspPort = web.Port() + 2000;
    if (rtspPort <= 65535 && sim.Start(static_cast<uint16_t>(rtspPort))) return true;
    web.Stop();
  }
  return false;
}

}  // namespace vimra::devsim
