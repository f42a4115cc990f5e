// The RTSP 1.0 client of the two RTSP sources: owns the RTSP TCP socket and,
// for RTP over UDP, the video and audio RTP sockets and their RTCP
// sockets; performs DESCRIBE (answering a 401 with Digest or Basic
// authentication), SETUP per track and PLAY, reads the stream description
// into the context, keeps the session alive while it plays, and sends
// TEARDOWN.
//
// The suite's own devices get the very requests they always got; what
// standard servers send beyond that is understood as RFC 2326 and RFC 2617
// say: session ids of any printable token, track controls resolved against
// the base URL, interleaved channels from the Transport reply, Basic and
// Digest with qop. Every failed attempt leaves one line with its reason in
// the diagnostic log.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vimra::vidlink {

struct ClientContext;

class CRtspSession {
 public:
  explicit CRtspSession(ClientContext* ctx);
  ~CRtspSession();
  CRtspSession(const CRtspSession&) = delete;
  CRtspSession& operator=(const CRtspSession&) = delete;

  // Source thread, at the start of each attempt: closes the old sockets and
  // makes new ones. 0, -2 when the host cannot be resolved, -1 when a socket
  // cannot be made (also once Wake* was called for a stop).
  int OpenSockets();
  // DESCRIBE, SETUP, PLAY: 1 when PLAY was answered "200 OK", -1 when the
  // server answered 401 to a request that carried credentials (the login
  // was refused), 0 on any other failure.
  int Connect();
  // TEARDOWN and one reply; 1 when it was "200 OK".
  int TearDown();
  // TEARDOWN without waiting; 1 when it was sent.
  int TearDownNoReply();
  int SetTimeouts(int sendMs, int receiveMs);
  // The relay server's channel for the context's device (the context's
  // host and port are the relay server's), or a negative code.
  int32_t QueryRelayChannel();

  // While playing (source thread). The keep-alive is GET_PARAMETER when a
  // reply of the server listed it, else OPTIONS; its reply is not awaited
  // (the interleaved source reads it among the media, the UDP source with
  // ReadPendingReplies). Due every KeepAliveIntervalMs: half the session's
  // time-out.
  bool SendKeepAlive();
  uint32_t KeepAliveIntervalMs() const { return keepAliveMs_; }
  // RTP over UDP: reads the replies that came meanwhile, without waiting.
  void ReadPendingReplies();
  // A reply read among the interleaved media: notes what it lists.
  void NoteReply(const char* reply, size_t length);
  // Interleaved: one "$" unit on the RTSP connection (RTCP reports).
  bool SendInterleaved(uint8_t channel, const uint8_t* data, int32_t length);
  // Interleaved: bytes of the RTSP connection, those a reply brought
  // beyond its end first. Like recv(): the count, 0 at the end, -1.
  ssize_t Receive(uint8_t* dst, size_t length);

  void CloseRtpSockets();
  void CloseRtspSocket();
  void CloseAll();

  // Any thread, for a stop: refuses new sockets and shuts the named ones
  // down, so that a thread blocked in them returns. They stay open until
  // their owner closes them.
  void WakeRtpSockets();
  void WakeRtspSocket();

  // Read by the receivers while they run (the sockets do not change then).
  int RtspSocket() const { return rtsp_; }
  int VideoSocket() const { return video_; }
  int AudioSocket() const { return audio_; }
  uint16_t VideoPort() const { return videoPort_; }
  uint16_t AudioPort() const { return audioPort_; }
  const char* SessionId() const { return sessionId_; }
  const char* Uri() const { return uri_; }
  // The reply to the last successful DESCRIBE, as received: a relay passes
  // its stream description and server line on. Source thread.
  const std::string& DescribeReply() const { return describeReply_; }
  // The address the RTSP connection went to; RTP is taken only from its
  // host. Set by Connect before the receivers start.
  const sockaddr_storage& ServerAddress() const { return server_; }
  // The sender of the last datagram accepted on the video socket (video
  // receiver): where retransmission requests go.
  sockaddr_storage peer{};
  socklen_t peerLen = 0;

  // Where the receivers' RTCP reports go (set by Connect). Interleaved: the
  // channels the server chose. Over UDP: the socket to send from (the RTCP
  // socket, or the RTP socket when the port after it was taken) and the
  // server's RTCP port, 0 when its reply named none (then the port after
  // the one RTP comes from).
  struct Track {
    int32_t rtpChannel = 0;
    int32_t rtcpChannel = 1;
    int rtcpSocket = -1;
    uint16_t serverRtcpPort = 0;
  };
  const Track& VideoTrack() const { return videoTrack_; }
  const Track& AudioTrack() const { return audioTrack_; }
  // Ours, for the reports.
  uint32_t Ssrc() const { return ssrc_; }
  const char* Cname() const { return cname_; }

 private:
  struct Request;
  enum class Auth { kNone, kDigest, kBasic };

  // Sends request_ and reads one whole reply into reply_ (NUL-terminated;
  // a reply longer than the buffer is cut, its rest read and dropped); its
  // length, or -1.
  int Exchange(int requestLength);
  int ReadReply();
  void AddAuthorization(Request& r, const char* method);
  int FormatTearDown(char* buf, size_t size);
  bool PrepareRtpSocket(int fd, int rtcpFd, int receiveBuffer, uint16_t firstPort, uint16_t* port, Track* track);
  // 1 when answered "200 OK", else as Connect.
  int Setup(const std::string& url, bool audio);
  // Writes the attempt's reason to the diagnostic log (not for a stop);
  // returns `result`.
  int Fail(int result, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // The result of a request whose reply_ is not "200 OK": -1 when it is a
  // 401 to credentials, else 0; the reason goes to the log.
  int NotAnswered(const char* request, bool credentialsSent);

  ClientContext* ctx_;
  char sessionId_[64] = {};

  // Written only by the source thread (under lock_); other threads read
  // them under lock_, or the receivers while the sockets cannot change.
  int rtsp_;
  int video_;
  int audio_;
  int videoRtcp_;
  int audioRtcp_;
  uint16_t videoPort_ = 0;
  uint16_t audioPort_ = 0;
  int family_ = AF_INET;
  sockaddr_storage server_{};
  Track videoTrack_;
  Track audioTrack_;
  uint32_t ssrc_ = 0;
  char cname_[32] = {};

  std::atomic<uint16_t> cseq_{0};
  // uri_, sessionId_, the authorization state and request_ are written by
  // the source thread under lock_, so that a stop can send TEARDOWN from
  // them.
  char uri_[256] = {};
  char request_[2048] = {};
  char reply_[8192] = {};
  std::string pending_;  // bytes after the last reply (source thread)
  Auth auth_ = Auth::kNone;
  char realm_[65] = {};
  char nonce_[65] = {};
  std::string describeReply_;  // source thread
  bool qop_ = false;           // Digest with qop "auth"
  std::string opaque_;
  uint32_t nonceCount_ = 0;
  char cnonce_[17] = {};

  std::atomic<uint32_t> keepAliveMs_{30000};
  bool getParameterListed_ = false;  // source thread

  // Guards the socket handles against a stop on another thread; recursive
  // because TearDown sets the time-outs while holding it.
  std::recursive_mutex lock_;
  bool stopping_ = false;  // guarded by lock_
};

}  // namespace vimra::vidlink
