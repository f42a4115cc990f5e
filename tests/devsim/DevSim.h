// The device simulator: plays a camera or video server on 127.0.0.1 for the
// tests and for trying the programs without a device. One TCP port takes
// every protocol of the device: each new connection's first line chooses
// the handler registered for it (RTSP requests, the relay query "SYSTEM
// QUERY KEY", the "CMD:" control requests; later "/goform/" web pages).
//
// Threads: the accept thread, one thread per connection, and the owner's
// thread (Start, Stop, option changes, the logs). mutex_ guards the options,
// the logs, the talk report and the connection list; handlers copy the
// options per request.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vimra::devsim {

class Connection;
class DevSim;

struct PictureSize {
  int width = 704;
  int height = 576;
};

enum class Banner {
  kNone,       // no Server line
  kVersioned,  // "Server: LumiVarenta Rtsp Server V200R001 W*H*F*K"
  kOlder,      // "Server: LumiVarenta Rtsp Server W*H*F*K"
};

// How the simulator's RTSP asks for a login.
enum class RtspAuth {
  kDigest,     // Digest without qop, as the suite's devices
  kDigestQop,  // Digest with qop "auth" and an opaque value, as standard servers
  kBasic,
};

// How the stream description names its tracks.
enum class TrackControls {
  kTrackId,   // "trackID=1", "trackID=2", as the suite's devices
  kStream,    // "stream=0", "stream=1", relative to the Content-Base
  kAbsolute,  // whole URLs beside the Content-Base
};

// How the simulator misanswers "CMD:" requests (the event registration too).
enum class ControlFault {
  kNone,
  kWrongLineCount,   // the reply's last number line left out
  kBadStatus,        // status 0 where the device would say 1
  kAcceptThenClose,  // the request read, the connection closed without a reply
  kSilent,           // the request read, never answered
  kSplitReply,       // a correct reply in two writes, 200 ms apart
  kExtraLine,        // the reply's last number line written twice
};

// How the simulator misanswers "CMD:TALK".
enum class TalkFault {
  kNone,
  kThreeLines,  // an "END" line after the two reply lines
  kClose,       // the request read, the connection closed without a reply
};

// One write on the event channel, `delayMs` after the one before it (the
// first after the registration reply). Messages may be split over writes or
// share one.
struct EventWrite {
  int delayMs = 0;
  std::string bytes;
};

// Every switch of the simulator.
struct DevSimOptions {
  // RTSP login.
  bool requireAuth = true;
  RtspAuth auth = RtspAuth::kDigest;
  std::string user = "admin";
  std::string password = "12345";
  std::string realm = "LumiVarenta";
  std::string nonce = "a1b2c3";
  bool wrongPassword = false;  // refuse every login as a wrong password

  // The dialect of a standard RTSP server. Session ids are decimal digits,
  // or letters and digits; the Session header names the time-out, and
  // with expireSessions a session is ended (its connection closed) once
  // sessionTimeout seconds pass without a request naming it.
  bool letterSessionIds = false;
  int sessionTimeout = 60;
  bool expireSessions = false;
  TrackControls controls = TrackControls::kTrackId;
  // The interleaved channels are the server's choice (4-5 for the first
  // track set up, 6-7 for the second), whatever the client asked.
  bool serverChannels = false;
  // The H.264 sample with four slices per picture; small NAL units of a
  // picture aggregated into STAP-A packets.
  bool multiSlice = false;
  bool stapA = false;

  // Misbehaviour.
  bool refuse = false;       // close each new connection at once
  bool silent = false;       // read requests, never answer
  int dropAfterPlayMs = -1;  // close an RTSP connection this long after PLAY
  // When set, a DESCRIBE that passed the login is answered with this
  // status ("503 Service Unavailable") instead of the description.
  std::string describeStatus;

  // The stream as described to clients.
  std::vector<PictureSize> sizes{PictureSize{}};  // RTSP connection n takes sizes[n % count]
  int frameRate = 25;
  int kbps = 2048;
  Banner banner = Banner::kVersioned;
  std::string video = "H264";  // "H264" (payload 96), "JPEG" (26) or "none" (no video track)
  std::string audio = "PCMU";  // "", "PCMU", "PCMA", "G726-16", "-24", "-32", "-40"

  // The answer to "SYSTEM QUERY KEY", sent as it stands.
  std::string relayReply = "SYSTEM OK\nchannel:1\n";

  // "CMD:" control requests and the event channel.
  ControlFault controlFault = ControlFault::kNone;
  // Every "CMD:" reply waits this long after its request (0: none); it goes
  // out early only when the client has closed or the simulator stops.
  int controlDelayMs = 0;
  // Written on an accepted event channel after the registration reply.
  std::vector<EventWrite> events;
  // The door state that "CMD:DOORSTATE" reports (1 open, 0 closed).
  int doorOpen = 0;
  // Media, once a streamer factory is set (MediaStreamerFactory) or a
  // Pusher runs.
  std::string mediaDir;   // the samples; empty: tests/data
  int jpegType = 1;       // RTP/JPEG type of the JPEG sample: 0, 1, 64 or 65
  bool fast = false;      // four times real time
  int firstSequence = 0;  // the first RTP sequence number
  // The dynamic payload type of H.264, in the description and the packets.
  int h264PayloadType = 96;
  // Interleaved streams only (0: off). Every this many video frames the
  // stream starts anew within the session, as an encoder restarted: new
  // SSRCs, sequence numbers from firstSequence and times from 0 again, the
  // sample from its first frame.
  int newSsrcEvery = 0;
  // RTCP sender reports on the tracks' RTCP channels: one after every 10th
  // video frame and every 25th audio packet, naming that packet's SSRC and
  // time; and a BYE of the old SSRCs when the stream starts anew.
  bool senderReports = false;
  // After every this many video frames, an empty interleaved unit and an
  // RTP packet of version 1 (numbers and SSRC of the device's own) on the
  // video channel.
  int emptyUnitEvery = 0;
  int version1Every = 0;
  // After every this many video packets, on the video channel: a
  // well-formed RTP packet of another SSRC with numbers of its own, and a
  // packet that claims fifteen CSRCs and has none (8f 60 00 01, then eight
  // zero bytes). Interleaved streams only (0: off).
  int strangerSsrcEvery = 0;
  int malformedEvery = 0;
  // RTP over UDP misbehaving, video packets only (0: off).
  int dropEvery = 0;       // every Nth packet is lost until asked for again
  int duplicateEvery = 0;  // every Nth packet is sent twice
  int reorderEvery = 0;    // every Nth packet is sent after the one behind it
  // The raw UDP push stream starts a new stream id at each pass of the sample.
  bool pushNewStreamIdEachLoop = false;
  // The devsim program pushes to this "HOST:PORT" when given, from pushFrom.
  std::string pushTarget;
  std::string pushFrom = "127.0.0.1";
  // The devsim program answers device discovery on this UDP port, on every
  // interface (6789 on a real network); 0: not at all.
  int discoveryPort = 0;

  // Two-way talk: the reply's numbers (the device sends audio back, the
  // talk is accepted) and the fault.
  int talkSendsAudio = 1;
  int talkAccept = 1;
  TalkFault talkFault = TalkFault::kNone;
  // A WAV (8 kHz mono 16-bit) spoken back in 20 ms voice frames, then
  // silence; empty: silence only.
  std::string talkVoice;
  // When set: the first frame spoken back announces this word count (with
  // twice as many bytes when positive, at most 4096), as a broken device would.
  std::optional<int> talkBadWords;
  // This many of the first voice frames go out in the reply's own write, as
  // a device that speaks at once may send them (0: the reply alone).
  int talkFramesWithReply = 0;
  // The reply's text ends with a zero byte, as a device that writes it as
  // a C string with its terminator sends it (before the frames of its write).
  bool talkReplyZero = false;
  // The decoded talk audio of each connection is written here as a WAV
  // when the connection ends; empty: not written.
  std::string talkOut;
};

// What the simulator heard on its talk connections.
struct TalkReport {
  int connections = 0;           // accepted talk connections
  int ended = 0;                 // of which have ended (their WAV is written)
  int packets = 0;               // talk packets decoded
  int badPackets = 0;            // packets whose length word or frame did not add up
  uint32_t firstLengthWord = 0;  // of the first packet of the last connection
  int codec = 0;                 // the codec of the last connection
  std::vector<int16_t> audio;    // decoded audio of the last connection
};

// One "CMD:PTZ" request as the device received it.
struct PtzEntry {
  long long channel = 0;
  long long command = 0;
  long long speed = 0;
  std::chrono::steady_clock::time_point time;
};

// Handles the connections whose first line it accepts.
class ProtocolHandler {
 public:
  virtual ~ProtocolHandler() = default;
  virtual bool Accepts(const std::string& firstLine) const = 0;
  // Runs on the connection's thread until the connection ends.
  virtual void Serve(Connection& conn, DevSim& sim) = 0;
};

// One track of an RTSP session as SETUP described it.
struct RtspTrack {
  int trackId = 0;
  int clientRtpPort = 0;  // RTP over UDP
  int clientRtcpPort = 0;
  int rtpChannel = -1;  // interleaved
  int rtcpChannel = -1;
  int serverFd = -1;      // RTP over UDP: the simulator's socket (server_port), owned by the session
  int serverRtcpFd = -1;  // and the one after it, where RTCP reports come
};

// What a PLAY starts streaming.
struct RtspPlay {
  std::string sessionId;
  bool interleaved = false;
  sockaddr_storage client{};  // the RTSP peer
  std::vector<RtspTrack> tracks;
  PictureSize size;
  DevSimOptions options;
};

// Sends a session's media from PLAY until Stop (TEARDOWN or the end of the
// connection). Interleaved packets go out through Connection::Write.
class Streamer {
 public:
  virtual ~Streamer() = default;
  virtual void Stop() = 0;
};
using StreamerFactory = std::function<std::unique_ptr<Streamer>(const RtspPlay&, Connection&)>;

class DevSim {
 public:
  explicit DevSim(DevSimOptions options = {});
  ~DevSim();
  DevSim(const DevSim&) = delete;
  DevSim& operator=(const DevSim&) = delete;

  // Listens on address:port (a loopback address such as 127.0.0.2 for a
  // second device on the same port; port 0: one the system picks).
  // Handlers and the streamer factory are set before Start.
  bool Start(uint16_t port = 0, const std::string& address = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return port_; }
  // "rtsp://ADDRESS:PORT/<channel>"
  std::string Url(int channel = 1) const;

  void AddHandler(std::unique_ptr<ProtocolHandler> handler);
  void SetStreamerFactory(StreamerFactory factory);
  const StreamerFactory& Streamers() const { return streamers_; }

  DevSimOptions Options() const;
  void UpdateOptions(const std::function<void(DevSimOptions&)>& change);

  // Ends every open connection (a dropped link as the client sees it).
  void DropConnections();
  // Waits until `count` connections in all have been ended by the simulator.
  bool WaitForEndedConnections(int count, int timeoutMs) const;

  // What clients sent, whole requests in arrival order.
  std::vector<std::string> Requests() const;
  void LogRequest(const std::string& text);
  // Waits until a logged request contains `needle` (count times in all).
  bool WaitForRequest(const std::string& needle, int count, int timeoutMs) const;
  // Numbers the RTSP connections, from 0.
  int NextRtspConnection() { return rtspConnections_++; }
  // RTSP sessions from PLAY to TEARDOWN or the end of their connection: the
  // event channel accepts only these.
  void SetSessionPlaying(const std::string& sessionId, bool playing);
  bool IsSessionPlaying(const std::string& sessionId) const;

  TalkReport Talk() const;
  void UpdateTalk(const std::function<void(TalkReport&)>& change);
  // The accepted talk connections, while they are served; HangUpTalk ends
  // them (the device closes the talk, the rest stays connected).
  void AddTalkConnection(Connection* conn);
  void RemoveTalkConnection(Connection* conn);
  void HangUpTalk();
  // Waits until `done` holds for the talk report.
  bool WaitForTalk(const std::function<bool(const TalkReport&)>& done, int timeoutMs) const;
  // RTCP packets clients sent (interleaved or to the RTCP ports), whole.
  std::vector<std::string> RtcpPackets() const;
  void LogRtcp(const std::string& packet);
  // Waits until `count` RTCP receiver reports came.
  bool WaitForReceiverReports(int count, int timeoutMs) const;
  // RTP retransmission requests received, sequence numbers in arrival order.
  std::vector<int> Retransmissions() const;
  void LogRetransmission(int sequence);
  // "CMD:PTZ" requests in arrival order.
  std::vector<PtzEntry> PtzLog() const;
  void LogPtz(const PtzEntry& entry);
  // Waits until `count` PTZ requests have arrived in all.
  bool WaitForPtz(size_t count, int timeoutMs) const;

 private:
  struct Client {
    std::shared_ptr<Connection> conn;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void AcceptLoop();
  void Serve(Connection& conn);
  void ReapLocked();

  mutable std::mutex mutex_;
  mutable std::condition_variable logChanged_;  // a request logged, a connection ended or the talk report changed
  DevSimOptions options_;
  std::vector<std::string> requests_;
  std::set<std::string> playingSessions_;
  TalkReport talk_;
  std::set<Connection*> talkConnections_;
  std::vector<int> retransmissions_;
  std::vector<PtzEntry> ptz_;
  std::vector<std::string> rtcp_;
  int endedConnections_ = 0;
  std::vector<Client> clients_;
  std::vector<std::unique_ptr<ProtocolHandler>> handlers_;  // fixed once started
  StreamerFactory streamers_;                               // likewise

  int listenFd_ = -1;
  std::string address_ = "127.0.0.1";
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> rtspConnections_{0};
};

// The command line of the devsim program; false with a message on a bad
// argument. "--help" ends the parse there and sets `help`.
bool ParseDevSimArgs(int argc, char** argv, DevSimOptions* options, uint16_t* port, std::string* error, bool* help);
// The devsim program's usage: every switch, one "usage:" text.
const char* DevSimUsage();

}  // namespace vimra::devsim
