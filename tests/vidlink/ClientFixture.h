// Shared pieces of the library tests: a recorder of notifications reached
// through the user value, start records aimed at a simulator, a command runner.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CAVSource.h"
#include "CBufferConduit.h"
#include "ClientContext.h"
#include "DevSim.h"
#include "MediaStreamer.h"
#include "Vidlink.h"

namespace vimra::test {

// Collects the notifications of one client; the client's user value is its
// address.
class NotifyLog {
 public:
  void Add(int32_t cls, int32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(cls, value);
    cv_.notify_all();
  }
  // The values of class 1, in order.
  std::vector<int32_t> States() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int32_t> out;
    for (auto& e : events_)
      if (e.first == OVNET_EVT_STATE) out.push_back(e.second);
    return out;
  }
  // Waits until the class 1 values begin with `prefix`; true when they do
  // within timeoutMs.
  bool WaitForStates(const std::vector<int32_t>& prefix, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      std::vector<int32_t> states;
      for (auto& e : events_)
        if (e.first == OVNET_EVT_STATE) states.push_back(e.second);
      return states.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), states.begin());
    });
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }
  // The (class, value) pairs of every class but 1, in order.
  std::vector<std::pair<int32_t, int32_t>> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (auto& e : events_)
      if (e.first != OVNET_EVT_STATE) out.push_back(e);
    return out;
  }
  // Waits until at least `count` notifications of class `cls` came.
  bool WaitForClass(int32_t cls, size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      return static_cast<size_t>(
                 std::count_if(events_.begin(), events_.end(), [&](auto& e) { return e.first == cls; })) >= count;
    });
  }
  // Every (class, value) pair, in order.
  std::vector<std::pair<int32_t, int32_t>> AllEvents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<std::pair<int32_t, int32_t>> events_;
};

// Keeps what the simulator's PLAY hands to its streamer hook (on the
// connection's thread, just after the PLAY reply).
class PlayCapture {
 public:
  vimra::devsim::StreamerFactory Factory() {
    return [this](const vimra::devsim::RtspPlay& play,
                  vimra::devsim::Connection&) -> std::unique_ptr<vimra::devsim::Streamer> {
      std::lock_guard<std::mutex> lock(mutex_);
      play_ = play;
      seen_ = true;
      cv_.notify_all();
      return nullptr;
    };
  }
  bool Wait(vimra::devsim::RtspPlay* out, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return seen_; })) return false;
    *out = play_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  vimra::devsim::RtspPlay play_;
  bool seen_ = false;
};

// The callback stays the library's for the rest of the process, so it also
// hears the contexts of later cases that carry no log: those it ignores.
inline int RecordNotification(OVNET_HANDLE, int32_t cls, int32_t value, uintptr_t user) {
  if (NotifyLog* log = reinterpret_cast<NotifyLog*>(user)) log->Add(cls, value);
  return 0;
}

// Starts the library with the recording callback and the given timing.
inline void StartLibrary(int32_t connectSeconds = 5, int32_t attempts = 1, int32_t waitSeconds = 1) {
  OVNET_Startup(0, 0, &RecordNotification, 0);
  OVNET_SetWaitTime(connectSeconds, attempts, waitSeconds);
}

inline OVNET_ClientInfo MakeInfo(int16_t transport, uint16_t port, NotifyLog* log, const char* user = "admin",
                                 const char* password = "12345", int32_t channel = 1) {
  OVNET_ClientInfo info;
  std::memset(&info, 0, sizeof info);
  info.transport = transport;
  info.channel = channel;
  info.userValue = reinterpret_cast<uintptr_t>(log);
  std::snprintf(info.host, sizeof info.host, "127.0.0.1:%u", port);
  std::snprintf(info.user, sizeof info.user, "%s", user);
  std::snprintf(info.password, sizeof info.password, "%s", password);
  return info;
}

// A live client started against a simulator's port, stopped when it goes
// out of scope unless the test stopped it.
class TestClient {
 public:
  TestClient(int16_t transport, uint16_t port) {
    OVNET_ClientInfo info = MakeInfo(transport, port, &log);
    handle = OVNET_ClientStart(&info);
  }
  ~TestClient() { Stop(); }
  int32_t Stop() {
    OVNET_HANDLE h = handle;
    handle = nullptr;
    return OVNET_ClientStop(h);
  }

  NotifyLog log;
  OVNET_HANDLE handle = nullptr;
};

// Binds a UDP socket to the port on the any-address for as long as it
// lives (it may fail when someone else holds the port: the port is taken
// either way).
class UdpPortHolder {
 public:
  explicit UdpPortHolder(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  ~UdpPortHolder() { close(fd_); }

 private:
  int fd_;
};

// Runs a shell command and returns what it wrote to stdout.
inline std::string RunCommand(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return std::string();
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A conduit that keeps everything written to it, frame by frame, and gives
// nothing to readers, so that the client's own display and sound threads
// cannot take what a test wants to see.
class TapConduit : public vimra::vidlink::CIConduit {
 public:
  bool Create(int32_t, int32_t, int32_t, int32_t) override { return true; }
  void Free() override {}
  void Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
    open_.clear();
    bytes_.clear();
    ++resets_;
  }
  void SetSpaceSignal(int32_t) override {}
  int32_t Read(void*, int32_t, int32_t*, uint32_t) override { return 0; }
  bool Write(const void* data, int32_t length, int32_t endOfFrame, uint32_t, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failWrites_) return false;
    open_.append(static_cast<const char*>(data), static_cast<size_t>(length));
    bytes_.append(static_cast<const char*>(data), static_cast<size_t>(length));
    if (endOfFrame == 1) {
      frames_.push_back(std::move(open_));
      open_.clear();
    }
    cv_.notify_all();
    return true;
  }
  int32_t GetFilled() override { return 0; }
  int32_t GetFrameCount() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(frames_.size());
  }
  void EndFrame(uint32_t, uint32_t) override {}
  int32_t ReadFrame(void*, int32_t, int32_t*, vimra::vidlink::FrameRecord*, uint32_t) override { return 0; }
  void Wake() override {}

  // Waits until at least n frames (or n bytes) came; false after timeoutMs.
  bool WaitFrames(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_.size() >= n; });
  }
  bool WaitBytes(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return bytes_.size() >= n; });
  }
  std::vector<std::string> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::string Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  int Resets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
  }
  // A full conduit: every write fails.
  void FailWrites(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failWrites_ = fail;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> frames_;
  std::string open_;
  std::string bytes_;
  int resets_ = 0;
  bool failWrites_ = false;
};

// A live client's source built as the start export builds it, with tap
// conduits in place of the real ones. Audio is on.
class SourceHarness {
 public:
  SourceHarness(int16_t transport, const std::string& hostField) {
    ctx.info.transport = transport;
    ctx.info.channel = 1;
    ctx.info.userValue = reinterpret_cast<uintptr_t>(&log);
    std::snprintf(ctx.info.host, sizeof ctx.info.host, "%s", hostField.c_str());
    std::snprintf(ctx.info.user, sizeof ctx.info.user, "admin");
    std::snprintf(ctx.info.password, sizeof ctx.info.password, "12345");
    vimra::vidlink::SplitHostField(ctx.info.host, ctx.host, &ctx.port);
    ctx.self = &ctx;
    ctx.videoConduitView = &video;
    ctx.audioConduitView = &audio;
    ctx.audioOn = 1;
  }
  ~SourceHarness() { Stop(); }
  bool Start() {
    source_ = vimra::vidlink::CreateLiveSource(&ctx);
    return source_ && source_->Start() == 1 && source_->StartThread() == 0;
  }
  void Stop() {
    if (!source_) return;
    source_->Stop();
    source_->Cleanup();
    source_.reset();
  }

  NotifyLog log;
  TapConduit video;
  TapConduit audio;
  vimra::vidlink::ClientContext ctx;

 private:
  std::unique_ptr<vimra::vidlink::CAVSource> source_;
};

inline std::string Host(const vimra::devsim::DevSim& sim) { return "127.0.0.1:" + std::to_string(sim.Port()); }

// A simulator that streams the samples, and a client source playing it.
struct Playing {
  Playing(vimra::devsim::DevSimOptions options, int16_t transport) : sim(std::move(options)) {
    sim.SetStreamerFactory(vimra::devsim::MediaStreamerFactory(sim));
    started = sim.Start();
    StartLibrary();
    client = std::make_unique<SourceHarness>(transport, Host(sim));
    started = started && client->Start();
  }
  vimra::devsim::DevSim sim;
  std::unique_ptr<SourceHarness> client;
  bool started = false;
};

// A UDP port that was free a moment ago.
inline uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

inline int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace vimra::test
