// The RTSP relay engine, in place of the maker's: takes each device stream
// once and serves it to every client that asks, on one TCP port.
//
// What a client gets on the port (the first line of a connection decides):
//  - "SYSTEM QUERY KEY": the relay query of the suite's clients. The device
//    (host, RTSP port, channel) is looked up through the host's callback
//    (mode 1) and the user and password of the query must be the device's
//    (mode 0); then "SYSTEM OK\nchannel:<source id>\n", and the asking
//    address may play that source for a minute. Anything else, and any
//    value holding a quote, CR or LF, gets "SYSTEM ERROR\n".
//  - RTSP 1.0 (OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER and
//    SET_PARAMETER as keep-alives), RTP interleaved in the RTSP connection.
//    The URL's first path element is the source id. A source is served to
//    an address that passed the query for it within the last minute, or
//    with the device's own user and password by Digest. DESCRIBE answers
//    the device's stream description ("trackID=" controls) and its
//    "Server:" line. At most the source's limit of clients at a time
//    (453 beyond it); a transport other than interleaved gets 461; a
//    request without CSeq gets 400. While the source's device cannot be
//    reached DESCRIBE and PLAY get 503 (they wait for an attempt under
//    way), so a client never plays a source that sends nothing.
//  - "CMD:" requests (control, event channel, talk) of a client allowed to
//    play the source its channel names, each message of the connection
//    checked on its own: passed to the device with the device's channel
//    (and, for the event channel, the device's session id) in place of the
//    relay's. Only the commands the suite's clients send pass (PTZ, VCTRL,
//    MD, ALARM, ALIVE, TALK), and all for the source of the connection's
//    first message; anything else ends the connection. The device's
//    answers and events go to the client unchanged; once the device has
//    accepted a talk request, the talk audio goes both ways byte for byte.
//
// No client, and no crowd of clients, can take the relay from the others:
// it holds at most DefaultConnectionLimits() connections at a time (in
// all, from one address, and from busy addresses together, so that a new
// address is still served; one beyond is closed at once and the refusal
// logged, as is one whose thread cannot be started; ServerRun logs the
// caps). A connection's first request must come whole within 10 s of
// its connect, every later one within 10 s of its first byte; a client
// that is not playing must send its next request within 60 s, and a "CMD:"
// connection must send something (the event channel's keep-alives do)
// within 60 s. An ended connection is freed at once.
//
// Per source, one upstream: the device looked up through the callback
// (mode 0) and played with libvidlink's RTSP session (Digest), RTP
// interleaved; it starts with the first client, reconnects after a loss
// while clients remain, and ends when the last client leaves. Every
// packet goes to every playing client of the source. A client that cannot
// take packets as fast as they come loses them, from a bounded queue of
// its own, until the next key frame; it never holds up the others or the
// upstream.
//
// Messages to the window of the run record (platform/window):
// WM_TRANSMIT_SOURCE_OPENED (wParam source id) when a source gets its first
// client, WM_TRANSMIT_SOURCE_CLOSED (wParam source id) when its last
// client has left, WM_TRANSMIT_STOP_CLIENT (wParam source id, lParam the
// connection's number) when an RTSP connection has ended: the host passes
// the two values back to StopClient, which frees what the connection held.
//
// Threads: every call from one host thread; the callback runs on the
// engine's threads (it must be safe there; the host serialises its
// database). ServerStop wakes and joins every thread of the engine: no
// callback runs and no message is posted after it has returned.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ServerLimits.h"
#include "Window.h"

namespace vimra::castline {

class Engine;

inline constexpr uint32_t WM_TRANSMIT_SOURCE_OPENED = WM_USER + 500;
inline constexpr uint32_t WM_TRANSMIT_SOURCE_CLOSED = WM_USER + 502;
inline constexpr uint32_t WM_TRANSMIT_STOP_CLIENT = WM_USER + 512;

// ServerRun results besides 0 (running).
inline constexpr int32_t kRunFailed = -1;
inline constexpr int32_t kRunPortInUse = -5;
// A port below the system's first unprivileged port, without the right to
// listen there (a failure like any other, with its own reason).
inline constexpr int32_t kRunPortNeedsPrivilege = -13;

// The listen address (dotted IPv4, empty for every address), the port
// (0: one the system picks, see ListenPort) and the window that receives
// the engine's messages.
struct TransmitRunConfig {
  char listenAddress[256] = {};
  uint16_t port = 0;
  uint16_t padding = 0;
  WindowHandle window = 0;
};

// The record of a look-up between a source id and a device. Texts are
// NUL-terminated.
struct TransmitQueryInfo {
  int32_t value0 = 0;  // 0 after a successful source-to-device look-up
  int32_t value4 = 0;  // 1 likewise
  char host[256] = {};
  // Mode 0: the device's channel (+4 for the second stream). Mode 1: the
  // asked channel c; c % 4 is the device's channel, c - c % 4 the stream.
  int32_t channel = 0;
  uint16_t rtspPort = 0;
  uint16_t unused = 0;
  char user[64] = {};
  char password[180] = {};
  int32_t sourceId = 0;  // mode 1: the result
};

enum TransmitQueryMode : int32_t {
  kSourceToDevice = 0,
  kDeviceToSource = 1,
};

// (source id, record, mode, out found flag); always returns 1.
using TransmitQueryCallback = int32_t (*)(int32_t sourceId, TransmitQueryInfo* info, int32_t mode, int32_t* found);
using QueryFunction = std::function<int32_t(int32_t sourceId, TransmitQueryInfo* info, int32_t mode, int32_t* found)>;

// The clients a source takes until the host sets its limit: the most that
// the host's settings allow.
inline constexpr int32_t kDefaultClientLimit = 50;

class Castline {
 public:
  Castline();
  ~Castline();  // stops the server
  Castline(const Castline&) = delete;
  Castline& operator=(const Castline&) = delete;

  // Before ServerRun.
  void SetQueryCallback(QueryFunction callback);
  // 0 running; kRunPortInUse when the port is taken;
  // kRunPortNeedsPrivilege when this process may not listen on it;
  // kRunFailed when the address cannot be used or the server already runs.
  int32_t ServerRun(const TransmitRunConfig& config);
  void ServerStop();
  // The port listened on; 0 while stopped.
  uint16_t ListenPort() const;

  // The most clients of a source at a time; kept until StopSource.
  int32_t SetSourceLimitedConn(int32_t sourceId, int32_t most);
  // Forgets a closed source's limit. A source that has clients again
  // (opened anew since it closed) is left alone.
  int32_t StopSource(int32_t sourceId);
  // The values of WM_TRANSMIT_STOP_CLIENT: ends the connection if it still
  // runs and frees it. 0 when done, -1 for a connection the engine does not
  // know.
  int32_t StopClient(uintptr_t wParam, intptr_t lParam);
  // 0 and the source's clients; -1 for a source that is not open.
  int32_t GetSourceClientCount(int32_t sourceId, int32_t* count);

  // The bytes a client's queue may hold beyond its socket's buffer
  // (Subscriber::kQueueLimit unless set); for clients that join later.
  void SetClientQueueLimit(size_t bytes);
  // How many connections the server holds and how long they may wait
  // (DefaultConnectionLimits unless set); for connections accepted later.
  void SetConnectionLimits(const serving::ConnectionLimits& limits);
  // Overall the least that the descriptor and thread budgets of the
  // process leave room for (two descriptors and two threads a connection),
  // a quarter of it kept for addresses that hold fewer than 8; from one
  // address as many as the suite's largest client holds (16 monitors of
  // 36 panes, two streams a pane, each with its event connection, besides
  // pop-up players, talk and control requests; Castline.cpp counts them).
  static serving::ConnectionLimits DefaultConnectionLimits();

 private:
  std::unique_ptr<Engine> engine_;
};

// The calls of the engine library, over one engine per process that
// OVTransmitLibSetup makes and OVTransmitLibClose stops and frees. Calls
// without an engine fail (-1) or do nothing.
int32_t OVTransmitLibSetup();
int32_t OVTransmitLibClose();
int32_t OVTransmitSetQueryCallback(TransmitQueryCallback callback);
int32_t OVTransmitServerRun(const TransmitRunConfig* config);
int32_t OVTransmitServerStop();
int32_t OVTransmitSetSourceLimitedConn(int32_t sourceId, int32_t most);
int32_t OVTransmitStopSource(int32_t sourceId);
int32_t OVTransmitStopClient(uintptr_t wParam, intptr_t lParam);
int32_t OVTransmitGetSourceClientCount(int32_t sourceId, int32_t* count);
// The process engine (null before OVTransmitLibSetup), for ListenPort.
Castline* OVTransmitEngine();

}  // namespace vimra::castline
