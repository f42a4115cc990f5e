/*
 * Switches a device's alarm output on or off over HTTP. SendAlarmOutput connects to the web port
 * derived from the device's RTSP port, sends one GET request with the channel, the status and the
 * device credential, and reads one reply. Each failing step becomes an AlarmOutputOutcome, which
 * AlarmOutputMessage turns into the text to show, or null when nothing is shown.
 */
#include "AlarmOutput.h"

#include <cstdio>

#include "Util.h"

namespace vimra {

namespace {

// The request line's buffer: the channel number cannot make it longer.
constexpr size_t kRequestLineBytes = 256;
// The credential's text with its terminator.
constexpr size_t kCredentialChars = 255;
// One receive into a zeroed buffer of 4096 bytes keeps its terminator.
constexpr size_t kReplyBytes = 4095;

// Resolve and connect failures both become kConnect; kClosed falls through to kRefused.
AlarmOutputOutcome FromStatus(web::Status status) {
  switch (status) {
    case web::Status::kOk: return AlarmOutputOutcome::kDone;
    case web::Status::kNoSocket: return AlarmOutputOutcome::kNoSocket;
    case web::Status::kResolve:
    case web::Status::kConnect: return AlarmOutputOutcome::kConnect;
    case web::Status::kSocketMode: return AlarmOutputOutcome::kSocketMode;
    case web::Status::kSend: return AlarmOutputOutcome::kSend;
    case web::Status::kReceive: return AlarmOutputOutcome::kReceive;
    case web::Status::kClosed: break;
  }
  return AlarmOutputOutcome::kRefused;
}

}  // namespace

std::string AlarmOutputRequestLine(int32_t channel, bool on) {
  char line[kRequestLineBytes];
  std::snprintf(line, sizeof line, "GET /goform/device?cmd=set&channel=%d&alarmout.status=%d HTTP/1.1", channel,
                on ? 1 : 0);
  return line;
}

std::string AlarmOutputCredential(const std::string& user, const std::string& password) {
  // Too long a pair gives an empty credential rather than a cut one: a 100-character user and a
  // 154-character password need 100 + 1 + 154 + 1 = 256, over 255.
  if (user.size() + 1 + password.size() + 1 > kCredentialChars) return std::string();
  return web::DeviceCredential(user, password);
}

AlarmOutputOutcome SendAlarmOutput(const AlarmOutputTarget& target, bool on, const web::Timeouts& timeouts) {
  web::Exchange exchange;
  uint32_t address = 0;
  const web::Status connected = exchange.Connect(target.host, web::DeviceHttpPort(target.rtspPort), timeouts, &address);
  if (connected != web::Status::kOk) return FromStatus(connected);
  const std::optional<std::string> head =
      web::BuildRequestHead(web::HeadKind::kClient, AlarmOutputRequestLine(target.channel, on), IpToString(address),
                            AlarmOutputCredential(target.user, target.password));
  if (!head) return AlarmOutputOutcome::kSend;
  const web::Status sent = exchange.Send(*head);
  if (sent != web::Status::kOk) return FromStatus(sent);
  std::string reply;
  const web::Status received = exchange.Receive(&reply, kReplyBytes);
  // Only a receive failure ends here; any other status, a closed connection included, still has
  // its reply judged, so an empty or non-OK reply gives kRefused.
  if (received == web::Status::kReceive) return AlarmOutputOutcome::kReceive;
  return web::IsOkReply(reply) ? AlarmOutputOutcome::kDone : AlarmOutputOutcome::kRefused;
}

const char* AlarmOutputMessage(AlarmOutputOutcome outcome) {
  switch (outcome) {
    case AlarmOutputOutcome::kDone:
    // kNoSocket shows nothing, like kDone; a refusal has no web status of its own and gets a fixed
    // text.
    case AlarmOutputOutcome::kNoSocket: return nullptr;
    case AlarmOutputOutcome::kConnect: return web::StatusMessage(web::Status::kConnect);
    case AlarmOutputOutcome::kSocketMode: return web::StatusMessage(web::Status::kSocketMode);
    case AlarmOutputOutcome::kSend: return web::StatusMessage(web::Status::kSend);
    case AlarmOutputOutcome::kReceive: return web::StatusMessage(web::Status::kReceive);
    case AlarmOutputOutcome::kRefused: break;
  }
  return "Set Alarm status failed!";
}

}  // namespace vimra
