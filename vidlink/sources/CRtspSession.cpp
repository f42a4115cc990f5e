// Threads: the source thread runs OpenSockets, Connect, TearDown and the
// Close* calls; the caller's thread (a source's Stop) runs SetTimeouts,
// TearDownNoReply and the Wake* calls; the receivers read the RTP sockets
// while they run. lock_ guards the socket handles and stopping_, and the
// connection texts a stop needs for TEARDOWN. Blocking calls of the source
// thread run without lock_; a stop wakes them with shutdown(), and only the
// source thread (or the destructor, after every thread ended) closes.
#include "CRtspSession.h"

#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ClientContext.h"
#include "Library.h"
#include "NetUtil.h"
#include "RelayQuery.h"
#include "RtspText.h"
#include "Trace.h"

namespace vimra::vidlink {

namespace {
constexpr int kRtspTimeoutMs = 5000;
constexpr int kRtpTimeoutMs = 5000;
constexpr int kTearDownTimeoutMs = 500;
constexpr int kVideoReceiveBuffer = 524288;
constexpr int kAudioReceiveBuffer = 65536;
constexpr uint16_t kFirstVideoPort = 1600;
constexpr uint16_t kFirstAudioPort = 1800;
constexpr char kUserAgent[] = "User-Agent: Lumivarenta Client\r\n";
constexpr char kModule[] = "vidlink/rtsp";
}  // namespace

// Formats a request piece by piece; a request that does not fit is never
// sent cut.
struct CRtspSession::Request {
  char* buf;
  size_t size;
  int length = 0;
  bool ok = true;

  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (!ok) return;
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf + length, size - static_cast<size_t>(length), fmt, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size - static_cast<size_t>(length))
      ok = false;
    else
      length += n;
  }
};

CRtspSession::CRtspSession(ClientContext* ctx)
    : ctx_(ctx), rtsp_(kInvalidSocket), video_(kInvalidSocket), audio_(kInvalidSocket) {}

CRtspSession::~CRtspSession() { CloseAll(); }

void CRtspSession::CloseRtpSockets() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  CloseSocket(video_);
  CloseSocket(audio_);
}

void CRtspSession::CloseRtspSocket() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  CloseSocket(rtsp_);
}

void CRtspSession::CloseAll() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  CloseSocket(video_);
  CloseSocket(audio_);
  CloseSocket(rtsp_);
}

void CRtspSession::WakeRtpSockets() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  stopping_ = true;
  if (video_ >= 0) shutdown(video_, SHUT_RDWR);
  if (audio_ >= 0) shutdown(audio_, SHUT_RDWR);
}

void CRtspSession::WakeRtspSocket() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  stopping_ = true;
  if (rtsp_ >= 0) shutdown(rtsp_, SHUT_RDWR);
}

int CRtspSession::SetTimeouts(int sendMs, int receiveMs) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (rtsp_ < 0) return 0;
  return SetSendTimeout(rtsp_, sendMs) && SetReceiveTimeout(rtsp_, receiveMs) ? 1 : 0;
}

int CRtspSession::OpenSockets() {
  CloseAll();
  AddrInfoPtr addr = Resolve(ctx_->host, ctx_->port, SOCK_STREAM);
  if (!addr) return -2;
  const int transport = ctx_->Transport();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (stopping_ || (transport != 0 && transport != 1)) return -1;
  family_ = addr->ai_family;
  rtsp_ = socket(family_, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = rtsp_ >= 0;
  if (ok && transport == 0) {
    video_ = socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    audio_ = socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ok = video_ >= 0 && audio_ >= 0;
  }
  if (!ok) {
    CloseAll();
    return -1;
  }
  return 0;
}

int CRtspSession::Exchange(int requestLength) {
  if (!SendAll(rtsp_, request_, static_cast<size_t>(requestLength))) return -1;
  cseq_.fetch_add(1);
  ssize_t n = recv(rtsp_, reply_, sizeof reply_ - 1, 0);
  if (n <= 0) return -1;
  reply_[n] = '\0';
  VTRACE_DEBUG(kModule, "reply:\n%s", reply_);
  return static_cast<int>(n);
}

void CRtspSession::AddAuthorization(Request& r, const char* method) {
  const std::string response = DigestResponse(ctx_->info.user, realm_, ctx_->info.password, nonce_, method, uri_);
  r.Add(
      "Authorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", "
      "response=\"%s\"\r\n",
      ctx_->info.user, realm_, nonce_, uri_, response.c_str());
}

bool CRtspSession::PrepareRtpSocket(int fd, int receiveBuffer, uint16_t firstPort, uint16_t* port) {
  if (!SetReceiveTimeout(fd, kRtpTimeoutMs)) return false;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) return false;
  *port = BindEvenPort(fd, family_, firstPort);
  if (*port == 0) VTRACE_WARN(kModule, "no free even UDP port from %u", firstPort);
  return *port != 0;
}

bool CRtspSession::Setup(char track, bool audio) {
  Request r{request_, sizeof request_};
  r.Add("SETUP %s/trackID=%c %s\r\nCSeq: %d\r\n", uri_, track, "RTSP/1.0", cseq_.load());
  if (audio) r.Add("Session: %s\r\n", sessionId_);
  if (ctx_->Transport() == 0) {
    const uint16_t port = audio ? audioPort_ : videoPort_;
    r.Add("Transport: RTP/AVP;unicast;client_port=%d-%d\r\n", port, port + 1);
  } else {
    r.Add("Transport: RTP/AVP/TCP;unicast;interleaved=%s\r\n", audio ? "2-3" : "0-1");
  }
  if (authenticated_) AddAuthorization(r, "SETUP");
  r.Add("%s\r\n", kUserAgent);
  if (!r.ok) return false;
  int n = Exchange(r.length);
  return n > 0 && std::strstr(reply_, "200 OK");
}

int CRtspSession::Connect() {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    authenticated_ = false;
    sessionId_[0] = '\0';
    int n = std::snprintf(uri_, sizeof uri_, "rtsp://%s:%u/%d", ctx_->host, static_cast<unsigned>(ctx_->port),
                          ctx_->Channel());
    if (n < 0 || n >= static_cast<int>(sizeof uri_)) return 0;
  }
  cseq_ = 1;
  if (!SetTimeouts(kRtspTimeoutMs, kRtspTimeoutMs)) return 0;

  AddrInfoPtr addr = Resolve(ctx_->host, ctx_->port, SOCK_STREAM);
  if (!addr) return 0;
  const int64_t timeoutMs = std::min<int64_t>(static_cast<int64_t>(Library().connectTimeoutSec.load()) * 1000, INT_MAX);
  if (!ConnectWithTimeout(rtsp_, addr->ai_addr, addr->ai_addrlen, static_cast<int>(timeoutMs))) return 0;
  {
    // A stop before the connect began found nothing to shut down.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (stopping_) return 0;
  }
  server_ = sockaddr_storage{};
  std::memcpy(&server_, addr->ai_addr, std::min<size_t>(addr->ai_addrlen, sizeof server_));

  // DESCRIBE
  Request r{request_, sizeof request_};
  r.Add("DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nAccept: application/sdp\r\n%s\r\n", uri_, cseq_.load(), kUserAgent);
  if (!r.ok) return 0;
  int n = Exchange(r.length);
  if (n <= 0) return 0;

  BannerValues banner;
  bool bannerSeen = false;
  const bool bannerNumbers = ParseVersionedBanner(reply_, static_cast<size_t>(n), &bannerSeen, &banner);
  if (bannerSeen) ctx_->bannerSeen = 1;

  if (std::strstr(reply_, "401 Unauthorized")) {
    Challenge challenge;
    {
      std::lock_guard<std::recursive_mutex> lock(lock_);
      authenticated_ = true;
      challenge = ParseChallenge(reply_, static_cast<size_t>(n), realm_, nonce_);
    }
    if (challenge == Challenge::kMalformed) return 0;
    if (challenge == Challenge::kDigest) {
      r = Request{request_, sizeof request_};
      r.Add("DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nAccept: application/sdp\r\n", uri_, cseq_.load());
      AddAuthorization(r, "DESCRIBE");
      r.Add("%s\r\n", kUserAgent);
      if (!r.ok) return 0;
    }
    // Without "Digest" the same request goes again unchanged.
    n = Exchange(r.length);
    if (n <= 0) return 0;
    if (!std::strstr(reply_, "200 OK")) return -1;
  } else if (!std::strstr(reply_, "200 OK")) {
    return 0;
  }

  if (bannerNumbers || ParseOlderBanner(reply_, static_cast<size_t>(n), &banner)) {
    ctx_->width = banner.width;
    ctx_->height = banner.height;
    ctx_->frameRateSetting = banner.frameRate;
    ctx_->bitRateSetting = banner.kbps * 1024;
  }
  const StreamDescription d = ParseDescription(reply_, static_cast<size_t>(n));
  videoTrack_ = d.videoTrack;
  audioTrack_ = d.audioTrack;
  ctx_->videoPayloadType = d.videoPayloadType;
  ctx_->audioCodec = d.audioCodec;
  if (videoTrack_ == 0) {
    VTRACE_WARN(kModule, "%s: the stream description names no track", uri_);
    return 0;
  }

  const bool udp = ctx_->Transport() == 0;
  if (udp && !PrepareRtpSocket(video_, kVideoReceiveBuffer, kFirstVideoPort, &videoPort_)) return 0;
  if (!Setup(videoTrack_, false)) return 0;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    ParseSessionId(reply_, std::strlen(reply_), sessionId_);
  }
  if (udp && !PrepareRtpSocket(audio_, kAudioReceiveBuffer, kFirstAudioPort, &audioPort_)) return 0;
  if (audioTrack_ != 0 && !Setup(audioTrack_, true)) return 0;

  // PLAY
  r = Request{request_, sizeof request_};
  r.Add("PLAY %s %s\r\nCSeq: %d\r\nSession: %s\r\n", uri_, "RTSP/1.0", cseq_.load(), sessionId_);
  if (authenticated_) AddAuthorization(r, "PLAY");
  r.Add("Range: npt=0.000-\r\n%s\r\n", kUserAgent);
  if (!r.ok) return 0;
  n = Exchange(r.length);
  return n > 0 && std::strstr(reply_, "200 OK") ? 1 : 0;
}

int CRtspSession::FormatTearDown(char* buf, size_t size) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  Request r{buf, size};
  r.Add("TEARDOWN %s %s\r\nCSeq: %d\r\nSession: %s\r\n", uri_, "RTSP/1.0", cseq_.load(), sessionId_);
  if (authenticated_) AddAuthorization(r, "TEARDOWN");
  r.Add("%s\r\n", kUserAgent);
  return r.ok ? r.length : -1;
}

int CRtspSession::TearDown() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (rtsp_ >= 0) {
    VTRACE_DEBUG(kModule, "CRtspSession::TearDown");
    SetTimeouts(kTearDownTimeoutMs, kTearDownTimeoutMs);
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
  if (len <= 0 || !SendAll(rtsp_, buf, static_cast<size_t>(len))) return 0;
  cseq_.fetch_add(1);
  return 1;
}

int32_t CRtspSession::QueryRelayChannel() {
  return vimra::vidlink::QueryRelayChannel(ctx_->host, ctx_->port, ctx_->deviceHost, ctx_->devicePort,
                                           ctx_->deviceChannel, ctx_->deviceUser, ctx_->devicePassword);
}

}  // namespace vimra::vidlink
