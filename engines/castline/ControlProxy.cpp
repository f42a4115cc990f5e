// The relay query and the "CMD:" connections of relayed clients, each on
// its connection's thread. A control connection is passed to the device
// once its first message has the device's channel; from then on the bytes
// go both ways unchanged (replies, events, keep-alives, talk audio) until
// either side closes or the engine stops.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "Engine.h"
#include "NetUtil.h"
#include "RelayText.h"
#include "SocketReader.h"
#include "Trace.h"

namespace vimra::castline {

namespace {

constexpr char kModule[] = "castline";
constexpr size_t kLongestQuery = 1024;
constexpr size_t kLongestMessage = 8192;
constexpr int kDeviceConnectMs = 3000;
constexpr size_t kRelayChunk = 16384;

bool SendText(int fd, const std::string& text) { return vidlink::SendAll(fd, text.data(), text.size()); }

// A TCP connection to the device; -1 when it cannot be made.
int ConnectDevice(const TransmitQueryInfo& device) {
  vidlink::AddrInfoPtr addr = vidlink::Resolve(device.host, device.rtspPort, SOCK_STREAM);
  if (!addr) return -1;
  const int fd = socket(addr->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!vidlink::ConnectWithTimeout(fd, addr->ai_addr, addr->ai_addrlen, kDeviceConnectMs)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Copies what either side sends to the other until one of them closes.
void RelayBothWays(int client, int device) {
  char buffer[kRelayChunk];
  pollfd fds[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !vidlink::SendAll(fds[1 - i].fd, buffer, static_cast<size_t>(n))) return;
    }
  }
}

}  // namespace

void ServeRelayQuery(Engine& engine, Connection& connection, SocketReader& reader) {
  std::string text;
  if (!reader.ReadUntil("END\n", &text, kLongestQuery)) return;
  RelayQueryText query;
  int32_t source = 0;
  TransmitQueryInfo device;
  // Only the device's own account gets its stream.
  const bool ok = ParseRelayQuery(text, &query) &&
                  engine.FindSource(query.host, query.rtspPort, query.channel, &source) &&
                  engine.Lookup(source, &device) && SameSecret(query.user, device.user) &&
                  SameSecret(query.password, device.password);
  if (!ok) {
    VTRACE_WARN(kModule, "relay query refused");
    SendText(connection.Fd(), "SYSTEM ERROR\n");
    return;
  }
  engine.Grant(connection.Peer(), source);
  SendText(connection.Fd(), "SYSTEM OK\nchannel:" + std::to_string(source) + "\n");
}

void ServeControl(Engine& engine, Connection& connection, SocketReader& reader) {
  std::string text;
  ControlMessage message;
  if (!reader.ReadUntil("END\n", &text, kLongestMessage) || !ParseControlMessage(text, &message)) return;
  if (ChannelField(message.name) < 0) return;
  int32_t source = 0;
  if (message.name == "ALIVE") {
    // The event channel names the client's session with the relay: the
    // device knows the relay's session with it.
    std::string upstream;
    if (message.lines.empty() || message.lines[0].fields.empty() ||
        !engine.SessionSource(message.lines[0].fields[0], connection.Peer(), &source, &upstream))
      return;
    message.lines[0].fields[0] = upstream;
  } else {
    const int64_t channel = MessageChannel(message);
    if (channel <= 0 || channel > INT32_MAX) return;
    source = static_cast<int32_t>(channel);
    if (!engine.MayControl(connection.Peer(), source)) {
      VTRACE_WARN(kModule, "CMD:%s for source %d refused", message.name.c_str(), source);
      return;
    }
  }
  TransmitQueryInfo device;
  if (!engine.Lookup(source, &device)) return;
  SetMessageChannel(&message, device.channel);

  const int fd = ConnectDevice(device);
  if (fd < 0) return;
  if (connection.AddDeviceSocket(fd)) {
    // Talk audio may follow the request at once.
    if (SendText(fd, FormatControlMessage(message) + reader.TakeBuffered())) {
      vidlink::SetReceiveTimeout(connection.Fd(), 0);
      RelayBothWays(connection.Fd(), fd);
    }
    connection.RemoveDeviceSocket(fd);
  }
  close(fd);
}

}  // namespace vimra::castline
