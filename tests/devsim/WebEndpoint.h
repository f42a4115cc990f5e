// The simulated device's web server: HTTP on the RTSP port minus 2000 (as the
// programs derive it), Basic authorisation with the simulator's account, one
// request per connection, and one page per path under "/goform/" (a WebPage
// each; "/goform/date_time" and "/goform/device" are always there, more are
// added with AddPage).
//
// Threads: the listener's accept and connection threads, the owner's thread.
// mutex_ guards the fault switch; each page guards its own state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DevSim.h"

namespace vimra::devsim {

class DateTimePage;
class DevicePage;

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
  // The account comes from the device's options (user, password,
  // requireAuth), read per request.
  explicit WebEndpoint(DevSim& device);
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
  bool Start(uint16_t port) { return listener_.Start(port); }
  void Stop() { listener_.Stop(); }
  uint16_t Port() const { return listener_.Port(); }

  void SetFault(WebFault fault);
  // The clock page, added by the constructor.
  DateTimePage& DateTime() const { return *dateTime_; }
  // The settings page (alarm output), added by the constructor.
  DevicePage& Device() const { return *devicePage_; }

  // The heads of the requests read, in order.
  std::vector<std::string> Requests() const { return listener_.Requests(); }
  // Waits until `count` requests have been read.
  bool WaitForRequests(int count, int timeoutMs) const { return listener_.WaitForRequest("", count, timeoutMs); }

  // Runs on a connection's thread: reads one request and answers it.
  void Serve(Connection& conn);

 private:
  bool Authorized(const std::string& head) const;

  DevSim& device_;
  std::map<std::string, std::unique_ptr<WebPage>> pages_;  // fixed once started
  DateTimePage* dateTime_ = nullptr;
  DevicePage* devicePage_ = nullptr;
  mutable std::mutex mutex_;
  WebFault fault_ = WebFault::kNone;  // guarded by mutex_
  // The web port's listener: a simulator of its own whose first handler
  // takes the HTTP requests, so the web server shares the simulator's
  // accept loop, connection threads and request log.
  DevSim listener_;
};

// Starts the simulator and its web server on a pair of free ports, the web
// port being the RTSP port minus 2000; tries again with other ports while
// either is taken. Neither may be running. False when no pair was found.
bool StartWithWeb(DevSim& sim, WebEndpoint& web);

}  // namespace vimra::devsim
