/*
 * Serves one HTTP GET per connection for the simulated device. WebHandler routes connections whose
 * first line looks like HTTP from the listener simulator to Serve. Serve reads the head and logs
 * it, then applies the fault switch and parses the request line and query. It then checks Basic
 * credentials against the device's current options and hands the request to the page registered
 * for its exact path. StartWithWeb starts both servers on ports exactly 2000 apart.
 */
#include "WebEndpoint.h"

#include <QByteArray>

#include "Connection.h"
#include "DateTimePage.h"
#include "DevicePage.h"

namespace vimra::devsim {

namespace {

// Longest head read; if ReadUntil fails, Serve returns without any reply.
constexpr size_t kMaxHead = 8192;

std::string StatusHead(const std::string& status, size_t bodyLength) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(bodyLength) +
         "\r\nConnection: close\r\n\r\n";
}

// The value of a header line (name matched regardless of case); empty when
// missing.
std::string HeaderValue(const std::string& head, const std::string& name) {
  // Skips the request line; each pass takes the text between one CRLF and the next, and the head's
  // closing blank line ends the last header.
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const size_t start = pos + 2;
    const size_t end = head.find("\r\n", start);
    if (end == std::string::npos) break;
    const std::string line = head.substr(start, end - start);
    const size_t colon = line.find(':');
    // The colon must sit right after the name, so "Authorization : x" does not match; leading
    // spaces of the value are dropped and trailing ones kept.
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

// Needs at least two spaces and the method GET; the target is everything between the first and
// last space. For example, "cmd=get&x&&cmd=set" gives cmd "set" and x "": empty pairs are skipped
// and a later duplicate wins.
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
    // The <= lets a final empty piece be seen; start then passes size and the loop ends.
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

namespace {

// Takes the connections whose first line is an HTTP request.
class WebHandler : public ProtocolHandler {
 public:
  explicit WebHandler(WebEndpoint& web) : web_(web) {}
  bool Accepts(const std::string& firstLine) const override { return firstLine.find(" HTTP/1.") != std::string::npos; }
  void Serve(Connection& conn, DevSim&) override { web_.Serve(conn); }

 private:
  WebEndpoint& web_;
};

}  // namespace

WebEndpoint::WebEndpoint(DevSim& device) : device_(device) {
  dateTime_ = AddPage(std::make_unique<DateTimePage>());
  devicePage_ = AddPage(std::make_unique<DevicePage>());
  listener_.AddHandler(std::make_unique<WebHandler>(*this));
}

WebEndpoint::~WebEndpoint() { Stop(); }

void WebEndpoint::SetFault(WebFault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
}

bool WebEndpoint::Authorized(const std::string& head) const {
  const DevSimOptions options = device_.Options();
  if (!options.requireAuth) return true;
  const std::string value = HeaderValue(head, "Authorization");
  // The scheme check is case-sensitive. With wrongPassword set, even the right credentials are
  // refused.
  if (value.compare(0, 6, "Basic ") != 0) return false;
  const QByteArray given = QByteArray::fromBase64(QByteArray::fromStdString(value.substr(6)));
  return !options.wrongPassword && given.toStdString() == options.user + ":" + options.password;
}

void WebEndpoint::Serve(Connection& conn) {
  std::string head;
  if (!conn.ReadUntil("\r\n\r\n", &head, kMaxHead)) return;
  listener_.LogRequest(head);
  // Copied under the lock so SetFault on another thread cannot change it mid-request.
  WebFault fault;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fault = fault_;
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
  // Parsing comes first, so a malformed request gets 400 even without credentials.
  if (!Authorized(head)) {
    conn.Write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"" + device_.Options().realm +
               "\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // Matched on the path without the query.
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

// The system picks the web port and the RTSP port is 2000 above it (web 40000 gives RTSP 42000).
// If that exceeds 65535 or sim cannot start there, the web server is stopped and another pair is
// tried, up to 50 times.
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
