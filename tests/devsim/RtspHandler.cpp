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

// Caps both the header block and a declared body; anything longer ends the connection.
constexpr size_t kMaxRequest = 16384;

// Header returns an empty string for an absent header, so callers treat a missing header and an
// empty one alike.
struct Request {
  std::string method;
  std::string uri;
  std::map<std::string, std::string> headers;  // lower-case names; a repeated header keeps the last
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Header names are case-folded, so lookups use lower-case keys.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The first line needs three words (method, URI, version). Header lines without a colon are
// skipped, and parsing stops at the first blank line. Trim removes the \r that getline leaves.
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
  // A match counts only at the start or after a space or comma, so searching for nonce in
  // 'cnonce="x", nonce="y"' skips the hit inside cnonce and returns y.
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

// name=value from a Digest header, quoted or not (clients write qop
// either way); empty when absent.
std::string PlainParam(const std::string& header, const std::string& name) {
  // The value runs to the next comma or, when there is none, to the end of the header. Surrounding
  // quotes are stripped, so qop=auth and qop="auth" both give auth.
  for (size_t pos = header.find(name + "="); pos != std::string::npos; pos = header.find(name + "=", pos + 1)) {
    if (pos == 0 || header[pos - 1] == ' ' || header[pos - 1] == ',') {
      const size_t start = pos + name.size() + 1;
      std::string value = Trim(header.substr(start, header.find(',', start) - start));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return std::string();
}

// A fixed opaque value sent in the qop challenge; it must come back unchanged.
constexpr char kOpaque[] = "5ccc069c403ebaf9";

// MD5 of the text as lower-case hex, the form Digest hashes are compared in.
std::string Md5Hex(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// The Server header carries the picture size, frame rate and kbps joined by '*'. For 704x576 at 25
// fps and 2048 kbps the line ends in 704*576*25*2048. kNone gives no line.
std::string BannerLine(const DevSimOptions& o, const PictureSize& size) {
  if (o.banner == Banner::kNone) return std::string();
  char line[160];
  std::snprintf(line, sizeof line, "Server: LumiVarenta Rtsp Server %s%d*%d*%d*%d\r\n",
                o.banner == Banner::kVersioned ? "V200R001 " : "", size.width, size.height, o.frameRate, o.kbps);
  return line;
}

// "a-b" of a Transport parameter such as "client_port=" or "interleaved=".
bool PortPair(const std::string& transport, const std::string& key, int* a, int* b) {
  // Reads two numbers of up to five digits each after the key, such as client_port=5000-5001
  // giving 5000 and 5001. A single number fails.
  size_t pos = transport.find(key);
  if (pos == std::string::npos) return false;
  return std::sscanf(transport.c_str() + pos + key.size(), "%5d-%5d", a, b) == 2;
}

std::string Base64(const std::string& text) { return QByteArray::fromStdString(text).toBase64().toStdString(); }

// The URL of a track as the description names it: the control resolved
// against the Content-Base `base` (which ends in "/").
std::string TrackControl(const DevSimOptions& o, const std::string& base, int track) {
  switch (o.controls) {
    case TrackControls::kTrackId: return "trackID=" + std::to_string(track);
    case TrackControls::kStream: return "stream=" + std::to_string(track - 1);
    case TrackControls::kAbsolute: return base + (track == 1 ? "video" : "audio");
  }
  return std::string();
}

// Letters and digits, as standard servers make them.
std::string LetterSessionId(int index) {
  // The id depends only on the index, so the same connection index always yields the same 16
  // characters from this 62-symbol set.
  static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  uint64_t v = 0x5DEECE66Dull * static_cast<uint64_t>(index + 1) + 0xB;
  std::string id;
  for (int i = 0; i < 16; ++i) {
    id += kChars[v % 62];
    v = v / 62 + 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
  }
  return id;
}

// The state of one RTSP connection.
class Session {
 public:
  // Each connection takes the next index, which picks the picture size round-robin and the session
  // id. With two sizes, index 3 takes sizes[1] and, with decimal ids, the id 12345681.
  Session(Connection& conn, DevSim& sim) : conn_(conn), sim_(sim) {
    const int index = sim.NextRtspConnection();
    const DevSimOptions o = sim.Options();
    size_ = o.sizes.empty() ? PictureSize{} : o.sizes[static_cast<size_t>(index) % o.sizes.size()];
    id_ = o.letterSessionIds ? LetterSessionId(index) : std::to_string(12345678 + index);
  }
  // The streamer is stopped before the track sockets it uses are closed, and the session is marked
  // as not playing.
  ~Session() {
    if (streamer_) streamer_->Stop();
    sim_.SetSessionPlaying(id_, false);
    CloseTracks();
  }

  void Run() {
    for (;;) {
      // Interleaved RTCP from the client comes between requests.
      int first = conn_.PeekByte();
      // A negative peek ends the session, as the connection is closed or failed.
      if (first < 0) return;
      if (first == '$') {
        std::string header, body;
        if (!conn_.ReadExact(4, &header)) return;
        // An interleaved frame has a 4-byte header: '$', a channel byte and a big-endian length.
        // The body is always read so the stream stays aligned.
        const size_t len = (static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]);
        if (!conn_.ReadExact(len, &body)) return;
        // Only frames on a track's RTCP channel are logged; other channels are read and dropped.
        for (const RtspTrack& t : tracks_)
          if (static_cast<unsigned char>(header[1]) == t.rtcpChannel) sim_.LogRtcp(body);
        continue;
      }
      std::string text;
      if (!conn_.ReadUntil("\r\n\r\n", &text, kMaxRequest)) return;
      Request r;
      if (!ParseRequest(text, &r)) return;
      // The body is read only to clear it from the connection; it is not used. A declared length
      // above kMaxRequest ends the connection.
      if (const int len = std::atoi(r.Header("content-length").c_str()); len > 0) {
        if (static_cast<size_t>(len) > kMaxRequest) return;
        std::string body;
        if (!conn_.ReadExact(static_cast<size_t>(len), &body)) return;
      }
      sim_.LogRequest(text);
      const DevSimOptions o = sim_.Options();
      // A silent simulator still reads and logs each request but never answers.
      if (o.silent) continue;
      if (!Handle(r, o)) return;
    }
  }

 private:
  bool Reply(const Request& r, const DevSimOptions& o, const char* status, const std::string& headers = std::string(),
             const std::string& body = std::string()) {
    // CSeq is echoed as sent, and is empty when the request has none.
    std::string text = std::string("RTSP/1.0 ") + status + "\r\nCSeq: " + r.Header("cseq") + "\r\n";
    text += BannerLine(o, size_);
    text += headers;
    if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    return conn_.Write(text);
  }

  // The checks run in order: no auth required accepts, wrongPassword always rejects, Basic needs
  // the exact header, and Digest needs username, realm and nonce to match before the response is
  // compared.
  bool LoginAccepted(const Request& r, const DevSimOptions& o) {
    if (!o.requireAuth) return true;
    if (o.wrongPassword) return false;
    const std::string auth = r.Header("authorization");
    if (o.auth == RtspAuth::kBasic) return auth == "Basic " + Base64(o.user + ":" + o.password);
    if (auth.rfind("Digest ", 0) != 0) return false;
    if (DigestParam(auth, "username") != o.user || DigestParam(auth, "realm") != o.realm ||
        DigestParam(auth, "nonce") != o.nonce)
      return false;
    // The uri of the header is what the client hashed; clients name the
    // stream or the track there.
    const std::string uri = DigestParam(auth, "uri");
    const std::string response = DigestParam(auth, "response");
    if (o.auth == RtspAuth::kDigest) return response == DigestOf(o.user, o.realm, o.password, o.nonce, r.method, uri);
    // qop "auth": the count must grow with each request, the opaque value
    // come back.
    const std::string nc = PlainParam(auth, "nc");
    const std::string cnonce = DigestParam(auth, "cnonce");
    // The nc value is read as hex, and it must be 8 characters and greater than the last accepted
    // count in this session.
    const unsigned long count = std::strtoul(nc.c_str(), nullptr, 16);
    if (PlainParam(auth, "qop") != "auth" || nc.size() != 8 || cnonce.empty() || count <= nonceCount_ ||
        DigestParam(auth, "opaque") != kOpaque)
      return false;
    // The count is recorded before the response is compared, so the next request must use a higher
    // count even if this one's hash fails.
    nonceCount_ = count;
    return response == Md5Hex(Md5Hex(o.user + ":" + o.realm + ":" + o.password) + ":" + o.nonce + ":" + nc + ":" +
                              cnonce + ":auth:" + Md5Hex(r.method + ":" + uri));
  }

  bool Unauthorized(const Request& r, const DevSimOptions& o) {
    // The Basic challenge ends its line here; the Digest challenge is extended with qop and opaque
    // for kDigestQop, and is closed below.
    std::string challenge = o.auth == RtspAuth::kBasic
                                ? "WWW-Authenticate: Basic realm=\"" + o.realm + "\"\r\n"
                                : "WWW-Authenticate: Digest realm=\"" + o.realm + "\", nonce=\"" + o.nonce + "\"";
    if (o.auth == RtspAuth::kDigestQop) challenge += ", qop=\"auth\", opaque=\"" + std::string(kOpaque) + "\"";
    if (o.auth != RtspAuth::kBasic) challenge += "\r\n";
    return Reply(r, o, "401 Unauthorized", challenge);
  }

  // The base URL of the description: the DESCRIBE URL as a folder.
  static std::string BaseOf(const std::string& uri) { return uri.empty() || uri.back() != '/' ? uri + "/" : uri; }

  // The track a SETUP URL names, 0 for none.
  int TrackOfSetup(const std::string& uri, const DevSimOptions& o) const {
    // For kTrackId, the number after the last trackID= is taken from anywhere in the URL, and atoi
    // yields 0 when no digits follow. The other styles need an exact match against the base from
    // the last DESCRIBE.
    if (o.controls == TrackControls::kTrackId) {
      const size_t pos = uri.rfind("trackID=");
      return pos == std::string::npos ? 0 : std::atoi(uri.c_str() + pos + 8);
    }
    for (int track : {1, 2}) {
      const std::string control = TrackControl(o, base_, track);
      if (uri == (o.controls == TrackControls::kAbsolute ? control : base_ + control)) return track;
    }
    return 0;
  }

  bool Handle(const Request& r, const DevSimOptions& o) {
    const std::string session = "Session: " + id_ + ";timeout=" + std::to_string(o.sessionTimeout) + "\r\n";
    const std::string named = r.Header("session");
    // Requests without a Session header pass. One that names a different id, compared up to any
    // ';', gets 454.
    if (!named.empty() && named.substr(0, named.find(';')) != id_) return Reply(r, o, "454 Session Not Found");
    // With expireSessions, each request that names the session moves the connection deadline
    // sessionTimeout seconds ahead.
    if (!named.empty() && o.expireSessions) {
      conn_.SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(o.sessionTimeout));
    }
    if (r.method == "OPTIONS") {
      return Reply(r, o, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, GET_PARAMETER\r\n");
    }
    if (r.method == "DESCRIBE") {
      if (!LoginAccepted(r, o)) return Unauthorized(r, o);
      // A configured describeStatus replaces the description with that bare status.
      if (!o.describeStatus.empty()) return Reply(r, o, o.describeStatus.c_str());
      base_ = BaseOf(r.uri);
      return Reply(r, o, "200 OK", "Content-Base: " + base_ + "\r\nContent-Type: application/sdp\r\n",
                   MakeSdp(o, id_, base_));
    }
    if (r.method == "SETUP") {
      if (!LoginAccepted(r, o)) return Unauthorized(r, o);
      RtspTrack track;
      track.trackId = TrackOfSetup(r.uri, o);
      // Under kTrackId an unrecognised track (0) is still set up; the other styles answer 404.
      if (track.trackId == 0 && o.controls != TrackControls::kTrackId) return Reply(r, o, "404 Not Found");
      const std::string transport = r.Header("transport");
      std::string reply;
      if (transport.find("TCP") != std::string::npos || transport.find("interleaved=") != std::string::npos) {
        interleaved_ = true;
        // serverChannels ignores the client's pair and counts from 4; for example, the second
        // track gets 6-7. Without a parsable pair, channels are 2n and 2n+1 for the n-th track.
        if (o.serverChannels || !PortPair(transport, "interleaved=", &track.rtpChannel, &track.rtcpChannel)) {
          track.rtpChannel = static_cast<int>(tracks_.size()) * 2 + (o.serverChannels ? 4 : 0);
          track.rtcpChannel = track.rtpChannel + 1;
        }
        reply = "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(track.rtpChannel) + "-" +
                std::to_string(track.rtcpChannel) + "\r\n";
      } else if (PortPair(transport, "client_port=", &track.clientRtpPort, &track.clientRtcpPort)) {
        // The server port pair is bound per track. The reply advertises the RTP port and the one
        // after it.
        const int serverPort = BindServerPorts(&track.serverFd, &track.serverRtcpFd);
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
      // dropAfterPlayMs takes precedence over the session expiry deadline.
      if (o.dropAfterPlayMs >= 0) {
        conn_.SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(o.dropAfterPlayMs));
      } else if (o.expireSessions) {
        conn_.SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(o.sessionTimeout));
      }
      // Only one streamer per session. A second PLAY answers but does not restart, and the
      // streamer gets copies of the tracks and options as they are now.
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
      // The streamer stops before the sockets close. The session id stays valid, so later requests
      // naming it are still accepted.
      sim_.SetSessionPlaying(id_, false);
      if (streamer_) {
        streamer_->Stop();
        streamer_.reset();
      }
      CloseTracks();
      return Reply(r, o, "200 OK", session);
    }
    // Keep-alive requests are answered without authentication.
    if (r.method == "GET_PARAMETER" || r.method == "SET_PARAMETER") return Reply(r, o, "200 OK", session);
    return Reply(r, o, "501 Not Implemented");
  }

  // Two UDP sockets on 127.0.0.1, on a port and the one after it: the
  // first sends the track's RTP and takes the client's retransmission
  // requests, the second takes its RTCP reports. The first port, or 0.
  static int BindServerPorts(int* rtpFd, int* rtcpFd) {
    // Retries up to 20 times when the port after the kernel-chosen one is taken, closing the first
    // socket each time. The rtp < 65535 test keeps rtp+1 a valid port.
    for (int attempt = 0; attempt < 20; ++attempt) {
      const int rtp = BindUdp(0, rtpFd);
      if (rtp == 0) return 0;
      if (rtp < 65535 && BindUdp(rtp + 1, rtcpFd) != 0) return rtp;
      close(*rtpFd);
      *rtpFd = -1;
    }
    return 0;
  }

  // A UDP socket bound to 127.0.0.1:port (0: any port) into *keep; its
  // port, or 0.
  static int BindUdp(int port, int* keep) {
    // Port 0 lets the kernel choose; getsockname reads back the port actually bound.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (fd >= 0) close(fd);
      return 0;
    }
    *keep = fd;
    return ntohs(addr.sin_port);
  }

  // Only once the streamer that used them has stopped.
  void CloseTracks() {
    // Only sockets set to a non-negative descriptor are closed. The list is cleared so a later
    // SETUP starts from channel and track count 0.
    for (RtspTrack& t : tracks_) {
      if (t.serverFd >= 0) close(t.serverFd);
      if (t.serverRtcpFd >= 0) close(t.serverRtcpFd);
    }
    tracks_.clear();
  }

  Connection& conn_;
  DevSim& sim_;
  PictureSize size_;
  std::string id_;    // decimal digits, or letters and digits
  std::string base_;  // the Content-Base of the description
  unsigned long nonceCount_ = 0;
  bool interleaved_ = false;
  std::vector<RtspTrack> tracks_;
  std::unique_ptr<Streamer> streamer_;
};

}  // namespace

// Accepts a trimmed first line that ends in " RTSP/1.0" with something before it.
bool RtspHandler::Accepts(const std::string& firstLine) const {
  const std::string line = Trim(firstLine);
  const std::string version = " RTSP/1.0";
  return line.size() > version.size() && line.compare(line.size() - version.size(), version.size(), version) == 0;
}

// The session lives as long as the connection is served; its destructor runs the cleanup when Run
// returns.
void RtspHandler::Serve(Connection& conn, DevSim& sim) {
  Session session(conn, sim);
  session.Run();
}

// Digest without qop: MD5 of the credential hash, the nonce and the hash of method and URI, joined
// by ':'.
std::string DigestOf(const std::string& user, const std::string& realm, const std::string& password,
                     const std::string& nonce, const std::string& method, const std::string& uri) {
  return Md5Hex(Md5Hex(user + ":" + realm + ":" + password) + ":" + nonce + ":" + Md5Hex(method + ":" + uri));
}

// JPEG uses static payload type 26. Any video other than JPEG or "none" is described as H.264 with
// the configured payload type and packetization mode 1. Audio maps PCMU to 0, PCMA to 8 and G726-*
// to 97 under its own name; any other audio value ends the description with no audio track.
std::string MakeSdp(const DevSimOptions& o, const std::string& sessionId, const std::string& base) {
  std::string sdp = "v=0\r\no=- " + sessionId +
                    " 1 IN IP4 127.0.0.1\r\ns=LumiVarenta\r\n"
                    "c=IN IP4 0.0.0.0\r\nt=0 0\r\n";
  if (o.video == "JPEG") {
    sdp += "m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\n";
  } else if (o.video != "none") {
    const std::string pt = std::to_string(o.h264PayloadType);
    sdp +=
        "m=video 0 RTP/AVP " + pt + "\r\na=rtpmap:" + pt + " H264/90000\r\na=fmtp:" + pt + " packetization-mode=1\r\n";
  }
  if (o.video != "none") sdp += "a=control:" + TrackControl(o, base, 1) + "\r\n";
  if (o.audio == "PCMU")
    sdp += "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  else if (o.audio == "PCMA")
    sdp += "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n";
  else if (o.audio.rfind("G726-", 0) == 0)
    sdp += "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 " + o.audio + "/8000\r\n";
  else
    return sdp;
  sdp += "a=control:" + TrackControl(o, base, 2) + "\r\n";
  return sdp;
}

}  // namespace vimra::devsim
