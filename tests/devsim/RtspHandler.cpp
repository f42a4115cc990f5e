// Runs on one connection's thread; the streamer it starts has its own
// threads and is stopped here before the connection ends.
#include "RtspHandler.h"

#include <QCryptographicHash>
#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "Connection.h"

namespace vimra::devsim {

namespace {

constexpr size_t kMaxRequest = 16384;

struct Request {
  std::string method;
  std::string uri;
  std::map<std::string, std::string> headers;  // lower-case names; a repeated header keeps the last
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool ParseRequest(const std::string& text, Request* r) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream first(line);
  std::string version;
  if (!(first >> r->method >> r->uri >> version)) return false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    r->headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
  }
  return true;
}

// name="value" from a Digest header; empty when absent.
std::string DigestParam(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while ((pos = header.find(name + "=\"", pos)) != std::string::npos) {
    if (pos == 0 || header[pos - 1] == ' ' || header[pos - 1] == ',') {
      size_t start = pos + name.size() + 2;
      size_t end = header.find('"', start);
      return end == std::string::npos ? std::string() : header.substr(start, end - start);
    }
    pos += name.size();
  }
  return std::string();
}

std::string Md5Hex(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

bool LoginAccepted(const Request& r, const DevSimOptions& o) {
  if (!o.requireAuth) return true;
  if (o.wrongPassword) return false;
  const std::string auth = r.Header("authorization");
  if (auth.rfind("Digest ", 0) != 0) return false;
  if (DigestParam(auth, "username") != o.user || DigestParam(auth, "realm") != o.realm ||
      DigestParam(auth, "nonce") != o.nonce)
    return false;
  // The uri of the header is what the client hashed; clients name the
  // stream or the track there.
  const std::string uri = DigestParam(auth, "uri");
  return DigestParam(auth, "response") == DigestOf(o.user, o.realm, o.password, o.nonce, r.method, uri);
}

std::string BannerLine(const DevSimOptions& o, const PictureSize& size) {
  if (o.banner == Banner::kNone) return std::string();
  char line[160];
  std::snprintf(line, sizeof line, "Server: LumiVarenta Rtsp Server %s%d*%d*%d*%d\r\n",
                o.banner == Banner::kVersioned ? "V200R001 " : "", size.width, size.height, o.frameRate, o.kbps);
  return line;
}

// "a-b" of a Transport parameter such as "client_port=" or "interleaved=".
bool PortPair(const std::string& transport, const std::string& key, int* a, int* b) {
  size_t pos = transport.find(key);
  if (pos == std::string::npos) return false;
  return std::sscanf(transport.c_str() + pos + key.size(), "%5d-%5d", a, b) == 2;
}

int TrackOf(const std::string& uri) {
  size_t pos = uri.rfind("trackID=");
  if (pos == std::string::npos) return 0;
  return std::atoi(uri.c_str() + pos + 8);
}

// The state of one RTSP connection.
class Session {
 public:
  Session(Connection& conn, DevSim& sim) : conn_(conn), sim_(sim) {
    const int index = sim.NextRtspConnection();
    const DevSimOptions o = sim.Options();
    size_ = o.sizes.empty() ? PictureSize{} : o.sizes[static_cast<size_t>(index) % o.sizes.size()];
    id_ = std::to_string(12345678 + index);
  }
  ~Session() {
    if (streamer_) streamer_->Stop();
    sim_.SetSessionPlaying(id_, false);
    CloseTracks();
  }

  void Run() {
    for (;;) {
      // Interleaved RTCP from the client comes between requests.
      int first = conn_.PeekByte();
      if (first < 0) return;
      if (first == '$') {
        std::string header, body;
        if (!conn_.ReadExact(4, &header)) return;
        const size_t len = (static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]);
        if (!conn_.ReadExact(len, &body)) return;
        continue;
      }
      std::string text;
      if (!conn_.ReadUntil("\r\n\r\n", &text, kMaxRequest)) return;
      Request r;
      if (!ParseRequest(text, &r)) return;
      if (const int len = std::atoi(r.Header("content-length").c_str()); len > 0) {
        if (static_cast<size_t>(len) > kMaxRequest) return;
        std::string body;
        if (!conn_.ReadExact(static_cast<size_t>(len), &body)) return;
      }
      sim_.LogRequest(text);
      const DevSimOptions o = sim_.Options();
      if (o.silent) continue;
      if (!Handle(r, o)) return;
    }
  }

 private:
  bool Reply(const Request& r, const DevSimOptions& o, const char* status, const std::string& headers = std::string(),
             const std::string& body = std::string()) {
    std::string text = std::string("RTSP/1.0 ") + status + "\r\nCSeq: " + r.Header("cseq") + "\r\n";
    text += BannerLine(o, size_);
    text += headers;
    if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    return conn_.Write(text);
  }

  bool Unauthorized(const Request& r, const DevSimOptions& o) {
    return Reply(r, o, "401 Unauthorized",
                 "WWW-Authenticate: Digest realm=\"" + o.realm + "\", nonce=\"" + o.nonce + "\"\r\n");
  }

  bool Handle(const Request& r, const DevSimOptions& o) {
    const std::string session = "Session: " + id_ + ";timeout=60\r\n";
    if (r.method == "OPTIONS") {
      return Reply(r, o, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, GET_PARAMETER\r\n");
    }
    if (r.method == "DESCRIBE") {
      if (!LoginAccepted(r, o)) return Unauthorized(r, o);
      std::string base = r.uri;
      if (base.empty() || base.back() != '/') base += '/';
      return Reply(r, o, "200 OK", "Content-Base: " + base + "\r\nContent-Type: application/sdp\r\n", MakeSdp(o, id_));
    }
    if (r.method == "SETUP") {
      if (!LoginAccepted(r, o)) return Unauthorized(r, o);
      RtspTrack track;
      track.trackId = TrackOf(r.uri);
      const std::string transport = r.Header("transport");
      std::string reply;
      if (transport.find("TCP") != std::string::npos || transport.find("interleaved=") != std::string::npos) {
        interleaved_ = true;
        if (!PortPair(transport, "interleaved=", &track.rtpChannel, &track.rtcpChannel)) {
          track.rtpChannel = static_cast<int>(tracks_.size()) * 2;
          track.rtcpChannel = track.rtpChannel + 1;
        }
        reply = "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(track.rtpChannel) + "-" +
                std::to_string(track.rtcpChannel) + "\r\n";
      } else if (PortPair(transport, "client_port=", &track.clientRtpPort, &track.clientRtcpPort)) {
        const int serverPort = BindServerPort(&track.serverFd);
        if (serverPort == 0) return Reply(r, o, "500 Internal Server Error");
        reply = "Transport: RTP/AVP;unicast;client_port=" + std::to_string(track.clientRtpPort) + "-" +
                std::to_string(track.clientRtcpPort) + ";server_port=" + std::to_string(serverPort) + "-" +
                std::to_string(serverPort + 1) + "\r\n";
      } else {
        return Reply(r, o, "461 Unsupported Transport");
      }
      tracks_.push_back(track);
      return Reply(r, o, "200 OK", reply + session);
    }
    if (r.method == "PLAY") {
      if (!LoginAccepted(r, o)) return Unauthorized(r, o);
      // Marked before the answer: the client may register its event channel
      // on another connection as soon as it reads the answer.
      sim_.SetSessionPlaying(id_, true);
      if (!Reply(r, o, "200 OK", session + "Range: npt=0.000-\r\n")) {
        sim_.SetSessionPlaying(id_, false);
        return false;
      }
      if (o.dropAfterPlayMs >= 0) {
        conn_.SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(o.dropAfterPlayMs));
      }
      if (sim_.Streamers() && !streamer_) {
        RtspPlay play;
        play.sessionId = id_;
        play.interleaved = interleaved_;
        play.client = conn_.Peer();
        play.tracks = tracks_;
        play.size = size_;
        play.options = o;
        streamer_ = sim_.Streamers()(play, conn_);
      }
      return true;
    }
    if (r.method == "TEARDOWN") {
      sim_.SetSessionPlaying(id_, false);
      if (streamer_) {
        streamer_->Stop();
        streamer_.reset();
      }
      CloseTracks();
      return Reply(r, o, "200 OK", session);
    }
    if (r.method == "GET_PARAMETER" || r.method == "SET_PARAMETER") return Reply(r, o, "200 OK", session);
    return Reply(r, o, "501 Not Implemented");
  }

  // A UDP socket on 127.0.0.1 that sends the track's RTP and takes the
  // client's retransmission requests; its port, or 0.
  static int BindServerPort(int* fd) {
    *fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (*fd < 0 || bind(*fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(*fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
      return 0;
    }
    return ntohs(addr.sin_port);
  }

  // Only once the streamer that used them has stopped.
  void CloseTracks() {
    for (RtspTrack& t : tracks_)
      if (t.serverFd >= 0) close(t.serverFd);
    tracks_.clear();
  }

  Connection& conn_;
  DevSim& sim_;
  PictureSize size_;
  std::string id_;  // decimal digits
  bool interleaved_ = false;
  std::vector<RtspTrack> tracks_;
  std::unique_ptr<Streamer> streamer_;
};

}  // namespace

bool RtspHandler::Accepts(const std::string& firstLine) const {
  const std::string line = Trim(firstLine);
  const std::string version = " RTSP/1.0";
  return line.size() > version.size() && line.compare(line.size() - version.size(), version.size(), version) == 0;
}

void RtspHandler::Serve(Connection& conn, DevSim& sim) {
  Session session(conn, sim);
  session.Run();
}

std::string DigestOf(const std::string& user, const std::string& realm, const std::string& password,
                     const std::string& nonce, const std::string& method, const std::string& uri) {
  return Md5Hex(Md5Hex(user + ":" + realm + ":" + password) + ":" + nonce + ":" + Md5Hex(method + ":" + uri));
}

std::string MakeSdp(const DevSimOptions& o, const std::string& sessionId) {
  std::string sdp = "v=0\r\no=- " + sessionId +
                    " 1 IN IP4 127.0.0.1\r\ns=LumiVarenta\r\n"
                    "c=IN IP4 0.0.0.0\r\nt=0 0\r\n";
  if (o.video == "JPEG") {
    sdp += "m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\n";
  } else {
    sdp += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n";
  }
  sdp += "a=control:trackID=1\r\n";
  if (o.audio == "PCMU")
    sdp += "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  else if (o.audio == "PCMA")
    sdp += "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n";
  else if (o.audio.rfind("G726-", 0) == 0)
    sdp += "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 " + o.audio + "/8000\r\n";
  else
    return sdp;
  sdp += "a=control:trackID=2\r\n";
  return sdp;
}

}  // namespace vimra::devsim
