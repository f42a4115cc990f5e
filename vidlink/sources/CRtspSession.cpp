// Threads: the source thread runs OpenSockets, Connect, TearDown, the
// keep-alive calls and the Close* calls; the caller's thread (a source's
// Stop) runs SetTimeouts, TearDownNoReply and the Wake* calls; the
// receivers read the RTP sockets and send their RTCP reports while they
// run. lock_ guards the socket handles and stopping_, the connection texts
// a stop needs for TEARDOWN, and every send on the RTSP connection while
// the stream plays (so that two requests never interleave). Blocking calls
// of the source thread run without lock_; a stop wakes them with
// shutdown(), and only the source thread (or the destructor, after every
// thread ended) closes.
#include "CRtspSession.h"

#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>

#include "ByteOrder.h"
#include "ClientContext.h"
#include "DiagLog.h"
#include "H264Sps.h"
#include "Library.h"
#include "NetUtil.h"
#include "RelayQuery.h"
#include "RtspText.h"
#include "Trace.h"

namespace vimra::vidlink {

namespace {
// Send and receive time-out on the RTSP connection while connecting.
constexpr int kRtspTimeoutMs = 5000;
// An RTP receive that waits this long fails, and the video receiver takes that as the connection
// lost.
constexpr int kRtpTimeoutMs = 5000;
// Short time-outs while tearing down, so that a stop does not wait long on a silent server.
constexpr int kTearDownTimeoutMs = 500;
constexpr int kVideoReceiveBuffer = 524288;
constexpr int kAudioReceiveBuffer = 65536;
// BindEvenPort searches for a free even port from here, video from 1600 and audio from 1800; RTCP
// wants the port after it.
constexpr uint16_t kFirstVideoPort = 1600;
constexpr uint16_t kFirstAudioPort = 1800;
constexpr char kUserAgent[] = "User-Agent: Lumivarenta Client\r\n";
constexpr char kModule[] = "vidlink/rtsp";
}  // namespace

// Formats a request piece by piece; a request that does not fit is never
// sent cut.
struct CRtspSession::Request {
  // The buffer is not owned; requests are built into request_ or into a caller's stack buffer.
  char* buf;
  size_t size;
  int length = 0;
  // Once a piece does not fit, ok stays false and every later Add does nothing, so the caller only
  // has to test ok at the end.
  bool ok = true;

  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (!ok) return;
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf + length, size - static_cast<size_t>(length), fmt, args);
    va_end(args);
    // For example, size 2048 and length 2040 leave room for 8 bytes; a 10-character piece gives n
    // = 10 >= 8, so ok turns false and length stays 2040.
    if (n < 0 || static_cast<size_t>(n) >= size - static_cast<size_t>(length))
      ok = false;
    else
      length += n;
  }
};

CRtspSession::CRtspSession(ClientContext* ctx)
    : ctx_(ctx),
      rtsp_(kInvalidSocket),
      video_(kInvalidSocket),
      audio_(kInvalidSocket),
      videoRtcp_(kInvalidSocket),
      audioRtcp_(kInvalidSocket) {}

CRtspSession::~CRtspSession() { CloseAll(); }

void CRtspSession::CloseRtpSockets() {
  // A recursive_mutex, because CloseAll holds lock_ while it calls this.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  CloseSocket(video_);
  CloseSocket(audio_);
  CloseSocket(videoRtcp_);
  CloseSocket(audioRtcp_);
}

void CRtspSession::CloseRtspSocket() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  CloseSocket(rtsp_);
}

void CRtspSession::CloseAll() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  CloseRtpSockets();
  CloseSocket(rtsp_);
}

void CRtspSession::WakeRtpSockets() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // stopping_ lets later steps of the source thread (OpenSockets, Fail, keep-alives, interleaved
  // sends) see the stop; shutdown wakes a blocked receive but leaves the handle open for the
  // source thread to close.
  stopping_ = true;
  for (int fd : {video_, audio_, videoRtcp_, audioRtcp_})
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void CRtspSession::WakeRtspSocket() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  stopping_ = true;
  if (rtsp_ >= 0) shutdown(rtsp_, SHUT_RDWR);
}

int CRtspSession::SetTimeouts(int sendMs, int receiveMs) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // 0 when there is no RTSP socket; 1 only when both time-outs were set.
  if (rtsp_ < 0) return 0;
  return SetSendTimeout(rtsp_, sendMs) && SetReceiveTimeout(rtsp_, receiveMs) ? 1 : 0;
}

int CRtspSession::OpenSockets() {
  // Resolution blocks and runs without lock_; a stop that came during it found no socket to shut
  // down and is caught by the stopping_ test below.
  CloseAll();
  AddrInfoPtr addr = Resolve(ctx_->host, ctx_->port, SOCK_STREAM);
  if (!addr) return Fail(-2, "the host cannot be resolved");
  const int transport = ctx_->Transport();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // A stop or a transport other than 0 (RTP over UDP) or 1 (interleaved over TCP) gives -1 without
  // a log line.
  if (stopping_ || (transport != 0 && transport != 1)) return -1;
  family_ = addr->ai_family;
  rtsp_ = socket(family_, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = rtsp_ >= 0;
  // Only transport 0 needs the four UDP sockets; transport 1 carries everything on the RTSP
  // connection.
  if (ok && transport == 0) {
    video_ = socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    audio_ = socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    videoRtcp_ = socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    audioRtcp_ = socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ok = video_ >= 0 && audio_ >= 0 && videoRtcp_ >= 0 && audioRtcp_ >= 0;
  }
  if (!ok) {
    // Any failed socket closes the whole set, so no half-made set is left behind.
    CloseAll();
    return Fail(-1, "no socket: %s", std::strerror(errno));
  }
  return 0;
}

int CRtspSession::Fail(int result, const char* fmt, ...) {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // A failure during a stop is expected and returns its result without logging.
    if (stopping_) return result;
  }
  char reason[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(reason, sizeof reason, fmt, args);
  va_end(args);
  VTRACE_INFO(kModule, "%s:%u: %s", ctx_->host, static_cast<unsigned>(ctx_->port), reason);
  WriteDiagLog("RTSP %s:%u failed: %s\n", ctx_->host, static_cast<unsigned>(ctx_->port), reason);
  return result;
}

int CRtspSession::NotAnswered(const char* request, bool credentialsSent) {
  const std::string status = StatusLine(reply_, std::strlen(reply_));
  const bool unauthorized = std::strstr(reply_, "401 Unauthorized") || ReplyStatus(reply_, std::strlen(reply_)) == 401;
  // -1 only for a 401 after credentials were sent; every other unexpected reply gives 0.
  if (credentialsSent && unauthorized) return Fail(-1, "the login was refused (\"%s\")", status.c_str());
  return Fail(0, "%s answered \"%s\"", request, status.c_str());
}

ssize_t CRtspSession::Receive(uint8_t* dst, size_t length) {
  // Bytes left over from an earlier reply are served before the socket is read again.
  if (!pending_.empty()) {
    const size_t n = std::min(length, pending_.size());
    std::memcpy(dst, pending_.data(), n);
    pending_.erase(0, n);
    return static_cast<ssize_t>(n);
  }
  return recv(rtsp_, dst, length, 0);
}

int CRtspSession::ReadReply() {
  const size_t capacity = sizeof reply_ - 1;
  size_t have = 0;
  size_t whole = 0;  // the reply's length once its header is in
  for (;;) {
    // The terminator lets ReplyLength treat what has come so far as text; it reports 0 until the
    // header is complete.
    reply_[have] = '\0';
    whole = ReplyLength(reply_, have);
    if ((whole != 0 && have >= whole) || have == capacity) break;
    // For example, a header announcing 300 bytes after 200 have come asks for exactly 100 more, so
    // data after the reply is not read into reply_.
    const size_t want = whole != 0 ? std::min(whole, capacity) - have : capacity - have;
    const ssize_t n = Receive(reinterpret_cast<uint8_t*>(reply_) + have, want);
    // A closed connection (0) counts as a failure just like an error.
    if (n <= 0) return -1;
    have += static_cast<size_t>(n);
  }
  if (whole != 0 && have > whole) {
    // What came after the reply (interleaved media after PLAY) is the
    // stream's.
    pending_.insert(0, reply_ + whole, have - whole);
    have = whole;
  } else if (whole > have) {
    // Longer than the buffer: the rest is read and dropped.
    uint8_t sink[1024];
    // Drained so that the next reply begins at the right byte; reply_ keeps only the first
    // `capacity` bytes.
    for (size_t left = whole - have; left > 0;) {
      const ssize_t n = Receive(sink, std::min(left, sizeof sink));
      if (n <= 0) return -1;
      left -= static_cast<size_t>(n);
    }
  }
  reply_[have] = '\0';
  VTRACE_DEBUG(kModule, "reply:\n%s", reply_);
  NoteReply(reply_, have);
  return static_cast<int>(have);
}

int CRtspSession::Exchange(int requestLength) {
  if (!SendAll(rtsp_, request_, static_cast<size_t>(requestLength))) return -1;
  // CSeq advances only after the request went out, so the next request carries the next number.
  cseq_.fetch_add(1);
  return ReadReply();
}

void CRtspSession::NoteReply(const char* reply, size_t length) {
  // Once any reply lists GET_PARAMETER, keep-alives use it instead of OPTIONS until Connect clears
  // the flag.
  if (ListsMethod(reply, length, "GET_PARAMETER")) getParameterListed_ = true;
}

void CRtspSession::AddAuthorization(Request& r, const char* method) {
  // Locked because TearDownNoReply builds requests on the caller's thread from the same
  // credentials; recursive, since FormatTearDown and SendKeepAlive already hold lock_.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (auth_ == Auth::kBasic) {
    r.Add("Authorization: Basic %s\r\n", BasicCredentials(ctx_->info.user, ctx_->info.password).c_str());
    return;
  }
  // With no challenge seen, the request goes without an Authorization header.
  if (auth_ != Auth::kDigest) return;
  const char* user = ctx_->info.user;
  if (!qop_) {
    const std::string response = DigestResponse(user, realm_, ctx_->info.password, nonce_, method, uri_);
    r.Add("Authorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", response=\"%s\"", user,
          realm_, nonce_, uri_, response.c_str());
  } else {
    // nc counts each use of the nonce, so the first request gives 00000001 and the second
    // 00000002.
    const uint32_t nc = ++nonceCount_;
    const std::string response = DigestResponse(user, realm_, ctx_->info.password, nonce_, method, uri_, nc, cnonce_);
    r.Add(
        "Authorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", response=\"%s\", "
        "qop=auth, nc=%08x, cnonce=\"%s\"",
        user, realm_, nonce_, uri_, response.c_str(), nc, cnonce_);
  }
  // The opaque value goes after either Digest form; the Basic path has returned already.
  if (!opaque_.empty()) r.Add(", opaque=\"%s\"", opaque_.c_str());
  r.Add("\r\n");
}

bool CRtspSession::PrepareRtpSocket(int fd, int rtcpFd, int receiveBuffer, uint16_t firstPort, uint16_t* port,
                                    Track* track) {
  if (!SetReceiveTimeout(fd, kRtpTimeoutMs)) return false;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) return false;
  *port = BindEvenPort(fd, family_, firstPort);
  // BindEvenPort gives 0 when it found no free even port.
  if (*port == 0) {
    VTRACE_WARN(kModule, "no free even UDP port from %u", firstPort);
    return false;
  }
  // RTCP goes out from the port after it, as offered; when that one is
  // taken, from the RTP port itself.
  track->rtcpSocket = fd;
  // For example, with 1600 bound and 1601 taken, video RTCP goes out from the socket on 1600.
  if (BindAnyAddress(rtcpFd, family_, static_cast<uint16_t>(*port + 1)))
    track->rtcpSocket = rtcpFd;
  else
    VTRACE_DEBUG(kModule, "UDP port %u taken: RTCP from %u", *port + 1, *port);
  return true;
}

int CRtspSession::Setup(const std::string& url, bool audio) {
  Request r{request_, sizeof request_};
  r.Add("SETUP %s %s\r\nCSeq: %d\r\n", url.c_str(), "RTSP/1.0", cseq_.load());
  // Only the audio SETUP carries the session id, which the video SETUP reply supplied.
  if (audio) r.Add("Session: %s\r\n", sessionId_);
  if (ctx_->Transport() == 0) {
    const uint16_t port = audio ? audioPort_ : videoPort_;
    // For example, video port 1600 offers client_port=1600-1601.
    r.Add("Transport: RTP/AVP;unicast;client_port=%d-%d\r\n", port, port + 1);
  } else {
    r.Add("Transport: RTP/AVP/TCP;unicast;interleaved=%s\r\n", audio ? "2-3" : "0-1");
  }
  AddAuthorization(r, "SETUP");
  r.Add("%s\r\n", kUserAgent);
  if (!r.ok) return Fail(0, "the SETUP request for %s is too long", url.c_str());
  const int n = Exchange(r.length);
  if (n <= 0) return Fail(0, "no reply to SETUP %s", url.c_str());
  if (!std::strstr(reply_, "200 OK")) return NotAnswered(("SETUP " + url).c_str(), auth_ != Auth::kNone);

  // The channels asked for, unless the server chose others.
  const TransportReply t = ParseTransport(reply_, static_cast<size_t>(n));
  Track& track = audio ? audioTrack_ : videoTrack_;
  // Without a channel in the reply the requested ones stand (0-1 video, 2-3 audio); the RTCP
  // channel is taken from the reply only together with the RTP one.
  track.rtpChannel = t.rtpChannel >= 0 ? t.rtpChannel : (audio ? 2 : 0);
  track.rtcpChannel = t.rtpChannel >= 0 ? t.rtcpChannel : track.rtpChannel + 1;
  // 0 tells CountForReports to use the port after the sender's RTP port.
  track.serverRtcpPort = t.serverRtcpPort > 0 ? static_cast<uint16_t>(t.serverRtcpPort) : 0;
  return 1;
}

// Every value of the previous connection is reset first; the result is 1 after PLAY got 200 OK,
// and 0 or negative otherwise.
int CRtspSession::Connect() {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    auth_ = Auth::kNone;
    qop_ = false;
    opaque_.clear();
    nonceCount_ = 0;
    realm_[0] = nonce_[0] = '\0';
    sessionId_[0] = '\0';
    int n = std::snprintf(uri_, sizeof uri_, "rtsp://%s:%u/%d", ctx_->host, static_cast<unsigned>(ctx_->port),
                          ctx_->Channel());
    if (n < 0 || n >= static_cast<int>(sizeof uri_)) return Fail(0, "the stream's address is too long");
  }
  pending_.clear();
  getParameterListed_ = false;
  keepAliveMs_ = 30000;
  videoTrack_ = Track{0, 1, -1, 0};
  audioTrack_ = Track{2, 3, -1, 0};
  {
    std::random_device random;
    // Each connection gets a fresh SSRC and client nonce; the CNAME is made from the SSRC.
    ssrc_ = random();
    std::snprintf(cnonce_, sizeof cnonce_, "%08x%08x", random(), random());
    std::snprintf(cname_, sizeof cname_, "vidlink-%08x", ssrc_);
  }
  cseq_ = 1;
  // Fails when rtsp_ is not open, so OpenSockets must come first.
  if (!SetTimeouts(kRtspTimeoutMs, kRtspTimeoutMs)) return 0;

  AddrInfoPtr addr = Resolve(ctx_->host, ctx_->port, SOCK_STREAM);
  if (!addr) return Fail(0, "the host cannot be resolved");
  // Seconds to milliseconds, clamped to INT_MAX: 10 s gives 10000 ms.
  const int64_t timeoutMs = std::min<int64_t>(static_cast<int64_t>(Library().connectTimeoutSec.load()) * 1000, INT_MAX);
  if (!ConnectWithTimeout(rtsp_, addr->ai_addr, addr->ai_addrlen, static_cast<int>(timeoutMs)))
    return Fail(0, "no connection");
  {
    // A stop before the connect began found nothing to shut down.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (stopping_) return 0;
  }
  server_ = sockaddr_storage{};
  // This is the address ReceiveFromServer compares every RTP sender with.
  std::memcpy(&server_, addr->ai_addr, std::min<size_t>(addr->ai_addrlen, sizeof server_));

  // DESCRIBE
  Request r{request_, sizeof request_};
  r.Add("DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nAccept: application/sdp\r\n%s\r\n", uri_, cseq_.load(), kUserAgent);
  if (!r.ok) return 0;
  int n = Exchange(r.length);
  if (n <= 0) return Fail(0, "no reply to DESCRIBE");

  BannerValues banner;
  bool bannerSeen = false;
  const bool bannerNumbers = ParseVersionedBanner(reply_, static_cast<size_t>(n), &bannerSeen, &banner);
  // bannerSeen is only ever set here, never cleared.
  if (bannerSeen) ctx_->bannerSeen = 1;

  if (std::strstr(reply_, "401 Unauthorized") || ReplyStatus(reply_, static_cast<size_t>(n)) == 401) {
    Challenge challenge;
    DigestExtras extras;
    {
      std::lock_guard<std::recursive_mutex> lock(lock_);
      challenge = ParseChallenge(reply_, static_cast<size_t>(n), realm_, nonce_, &extras);
      // A challenge of another scheme gets the Digest header the suite's
      // devices have always been sent, empty as it is.
      auth_ = challenge == Challenge::kBasic ? Auth::kBasic : Auth::kDigest;
      qop_ = challenge == Challenge::kDigest && extras.qopAuth;
      opaque_ = extras.opaque;
    }
    if (challenge == Challenge::kMalformed) return Fail(0, "401 without a usable challenge");
    // For a scheme that is not Digest no credentials are added, so NotAnswered never reports a
    // refused login.
    const bool withCredentials = challenge != Challenge::kNoDigest;
    if (withCredentials) {
      // Rebuilt because the first exchange advanced the CSeq.
      r = Request{request_, sizeof request_};
      r.Add("DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nAccept: application/sdp\r\n", uri_, cseq_.load());
      AddAuthorization(r, "DESCRIBE");
      r.Add("%s\r\n", kUserAgent);
      if (!r.ok) return Fail(0, "the DESCRIBE request is too long");
    }
    // For another scheme the same request goes again unchanged.
    n = Exchange(r.length);
    if (n <= 0) return Fail(0, "no reply to DESCRIBE");
    if (!std::strstr(reply_, "200 OK")) return NotAnswered("DESCRIBE", withCredentials);
  } else if (!std::strstr(reply_, "200 OK")) {
    return NotAnswered("DESCRIBE", false);
  }
  describeReply_.assign(reply_, static_cast<size_t>(n));

  const StreamDescription d = ParseDescription(reply_, static_cast<size_t>(n));
  const bool olderNumbers = !bannerNumbers && ParseOlderBanner(reply_, static_cast<size_t>(n), &banner);
  if (bannerNumbers || olderNumbers) {
    ctx_->width = banner.width;
    ctx_->height = banner.height;
    ctx_->frameRateSetting = banner.frameRate;
    // Kilobits to bits per second by 1024: 2048 gives 2097152.
    ctx_->bitRateSetting = banner.kbps * 1024;
  }
  // Without the device's numbers the stream's parameter sets tell the
  // picture size: the described one now, those in the stream later.
  ctx_->sizeFromStream = bannerNumbers || olderNumbers ? 0 : 1;
  int32_t width = 0, height = 0;
  if (ctx_->sizeFromStream &&
      H264PictureSize(reinterpret_cast<const uint8_t*>(d.sps.data()), d.sps.size(), &width, &height)) {
    ctx_->width = width;
    ctx_->height = height;
  }
  ctx_->videoPayloadType = d.videoPayloadType;
  ctx_->audioCodec = d.audioCodec;
  if (!d.hasVideo) return Fail(0, "the stream description names no video track");
  const std::string videoUrl = TrackUrl(uri_, d.base, d.videoControl);
  const std::string audioUrl = d.hasAudio ? TrackUrl(uri_, d.base, d.audioControl) : std::string();
  // The URLs go into request lines, so whitespace or unsafe text would break the request; both are
  // checked before any SETUP.
  for (const std::string* url : {&videoUrl, &audioUrl})
    if (!IsSafeHeaderText(url->c_str()) || std::strpbrk(url->c_str(), " \t"))
      return Fail(0, "a track control cannot go into a request");

  const bool udp = ctx_->Transport() == 0;
  // The video port must be bound before the SETUP that offers it.
  if (udp && !PrepareRtpSocket(video_, videoRtcp_, kVideoReceiveBuffer, kFirstVideoPort, &videoPort_, &videoTrack_))
    return Fail(0, "no UDP port for video");
  if (const int result = Setup(videoUrl, false); result != 1) return result;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    int32_t timeoutSec = 60;
    char id[64];
    std::string header;
    // The keep-alive period is half the session time-out: the default 60 s gives 30000 ms. Without
    // any Session header the id stays empty.
    if (ParseSessionHeader(reply_, std::strlen(reply_), id, &timeoutSec)) {
      std::memcpy(sessionId_, id, sizeof id);
    } else if (FindHeader(reply_, std::strlen(reply_), "Session", &header)) {
      // A Session header that cannot be parsed ends the connect, since later requests could not
      // carry it.
      return Fail(0, "the session id cannot be sent back");
    }
    keepAliveMs_ = static_cast<uint32_t>(timeoutSec) * 500;
  }
  // For transport 0 the audio ports are bound whether or not the description has audio.
  if (udp && !PrepareRtpSocket(audio_, audioRtcp_, kAudioReceiveBuffer, kFirstAudioPort, &audioPort_, &audioTrack_))
    return Fail(0, "no UDP port for audio");
  if (d.hasAudio) {
    if (const int result = Setup(audioUrl, true); result != 1) return result;
  }

  // PLAY
  r = Request{request_, sizeof request_};
  // PLAY goes to the aggregate address, not to a track URL.
  r.Add("PLAY %s %s\r\nCSeq: %d\r\nSession: %s\r\n", uri_, "RTSP/1.0", cseq_.load(), sessionId_);
  AddAuthorization(r, "PLAY");
  r.Add("Range: npt=0.000-\r\n%s\r\n", kUserAgent);
  if (!r.ok) return Fail(0, "the PLAY request is too long");
  n = Exchange(r.length);
  if (n <= 0) return Fail(0, "no reply to PLAY");
  if (!std::strstr(reply_, "200 OK")) return NotAnswered("PLAY", auth_ != Auth::kNone);
  return 1;
}

int CRtspSession::FormatTearDown(char* buf, size_t size) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  Request r{buf, size};
  r.Add("TEARDOWN %s %s\r\nCSeq: %d\r\nSession: %s\r\n", uri_, "RTSP/1.0", cseq_.load(), sessionId_);
  AddAuthorization(r, "TEARDOWN");
  r.Add("%s\r\n", kUserAgent);
  // -1 when the request does not fit.
  return r.ok ? r.length : -1;
}

int CRtspSession::TearDown() {
  // lock_ is held through the whole exchange, so no keep-alive or interleaved send can come
  // between TEARDOWN and its reply.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (rtsp_ >= 0) {
    VTRACE_DEBUG(kModule, "CRtspSession::TearDown");
    SetTimeouts(kTearDownTimeoutMs, kTearDownTimeoutMs);
    // Drains keep-alive replies that are already waiting, so that ReadReply reads the TEARDOWN
    // reply and not an older one.
    ReadPendingReplies();
    int len = FormatTearDown(request_, sizeof request_);
    if (len > 0) {
      int n = Exchange(len);
      if (n > 0 && std::strstr(reply_, "200 OK")) return 1;
    }
  }
  VTRACE_DEBUG(kModule, "CRtspSession::TearDown return");
  return 0;
}

int CRtspSession::TearDownNoReply() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (rtsp_ < 0) return 0;
  SetTimeouts(kTearDownTimeoutMs, kTearDownTimeoutMs);
  // Its own buffer: the source thread may be using request_.
  char buf[2048];
  int len = FormatTearDown(buf, sizeof buf);
  // Sends without waiting for a reply, so a stop is not held up by the server.
  if (len <= 0 || !SendAll(rtsp_, buf, static_cast<size_t>(len))) return 0;
  cseq_.fetch_add(1);
  return 1;
}

bool CRtspSession::SendKeepAlive() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // The reply is not read here; a stopped session sends nothing.
  if (rtsp_ < 0 || stopping_) return false;
  const char* method = getParameterListed_ ? "GET_PARAMETER" : "OPTIONS";
  char buf[2048];
  Request r{buf, sizeof buf};
  r.Add("%s %s RTSP/1.0\r\nCSeq: %d\r\nSession: %s\r\n", method, uri_, cseq_.load(), sessionId_);
  AddAuthorization(r, method);
  r.Add("%s\r\n", kUserAgent);
  if (!r.ok || !SendAll(rtsp_, buf, static_cast<size_t>(r.length))) return false;
  cseq_.fetch_add(1);
  return true;
}

void CRtspSession::ReadPendingReplies() {
  // Replies are small and far apart: whatever one receive finds is taken
  // as whole replies.
  char buf[4096];
  for (;;) {
    // MSG_DONTWAIT returns at once when nothing is waiting, which ends the loop.
    const ssize_t n = recv(rtsp_, buf, sizeof buf - 1, MSG_DONTWAIT);
    if (n <= 0) return;
    buf[n] = '\0';
    // Replies are only checked for a GET_PARAMETER listing; their content is otherwise dropped.
    NoteReply(buf, static_cast<size_t>(n));
  }
}

bool CRtspSession::SendInterleaved(uint8_t channel, const uint8_t* data, int32_t length) {
  if (length <= 0 || length > 0xFFFF) return false;
  uint8_t unit[4 + 512];
  if (static_cast<size_t>(length) > sizeof unit - 4) return false;
  unit[0] = '$';
  unit[1] = channel;
  // The unit is '$', the channel, a 16-bit big-endian length, then the data: 80 bytes give '$',
  // channel, 0x00, 0x50.
  PutBe16(unit + 2, static_cast<uint16_t>(length));
  std::memcpy(unit + 4, data, static_cast<size_t>(length));
  // The lock is taken only for the send, so units never interleave with a request on the same
  // connection.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return rtsp_ >= 0 && !stopping_ && SendAll(rtsp_, unit, static_cast<size_t>(length) + 4);
}

int32_t CRtspSession::QueryRelayChannel() {
  const int32_t channel =
      vimra::vidlink::QueryRelayChannel(ctx_->host, ctx_->port, ctx_->deviceHost, ctx_->devicePort, ctx_->deviceChannel,
                                        ctx_->deviceUser, ctx_->devicePassword);
  // 0 means the relay has no channel; a negative answer goes back to the caller as the result.
  if (channel == 0) return Fail(0, "the relay server has no channel for the device");
  if (channel < 0) return Fail(channel, "the relay server did not answer the query (%d)", channel);
  return channel;
}

}  // namespace vimra::vidlink
