// Threads: the callers of the four calls (serialised by controlMutex_), the
// capture thread, and one thread per stream. streamsMutex_ guards the
// streams the capture feeds; callbackMutex_ the callback. Lock order:
// controlMutex_, then streamsMutex_, then a stream's own lock; the callback
// is copied under callbackMutex_ and called without any lock.
#include "OVAudio.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "BroadcastStream.h"
#include "Trace.h"
#include "WaveRecorder.h"

namespace vimra {

namespace {

using ovaudio::BroadcastStream;
using ovaudio::PcmBlock;

constexpr char kModule[] = "ovaudio";
constexpr size_t kMaxHost = 127;
// The first captures carry the click of the microphone opening.
constexpr int kDroppedCaptures = 2;

// The one capture of the PC's recording source, handed to every stream.
class Capture : public JThread {
 public:
  explicit Capture(std::function<void(const PcmBlock&)> fanOut) : fanOut_(std::move(fanOut)) {}
  ~Capture() override { StopCapture(); }

  void StartCapture() {
    if (IsRunning()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = false;
    }
    Start("ova-capture");
  }
  void StopCapture() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    Join();
  }

 protected:
  void* Thread() override {
    while (!Stopping()) {
      vidlink::WaveRecorder recorder;
      if (!recorder.Start()) {
        // No recording source (yet): the streams stay connected and silent.
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(ovaudio::RetryWaitMs()), [this] { return stop_; });
        continue;
      }
      int dropped = 0;
      PcmBlock block;
      while (!Stopping()) {
        if (!recorder.Read(block.data())) continue;
        if (dropped < kDroppedCaptures) {
          ++dropped;
          continue;
        }
        fanOut_(block);
      }
      recorder.Stop();
    }
    return nullptr;
  }

 private:
  bool Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
  }

  const std::function<void(const PcmBlock&)> fanOut_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

class Engine {
 public:
  Engine() : capture_([this](const PcmBlock& block) { FanOut(block); }) {}

  void SetCallback(OVAudioMsgCallback callback) {
    auto shared = callback ? std::make_shared<const OVAudioMsgCallback>(std::move(callback)) : nullptr;
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_ = std::move(shared);
  }

  OVAudioHandle StartStream(const char* host, uint16_t port, int channel) {
    if (!host || !*host || std::strlen(host) > kMaxHost || port == 0) return 0;
    std::lock_guard<std::mutex> control(controlMutex_);
    const OVAudioHandle handle = nextHandle_++;
    auto stream =
        std::make_shared<BroadcastStream>(host, port, channel, [this, handle](int code) { Tell(handle, code); });
    if (!stream->StartStream()) {
      VTRACE_ERROR(kModule, "no thread for the stream to %s:%u", host, port);
      return 0;
    }
    {
      std::lock_guard<std::mutex> lock(streamsMutex_);
      streams_[handle] = stream;
    }
    capture_.StartCapture();
    return handle;
  }

  int StopStream(OVAudioHandle handle) {
    std::lock_guard<std::mutex> control(controlMutex_);
    std::shared_ptr<BroadcastStream> stream;
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(streamsMutex_);
      auto it = streams_.find(handle);
      if (it == streams_.end()) return 0;
      stream = std::move(it->second);
      streams_.erase(it);
      last = streams_.empty();
    }
    stream->Stop();
    if (last) capture_.StopCapture();
    return 1;
  }

  int Count() {
    std::lock_guard<std::mutex> lock(streamsMutex_);
    return static_cast<int>(streams_.size());
  }

 private:
  void FanOut(const PcmBlock& block) {
    std::lock_guard<std::mutex> lock(streamsMutex_);
    for (auto& [handle, stream] : streams_) stream->Push(block);
  }

  void Tell(OVAudioHandle handle, int code) {
    std::shared_ptr<const OVAudioMsgCallback> callback;
    {
      std::lock_guard<std::mutex> lock(callbackMutex_);
      callback = callback_;
    }
    if (callback) (*callback)(handle, code, 0, 0);
  }

  std::mutex controlMutex_;
  OVAudioHandle nextHandle_ = 1;  // guarded by controlMutex_
  std::mutex streamsMutex_;
  std::map<OVAudioHandle, std::shared_ptr<BroadcastStream>> streams_;  // guarded by streamsMutex_
  std::mutex callbackMutex_;
  std::shared_ptr<const OVAudioMsgCallback> callback_;  // guarded by callbackMutex_
  Capture capture_;
};

// Lives for the whole process: streams may still be told about while the
// program ends.
Engine& TheEngine() {
  static Engine* engine = new Engine;
  return *engine;
}

}  // namespace

int OVAudio_Startup() {
  TheEngine();
  return 1;
}

void OVAudio_RegistMsgCallback(OVAudioMsgCallback callback) { TheEngine().SetCallback(std::move(callback)); }

OVAudioHandle OVClient2S_Start(const char* host, uint16_t port, void* context, int channel) {
  return TheEngine().StartStream(host, port, channel);
}

int OVClient2S_Stop(OVAudioHandle handle) { return TheEngine().StopStream(handle); }

int OVAudio_StreamCount() { return TheEngine().Count(); }

void OVAudio_SetRetryWaitForTest(uint32_t ms) { ovaudio::SetRetryWaitMs(ms); }

}  // namespace vimra
