// The relay engine between the device simulator and its clients, on
// loopback: a simulator streaming the samples (Digest login admin/12345),
// a table of devices the host's look-up would read, the engine with a
// recording window, and a plain RTSP client for the requests a test wants
// to see answered one by one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Castline.h"
#include "DevSim.h"
#include "FakeWindow.h"
#include "MediaStreamer.h"

namespace vimra::test {

struct DeviceRow {
  int32_t id = 0;
  int32_t type = 3;
  std::string host;
  int32_t rtspPort = 554;
  int32_t channelNum = 0;
  std::string user;
  std::string password;
};

// The look-ups of the relay host, over `rows`.
inline castline::QueryFunction LookupOver(const std::vector<DeviceRow>* rows) {
  return [rows](int32_t source, castline::TransmitQueryInfo* info, int32_t mode, int32_t* found) {
    for (const DeviceRow& r : *rows) {
      if (mode == castline::kSourceToDevice && r.id == source / 10 * 10) {
        std::snprintf(info->host, sizeof info->host, "%s", r.host.c_str());
        std::snprintf(info->user, sizeof info->user, "%s", r.user.c_str());
        std::snprintf(info->password, sizeof info->password, "%s", r.password.c_str());
        info->channel = r.channelNum + (source != r.id ? 4 : 0);
        info->rtspPort = static_cast<uint16_t>(r.rtspPort);
        info->value4 = 1;
        *found = 1;
        return 1;
      }
      if (mode == castline::kDeviceToSource && r.type != 1 && r.host == info->host && r.rtspPort == info->rtspPort &&
          r.channelNum == info->channel % 4) {
        info->sourceId = r.id + (info->channel - info->channel % 4);
        *found = 1;
        return 1;
      }
    }
    *found = 0;
    return 1;
  };
}

// A blocking TCP client of the relay.
class RawClient {
 public:
  // `receiveBuffer` > 0 makes the client's socket buffer that small;
  // `from` is the loopback address it comes from (127.0.0.1 when null).
  explicit RawClient(uint16_t port, int receiveBuffer = 0, const char* from = nullptr) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    if (from) {
      inet_pton(AF_INET, from, &at.sin_addr);
      bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    }
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~RawClient() { close(fd_); }
  bool Connected() const { return connected_; }
  int Fd() const { return fd_; }

  bool Send(const std::string& text) {
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t)text.size();
  }
  // Everything until the peer closes (or the time-out).
  std::string ReadAll() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd_, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // True when the relay closes the connection before sending anything;
  // false when something comes or the time-out passes.
  bool ClosedByRelay() {
    char byte;
    ssize_t n;
    while ((n = recv(fd_, &byte, 1, 0)) < 0 && errno == EINTR) {}
    return n == 0 && buffer_.empty();
  }
  // The bytes through the next `end`; empty when it does not come.
  std::string Until(const std::string& end) {
    while (buffer_.find(end) == std::string::npos)
      if (!Fill()) return std::string();
    const size_t length = buffer_.find(end) + end.size();
    std::string text = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return text;
  }
  // One RTSP reply: the head and the body its Content-Length announces.
  std::string Reply() {
    while (buffer_.find("\r\n\r\n") == std::string::npos)
      if (!Fill()) return std::string();
    const size_t head = buffer_.find("\r\n\r\n") + 4;
    size_t body = 0;
    const size_t at = buffer_.find("Content-Length: ");
    if (at != std::string::npos && at < head) body = std::strtoul(buffer_.c_str() + at + 16, nullptr, 10);
    while (buffer_.size() < head + body)
      if (!Fill()) return std::string();
    std::string reply = buffer_.substr(0, head + body);
    buffer_.erase(0, head + body);
    return reply;
  }
  // A request without waiting for its reply (read later with Reply()).
  bool Ask(const std::string& method, const std::string& uri, const std::string& headers = std::string()) {
    return Send(method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n" + headers + "\r\n");
  }
  std::string Request(const std::string& method, const std::string& uri, const std::string& headers = std::string()) {
    Ask(method, uri, headers);
    return Reply();
  }
  // One interleaved unit; false when none comes.
  bool Unit(uint8_t* channel, std::string* packet) {
    while (buffer_.size() < 4)
      if (!Fill()) return false;
    if (buffer_[0] != '$') return false;
    *channel = static_cast<uint8_t>(buffer_[1]);
    const size_t length = (static_cast<uint8_t>(buffer_[2]) << 8) | static_cast<uint8_t>(buffer_[3]);
    while (buffer_.size() < 4 + length)
      if (!Fill()) return false;
    *packet = buffer_.substr(4, length);
    buffer_.erase(0, 4 + length);
    return true;
  }

 private:
  bool Fill() {
    char buf[16384];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
  int cseq_ = 0;
};

inline std::string RelayQueryMessage(const std::string& host, int port, int channel, const std::string& user,
                                     const std::string& password) {
  return "SYSTEM QUERY KEY\nhost:" + host + "\nchannel:" + std::to_string(channel) +
         "\nrtsp port:" + std::to_string(port) + "\nuser:" + user + "\npsw:" + password + "\nEND\n";
}

// A header of an RTSP reply; empty when absent.
inline std::string Header(const std::string& reply, const std::string& name) {
  const size_t at = reply.find("\r\n" + name + ": ");
  if (at == std::string::npos) return std::string();
  const size_t from = at + name.size() + 4;
  return reply.substr(from, reply.find("\r\n", from) - from);
}

// DESCRIBE, SETUP of the video track, PLAY; the last reply.
inline std::string Play(RawClient& c, const std::string& url) {
  c.Request("DESCRIBE", url);
  const std::string setup =
      c.Request("SETUP", url + "/trackID=1", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
  const std::string session = Header(setup, "Session").substr(0, Header(setup, "Session").find(';'));
  return c.Request("PLAY", url, "Session: " + session + "\r\n");
}

// The simulator, the device table with the simulator as device 230
// (channel 1), and the relay listening on 127.0.0.1.
struct RelayRig {
  explicit RelayRig(devsim::DevSimOptions options = Fast()) : sim(std::move(options)) {
    sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
    started = sim.Start();
    rows.push_back(DeviceRow{230, 3, "127.0.0.1", sim.Port(), 1, "admin", "12345"});
    relay.SetQueryCallback(LookupOver(&rows));
    castline::TransmitRunConfig config;
    std::strcpy(config.listenAddress, "127.0.0.1");
    config.window = window->Handle();
    started = started && relay.ServerRun(config) == 0;
  }
  static devsim::DevSimOptions Fast() {
    devsim::DevSimOptions o;
    o.fast = true;
    return o;
  }
  uint16_t Port() const { return relay.ListenPort(); }
  std::string Url(int source = 230) const {
    return "rtsp://127.0.0.1:" + std::to_string(Port()) + "/" + std::to_string(source);
  }
  // The query for device 230 from this machine.
  std::string Query(const std::string& password = "12345") {
    RawClient c(Port());
    c.Send(RelayQueryMessage("127.0.0.1", sim.Port(), 1, "admin", password));
    return c.ReadAll();
  }
  // The messages of one number that came to the window.
  std::vector<FakeWindow::Message> MessagesOf(uint32_t msg) const {
    std::vector<FakeWindow::Message> out;
    for (const auto& m : window->Messages())
      if (m.msg == msg) out.push_back(m);
    return out;
  }

  devsim::DevSim sim;
  std::vector<DeviceRow> rows;
  std::shared_ptr<FakeWindow> window = FakeWindow::Create();
  castline::Castline relay;
  bool started = false;
};

}  // namespace vimra::test
