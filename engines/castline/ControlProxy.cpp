// The relay query and the "CMD:" connections of relayed clients, each on
// its connection's thread.
//
// A control connection belongs to the source its first message names, and
// to the device of that source. Every message the client sends on it is
// checked on its own (a command the suite's clients send, for that source,
// from an address that may control it) and passed with the device's
// channel; anything else ends the connection. What the device sends goes
// to the client unchanged. Only after the device has accepted a talk
// request do the bytes go both ways unchecked (the talk audio), until
// either side closes or the engine stops. A client that sends nothing for
// the idle limit (the event channel's keep-alives come every 10 s), or
// takes nothing of what the device sends for as long, is ended.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "Engine.h"
#include "NetUtil.h"
#include "RelayText.h"
#include "SocketReader.h"
#include "TalkProtocol.h"
#include "Trace.h"

namespace vimra::castline {

namespace {

constexpr char kControlModule[] = "castline";
constexpr size_t kLongestQuery = 1024;
constexpr size_t kLongestMessage = 8192;
constexpr int kDeviceConnectMs = 3000;
constexpr size_t kRelayChunk = 16384;
// The device's answer to a talk request is two short lines.
constexpr size_t kLongestTalkReply = 1024;
// What a client may send after its talk request before the device answers.
constexpr size_t kLongestEarlyTalk = 64 * 1024;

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

// Copies what either side sends to the other until one of them closes, or
// the client sends nothing for `idleMs` (a talking client sends its sound
// all the time).
void RelayBothWays(int client, int device, int idleMs) {
  char buffer[kRelayChunk];
  pollfd fds[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
  serving::Deadline idle = serving::DeadlineIn(idleMs);
  for (;;) {
    const int n = poll(fds, 2, serving::MillisecondsLeft(idle));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n == 0) {
      VTRACE_WARN(kControlModule, "a talking client sent nothing for %d ms: connection ended", idleMs);
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || !vidlink::SendAll(fds[1 - i].fd, buffer, static_cast<size_t>(got))) return;
      if (i == 0) idle = serving::DeadlineIn(idleMs);
    }
  }
}

// Checks one message of the peer and puts the device's values in place of
// the relay's. Returns the source it is for, 0 for a keep-alive of the
// event channel (which names none), or -1 when it may not pass.
int32_t AdmitMessage(Engine& engine, const sockaddr_storage& peer, ControlMessage* message) {
  const int field = ChannelField(message->name);
  if (field < 0) return -1;
  if (message->name == "ALIVE") {
    if (message->lines.empty()) return 0;
    // The registration names the client's session with the relay: the
    // device knows the relay's session with it.
    ControlMessage::Line& line = message->lines[0];
    int32_t source = 0;
    std::string upstream;
    if (message->lines.size() != 1 || line.fields.empty() ||
        !engine.SessionSource(line.fields[0], peer, &source, &upstream))
      return -1;
    line.fields[0] = upstream;
    return source;
  }
  // Every line names the channel, and all the same one.
  const int64_t channel = MessageChannel(*message);
  if (channel <= 0 || channel > INT32_MAX) return -1;
  for (const ControlMessage::Line& line : message->lines) {
    if (line.fields.size() <= static_cast<size_t>(field) ||
        line.fields[static_cast<size_t>(field)] != message->lines[0].fields[static_cast<size_t>(field)])
      return -1;
  }
  const int32_t source = static_cast<int32_t>(channel);
  return engine.MayControl(peer, source) ? source : -1;
}

// The device's answer to a talk request, among the bytes the device sends:
// its first two lines.
class TalkReplyWatch {
 public:
  void Await() {
    waiting_ = true;
    seen_.clear();
  }
  bool Waiting() const { return waiting_; }

  // True when the bytes complete an answer that accepts the talk. An
  // answer that refuses it, or bytes that are none, end the wait.
  bool Accepted(const char* data, size_t length) {
    if (!waiting_) return false;
    seen_.append(data, std::min(length, kLongestTalkReply + 1 - seen_.size()));
    const size_t first = seen_.find('\n');
    const size_t second = first == std::string::npos ? first : seen_.find('\n', first + 1);
    if (second == std::string::npos) {
      if (seen_.size() > kLongestTalkReply) waiting_ = false;
      return false;
    }
    waiting_ = false;
    bool sendsAudio = false;
    return vidlink::ParseTalkReply(seen_.substr(0, second + 1).c_str(), &sendsAudio);
  }

 private:
  bool waiting_ = false;
  std::string seen_;
};

// A control connection after its first message went to the device.
class ControlRelay {
 public:
  ControlRelay(Engine& engine, Connection& connection, int32_t source, int32_t deviceChannel, int device)
      : engine_(engine), connection_(connection), source_(source), deviceChannel_(deviceChannel), device_(device) {}

  // `first` has been sent; `rest` is what the client sent after it.
  void Run(const ControlMessage& first, std::string rest) {
    fromClient_ = std::move(rest);
    if (first.name == "TALK") talk_.Await();
    char buffer[kRelayChunk];
    pollfd fds[2] = {{connection_.Fd(), POLLIN, 0}, {device_, POLLIN, 0}};
    // The client must send something within the idle limit: the event
    // channel's keep-alives come every 10 s.
    serving::Deadline idle = serving::DeadlineIn(connection_.Limits().idleMs);
    for (;;) {
      if (!talk_.Waiting() && !PassMessages()) return;
      // A message once begun comes whole in time.
      const bool partial = !talk_.Waiting() && !fromClient_.empty();
      if (partial && !messageDue_) messageDue_ = serving::DeadlineIn(connection_.Limits().requestMs);
      if (!partial) messageDue_.reset();
      const serving::Deadline due = messageDue_ ? std::min(*messageDue_, idle) : idle;
      const int n = poll(fds, 2, serving::MillisecondsLeft(due));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      if (n == 0) {
        if (messageDue_ && *messageDue_ <= idle)
          VTRACE_WARN(kControlModule, "CMD: connection for source %d left a message unfinished", source_);
        else
          VTRACE_WARN(kControlModule, "CMD: connection for source %d sent nothing for %d ms: connection ended", source_,
                      connection_.Limits().idleMs);
        return;
      }
      if (fds[0].revents != 0) {
        const ssize_t got = recv(connection_.Fd(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        idle = serving::DeadlineIn(connection_.Limits().idleMs);
        fromClient_.append(buffer, static_cast<size_t>(got));
        if (talk_.Waiting() && fromClient_.size() > kLongestEarlyTalk) return;
      }
      if (fds[1].revents != 0) {
        const ssize_t got = recv(device_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || !vidlink::SendAll(connection_.Fd(), buffer, static_cast<size_t>(got))) return;
        if (talk_.Accepted(buffer, static_cast<size_t>(got))) {
          // The talk audio: frames, not messages, from here on.
          if (!SendText(device_, fromClient_)) return;
          fromClient_.clear();
          RelayBothWays(connection_.Fd(), device_, connection_.Limits().idleMs);
          return;
        }
      }
    }
  }

 private:
  // Passes every whole message the client has sent; false when one may
  // not pass (the connection ends) or the device cannot take it.
  bool PassMessages() {
    for (;;) {
      const size_t end = fromClient_.find("\nEND\n");
      if (end == std::string::npos) return fromClient_.size() < kLongestMessage;
      const std::string text = fromClient_.substr(0, end + 5);
      fromClient_.erase(0, end + 5);
      messageDue_.reset();
      ControlMessage message;
      const int32_t source =
          ParseControlMessage(text, &message) ? AdmitMessage(engine_, connection_.Peer(), &message) : -1;
      if (source != 0 && source != source_) {
        VTRACE_WARN(kControlModule, "CMD:%s on a connection for source %d refused", message.name.c_str(), source_);
        return false;
      }
      SetMessageChannel(&message, deviceChannel_);
      if (!SendText(device_, FormatControlMessage(message))) return false;
      if (message.name == "TALK") {
        talk_.Await();
        return true;
      }
    }
  }

  Engine& engine_;
  Connection& connection_;
  const int32_t source_;
  const int32_t deviceChannel_;
  const int device_;
  std::string fromClient_;
  std::optional<serving::Deadline> messageDue_;
  TalkReplyWatch talk_;
};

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
    VTRACE_WARN(kControlModule, "relay query refused");
    SendText(connection.Fd(), "SYSTEM ERROR\n");
    return;
  }
  engine.Grant(connection.Peer(), source);
  SendText(connection.Fd(), "SYSTEM OK\nchannel:" + std::to_string(source) + "\n");
}

void ServeControl(Engine& engine, Connection& connection, SocketReader& reader) {
  std::string text;
  ControlMessage message;
  if (!reader.ReadUntil("\nEND\n", &text, kLongestMessage) || !ParseControlMessage(text, &message)) return;
  const int32_t source = AdmitMessage(engine, connection.Peer(), &message);
  if (source <= 0) {
    VTRACE_WARN(kControlModule, "CMD:%s refused", message.name.c_str());
    return;
  }
  TransmitQueryInfo device;
  if (!engine.Lookup(source, &device)) return;
  SetMessageChannel(&message, device.channel);

  const int fd = ConnectDevice(device);
  if (fd < 0) return;
  if (connection.AddDeviceSocket(fd)) {
    reader.ClearDeadline();
    // A client that takes nothing of what the device sends holds the
    // connection no longer than one that sends nothing.
    vidlink::SetSendTimeout(connection.Fd(), connection.Limits().idleMs);
    if (SendText(fd, FormatControlMessage(message))) {
      ControlRelay relay(engine, connection, source, device.channel, fd);
      relay.Run(message, reader.TakeBuffered());
    }
    connection.RemoveDeviceSocket(fd);
  }
  close(fd);
}

}  // namespace vimra::castline
