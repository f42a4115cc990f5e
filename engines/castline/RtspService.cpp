// The RTSP side of the relay: one client connection on its own thread.
// Replies and packets leave through the connection's Subscriber, so a
// reply never cuts into a packet.
#include <sys/socket.h>

#include <cstdlib>
#include <random>
#include <string>

#include "Engine.h"
#include "NetUtil.h"
#include "RelayText.h"
#include "SocketReader.h"
#include "Trace.h"

namespace vimra::castline {

namespace {

constexpr char kRtspModule[] = "castline";
constexpr char kRealm[] = "Relay";
constexpr size_t kLongestRequest = 8192;
// How long DESCRIBE and PLAY wait for a connection to the device that is
// under way.
constexpr int kDescribeWaitMs = 15000;
// The socket's own buffer (the system doubles it), fixed so that what a
// slow client has not taken is bounded by its queue, not by a buffer that
// would grow to megabytes and seconds.
constexpr int kSendBuffer = 64 * 1024;

std::string RandomHex(size_t bytes) {
  std::random_device random;
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    const unsigned v = random() & 0xFF;
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

class RtspService {
 public:
  RtspService(Engine& engine, Connection& connection, SocketReader& reader)
      : engine_(engine),
        connection_(connection),
        reader_(reader),
        subscriber_(std::make_shared<Subscriber>(engine.NewSubscriberId(), connection.Fd(), engine.Pump(),
                                                 engine.QueueLimit())),
        nonce_(RandomHex(16)) {
    engine_.Pump().Add(subscriber_);
    setsockopt(connection.Fd(), SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
  }

  ~RtspService() {
    LeaveSource();
    subscriber_->Close();
    engine_.Pump().Remove(subscriber_.get());
    if (played_ != 0) engine_.PostStopClient(played_, connection_);
  }

  void Run() {
    // A client that is not playing must send its next request within this.
    vidlink::SetReceiveTimeout(connection_.Fd(), connection_.Limits().idleMs);
    for (;;) {
      const int first = reader_.PeekByte();
      if (first < 0) return;
      // Once begun, a request comes whole in time (the first one within
      // the deadline that began at the connect).
      if (!reader_.HasDeadline()) reader_.SetDeadline(serving::DeadlineIn(connection_.Limits().requestMs));
      std::string bytes;
      if (first == '$') {
        // The client's own RTCP reports: not for the device.
        if (!reader_.ReadExact(4, &bytes)) return;
        const size_t length = (static_cast<uint8_t>(bytes[2]) << 8) | static_cast<uint8_t>(bytes[3]);
        if (!reader_.ReadExact(length, &bytes)) return;
        reader_.ClearDeadline();
        continue;
      }
      if (!reader_.ReadUntil("\r\n\r\n", &bytes, kLongestRequest)) return;
      RtspRequest r;
      if (!ParseRtspRequest(bytes, &r)) return;
      const long body = std::strtol(r.Header("content-length").c_str(), nullptr, 10);
      if (body < 0 || body > static_cast<long>(kLongestRequest)) return;
      if (body > 0 && !reader_.ReadExact(static_cast<size_t>(body), &bytes)) return;
      reader_.ClearDeadline();
      if (!Handle(r)) return;
    }
  }

 private:
  bool Handle(const RtspRequest& r) {
    // Every request carries its CSeq (RFC 2326, 12.17); without it there is
    // nothing a reply could be matched to.
    if (r.Header("cseq").empty()) return Reply(r, "400 Bad Request");
    if (r.method == "OPTIONS")
      return Reply(r, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, GET_PARAMETER, SET_PARAMETER\r\n");
    if (r.method == "DESCRIBE") return Describe(r);
    if (r.method == "SETUP") return Setup(r);
    if (r.method == "PLAY") return Play(r);
    if (r.method == "TEARDOWN") return Teardown(r);
    if (r.method == "GET_PARAMETER" || r.method == "SET_PARAMETER") return Reply(r, "200 OK", SessionLine());
    return Reply(r, "501 Not Implemented");
  }

  bool Describe(const RtspRequest& r) {
    RelayUrl url;
    if (!ParseRelayUrl(r.uri, &url) || url.track != 0) return Reply(r, "404 Not Found");
    if (source_ && source_->Id() != url.source) return Reply(r, "400 Bad Request");
    if (!source_) {
      TransmitQueryInfo device;
      if (!engine_.Lookup(url.source, &device)) return Reply(r, "404 Not Found");
      if (!engine_.IsGranted(connection_.Peer(), url.source) &&
          !DigestMatches(r, device.user, device.password, kRealm, nonce_)) {
        return Reply(r, "401 Unauthorized",
                     std::string("WWW-Authenticate: Digest realm=\"") + kRealm + "\", nonce=\"" + nonce_ + "\"\r\n");
      }
      switch (engine_.JoinSource(url.source, subscriber_, &source_)) {
        case Engine::Join::kJoined: break;
        case Engine::Join::kFull: return Reply(r, "453 Not Enough Bandwidth");
        case Engine::Join::kStopping: return Reply(r, "503 Service Unavailable");
      }
      // Others may watch an upstream that began before the device moved:
      // this client asks for the device where it is now.
      source_->Follow(device);
      played_ = url.source;
    }
    if (!source_->WaitDescription(&description_, kDescribeWaitMs, subscriber_.get())) {
      VTRACE_WARN(kRtspModule, "source %d: no stream for a client", source_->Id());
      LeaveSource();
      return Reply(r, "503 Service Unavailable");
    }
    const std::string base = r.uri.back() == '/' ? r.uri : r.uri + "/";
    return Reply(r, "200 OK", "Content-Base: " + base + "\r\nContent-Type: application/sdp\r\n", description_.sdp);
  }

  bool Setup(const RtspRequest& r) {
    if (!source_) return Reply(r, "455 Method Not Valid in This State");
    RelayUrl url;
    if (!ParseRelayUrl(r.uri, &url) || url.source != source_->Id()) return Reply(r, "404 Not Found");
    const int track = url.track == 0 ? 1 : url.track;
    if (track > description_.tracks) return Reply(r, "404 Not Found");
    if (!session_.empty() && !SessionMatches(r)) return Reply(r, "454 Session Not Found");
    const std::string transport = r.Header("transport");
    if (!IsInterleavedTransport(transport)) return Reply(r, "461 Unsupported Transport");
    int rtp = 0, rtcp = 0;
    if (!InterleavedChannels(transport, &rtp, &rtcp)) {
      rtp = 2 * (track - 1);
      rtcp = rtp + 1;
    }
    subscriber_->MapTrack(track, rtp, rtcp);
    if (session_.empty()) session_ = engine_.OpenSession(connection_.Peer(), source_->Id());
    return Reply(r, "200 OK",
                 "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(rtp) + "-" + std::to_string(rtcp) +
                     "\r\nSession: " + session_ + ";timeout=60\r\n");
  }

  bool Play(const RtspRequest& r) {
    if (!source_ || session_.empty()) return Reply(r, "455 Method Not Valid in This State");
    if (!SessionMatches(r)) return Reply(r, "454 Session Not Found");
    SourceDescription now;
    if (!source_->WaitDescription(&now, kDescribeWaitMs)) {
      VTRACE_WARN(kRtspModule, "source %d: no stream to play for a client", source_->Id());
      return Reply(r, "503 Service Unavailable", SessionLine());
    }
    if (!Reply(r, "200 OK", SessionLine() + "Range: npt=0.000-\r\n")) return false;
    subscriber_->Play();
    // A player may send nothing more while it watches.
    vidlink::SetReceiveTimeout(connection_.Fd(), 0);
    return true;
  }

  bool Teardown(const RtspRequest& r) {
    const std::string line = SessionLine();
    LeaveSource();
    vidlink::SetReceiveTimeout(connection_.Fd(), connection_.Limits().idleMs);
    return Reply(r, "200 OK", line);
  }

  void LeaveSource() {
    if (source_) {
      subscriber_->StopMedia();
      engine_.LeaveSource(source_, subscriber_.get());
      source_.reset();
    }
    if (!session_.empty()) {
      engine_.CloseSession(session_);
      session_.clear();
    }
  }

  bool SessionMatches(const RtspRequest& r) const {
    std::string id = r.Header("session");
    id = id.substr(0, id.find(';'));
    while (!id.empty() && id.back() == ' ') id.pop_back();
    return id == session_;
  }

  std::string SessionLine() const { return session_.empty() ? std::string() : "Session: " + session_ + "\r\n"; }

  bool Reply(const RtspRequest& r, const std::string& status, const std::string& headers = std::string(),
             const std::string& body = std::string()) {
    std::string text = "RTSP/1.0 " + status + "\r\n";
    const std::string cseq = r.Header("cseq");
    if (!cseq.empty()) text += "CSeq: " + cseq + "\r\n";
    // The device's own line: clients read the stream's values from it.
    text += description_.serverLine;
    text += headers;
    if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    return subscriber_->SendText(text);
  }

  Engine& engine_;
  Connection& connection_;
  SocketReader& reader_;
  const std::shared_ptr<Subscriber> subscriber_;
  const std::string nonce_;
  std::shared_ptr<StreamSource> source_;
  SourceDescription description_;
  std::string session_;
  int32_t played_ = 0;  // the source this connection joined
};

}  // namespace

void ServeRtsp(Engine& engine, Connection& connection, SocketReader& reader) {
  RtspService service(engine, connection, reader);
  service.Run();
}

}  // namespace vimra::castline
