// The RTSP 1.0 client of the two RTSP sources: owns the RTSP TCP socket and,
// for RTP over UDP, the video and audio RTP sockets; performs DESCRIBE
// (answering a 401 with Digest authentication), SETUP per track and PLAY,
// reads the stream description into the context, and sends TEARDOWN.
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
  // server refused the authenticated DESCRIBE, 0 on any other failure.
  int Connect();
  // TEARDOWN and one reply; 1 when it was "200 OK".
  int TearDown();
  // TEARDOWN without waiting; 1 when it was sent.
  int TearDownNoReply();
  int SetTimeouts(int sendMs, int receiveMs);
  // The relay server's channel for the context's device (the context's
  // host and port are the relay server's), or a negative code.
  int32_t QueryRelayChannel();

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

 private:
  struct Request;
  // Sends request_ and receives one reply into reply_ (a single receive of
  // at most 2047 bytes, NUL-terminated); its length, or -1.
  int Exchange(int requestLength);
  void AddAuthorization(Request& r, const char* method);
  int FormatTearDown(char* buf, size_t size);
  bool PrepareRtpSocket(int fd, int receiveBuffer, uint16_t firstPort, uint16_t* port);
  bool Setup(char track, bool audio);

  ClientContext* ctx_;
  char sessionId_[32] = {};  // decimal digits only

  // Written only by the source thread (under lock_); other threads read
  // them under lock_, or the receivers while the sockets cannot change.
  int rtsp_;
  int video_;
  int audio_;
  uint16_t videoPort_ = 0;
  uint16_t audioPort_ = 0;
  int family_ = AF_INET;
  sockaddr_storage server_{};

  std::atomic<uint16_t> cseq_{0};
  // uri_, sessionId_, realm_, nonce_ and authenticated_ are written by the
  // source thread under lock_, so that a stop can send TEARDOWN from them.
  char uri_[256] = {};
  char videoTrack_ = 0;
  char audioTrack_ = 0;
  char request_[2048] = {};
  char reply_[2048] = {};
  char realm_[65] = {};
  char nonce_[65] = {};
  bool authenticated_ = false;
  std::string describeReply_;  // source thread

  // Guards the socket handles against a stop on another thread; recursive
  // because TearDown sets the time-outs while holding it.
  std::recursive_mutex lock_;
  bool stopping_ = false;  // guarded by lock_
};

}  // namespace vimra::vidlink
