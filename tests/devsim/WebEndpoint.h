// The simulated device's web server: HTTP on the RTSP port minus 2000 (as the
// programs derive it), Basic authorisation with the simulator's account, one
// request per connection, and one page per path under "/goform/" (a WebPage
// each; "/goform/date_time" is always there, more are added with AddPage).
//
// Threads: the accept thread, one thread per connection, the owner's thread.
// mutex_ guards the fault switch, the request log and the connection list;
// each page guards its own state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vimra::devsim {

class Connection;
class DateTimePage;
class DevSim;

// One request as the page sees it.
struct WebRequest {
  std::string head;                           // the whole head as received
  std::string target;                         // "/goform/date_time?cmd=get"
  std::string path;                           // "/goform/date_time"
  std::map<std::string, std::string> params;  // the query, not decoded
  // The parameter's value; empty when missing.
  std::string Param(const std::string& name) const;
};

// What a page answers: the status text and the body, written after the
// status head; each piece is a write of its own.
struct WebReply {
  std::string status = "200 OK";
  std::vector<std::string> bodyPieces;
};

class WebPage {
 public:
  virtual ~WebPage() = default;
  virtual std::string Path() const = 0;
  // Runs on the connection's thread.
  virtual WebReply Handle(const WebRequest& request) = 0;
};

// How the server misanswers every request.
enum class WebFault {
  kNone,
  kCloseWithoutReply,  // the request read, the connection closed
  kSilent,             // the request read, never answered
};

class WebEndpoint {
 public:
  // The account comes from the simulator's options (user, password,
  // requireAuth), read per request.
  explicit WebEndpoint(DevSim& sim);
  ~WebEndpoint();
  WebEndpoint(const WebEndpoint&) = delete;
  WebEndpoint& operator=(const WebEndpoint&) = delete;

  // Pages are added before Start; returns the page for the test to keep.
  template <typename Page>
  Page* AddPage(std::unique_ptr<Page> page) {
    Page* raw = page.get();
    pages_[raw->Path()] = std::move(page);
    return raw;
  }

  // Listens on 127.0.0.1:port (0: a port the system picks).
  bool Start(uint16_t port);
  void Stop();
  uint16_t Port() const { return port_; }

  void SetFault(WebFault fault);
  // The clock page, added by the constructor.
  DateTimePage& DateTime() const { return *dateTime_; }

  // Accepted connections, and the heads of the requests read, in order.
  int Connections() const;
  std::vector<std::string> Requests() const;
  // Waits until `count` requests have been read.
  bool WaitForRequests(size_t count, int timeoutMs) const;

 private:
  struct Client {
    std::shared_ptr<Connection> conn;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void AcceptLoop();
  void Serve(Connection& conn);
  bool Authorized(const std::string& head) const;
  void ReapLocked();

  DevSim& sim_;
  std::map<std::string, std::unique_ptr<WebPage>> pages_;  // fixed once started
  DateTimePage* dateTime_ = nullptr;

  mutable std::mutex mutex_;
  mutable std::condition_variable logChanged_;
  WebFault fault_ = WebFault::kNone;
  std::vector<std::string> requests_;
  int connections_ = 0;
  std::vector<Client> clients_;

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};
};

// Starts the simulator and its web server on a pair of free ports, the web
// port being the RTSP port minus 2000; tries again with other ports while
// either is taken. Neither may be running. False when no pair was found.
bool StartWithWeb(DevSim& sim, WebEndpoint& web);

}  // namespace vimra::devsim
