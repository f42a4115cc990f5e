/*
 * Asks a relay server over TCP which channel carries a device's stream. It resolves the relay,
 * opens a socket, sets send and receive limits and connects within a limit. It then sends one text
 * request, reads one reply and hands it to ParseRelayReply. Each failing step closes the socket
 * and returns its own negative code.
 */
#include "RelayQuery.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "NetUtil.h"
#include "RtspText.h"
#include "Trace.h"

namespace vimra::vidlink {

namespace {
constexpr int kRelayTimeoutMs = 1000;
}  // namespace

int32_t QueryRelayChannel(const char* relayHost, int32_t relayPort, const char* deviceHost, int32_t devicePort,
                          int32_t channel, const char* user, const char* password) {
  // The port range is checked before the port is narrowed to 16 bits.
  if (!relayHost || relayPort <= 0 || relayPort > 65535) return kRelayResolveFailed;
  // The request is lines of "key:value"; a line feed inside a value would
  // add lines of the caller's choosing.
  if (!IsSafeHeaderText(deviceHost) || !IsSafeHeaderText(user) || !IsSafeHeaderText(password)) return kRelaySendFailed;

  // Only the first resolved address is tried.
  AddrInfoPtr addr = Resolve(relayHost, static_cast<uint16_t>(relayPort), SOCK_STREAM);
  if (!addr) return kRelayResolveFailed;
  int fd = socket(addr->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kRelaySocketFailed;
  // The limits are set before connecting, so the send and the single recv below each block at most
  // one second.
  if (!SetSendTimeout(fd, kRelayTimeoutMs) || !SetReceiveTimeout(fd, kRelayTimeoutMs)) {
    CloseSocket(fd);
    return kRelaySocketFailed;
  }
  if (!ConnectWithTimeout(fd, addr->ai_addr, addr->ai_addrlen, kRelayTimeoutMs)) {
    CloseSocket(fd);
    return kRelayConnectFailed;
  }

  char request[1024];
  int n = std::snprintf(request, sizeof request,
                        "SYSTEM QUERY KEY\nhost:%s\nchannel:%d\nrtsp port:%d\nuser:%s\npsw:%s\nEND\n", deviceHost,
                        channel, devicePort, user, password);
  // A negative result, or one that filled the buffer, means the request did not fit; it is never
  // sent cut short.
  if (n < 0 || n >= static_cast<int>(sizeof request) || !SendAll(fd, request, static_cast<size_t>(n))) {
    CloseSocket(fd);
    return kRelaySendFailed;
  }

  char reply[1024];
  // A single recv of at most 1023 bytes, leaving room for the NUL; only what arrives in that one
  // call is parsed.
  ssize_t got = recv(fd, reply, sizeof reply - 1, 0);
  CloseSocket(fd);
  // A closed connection gives 0 bytes, which reaches the parser as an empty text.
  if (got < 0) return kRelayReceiveFailed;
  reply[got] = '\0';
  int32_t result = ParseRelayReply(reply);
  VTRACE_INFO("vidlink/relay", "relay %s:%d gave channel %d", relayHost, relayPort, result);
  return result;
}

}  // namespace vimra::vidlink
