// Switching a device's alarm output through its web server: one GET of
// "/goform/device?cmd=set&channel=N&alarmout.status=0|1" with the device
// request head, on the device's HTTP port (80 for RTSP port 554, else the
// RTSP port minus 2000), and a reply that holds "200 OK".
//
// Threads: SendAlarmOutput blocks for up to the three time-outs and runs on
// a device's request queue, never on the user-interface thread; the rest is
// free of state.
#pragma once

#include <cstdint>
#include <string>

#include "WebRequest.h"

namespace vimra {

// What the request needs of the device, copied on the user-interface thread.
struct AlarmOutputTarget {
  std::string host;  // dotted IPv4 or a name (resolved, IPv4 only)
  int32_t rtspPort = 554;
  int32_t channel = 1;
  std::string user;
  std::string password;
};

// How one request ended.
enum class AlarmOutputOutcome : int32_t {
  kDone = 0,    // the reply held "200 OK"
  kNoSocket,    // no socket: nothing is shown
  kConnect,     // no connection within the wait, or the host does not resolve
  kSocketMode,  // switching the socket's blocking mode failed
  kSend,        // sending the head failed (or no head could be built)
  kReceive,     // receiving the reply failed
  kRefused,     // a reply without "200 OK", or the connection closed without one
};

// "GET /goform/device?cmd=set&channel=%d&alarmout.status=%d HTTP/1.1".
std::string AlarmOutputRequestLine(int32_t channel, bool on);
// Base64 of "user:password"; empty when that text with its terminator would
// pass 255 characters.
std::string AlarmOutputCredential(const std::string& user, const std::string& password);

// The whole exchange: connect, send the head in one piece, one receive of
// at most 4095 bytes, and the "200 OK" check. The socket is closed in every
// case.
AlarmOutputOutcome SendAlarmOutput(const AlarmOutputTarget& target, bool on,
                                   const web::Timeouts& timeouts = web::Timeouts());

// The fixed English message of an outcome; null for kDone and kNoSocket.
const char* AlarmOutputMessage(AlarmOutputOutcome outcome);

}  // namespace vimra
