// Private to the wave layer: the device thread shared by every back-end and
// the back-end interface.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "JThread.h"
#include "Wave.h"

namespace vimra {

// Lets a back-end wait in real time and give up early when the device is
// reset or closed.
class WaveInterrupt {
 public:
  using Clock = std::chrono::steady_clock;
  // False when interrupted before `deadline`.
  bool SleepUntil(Clock::time_point deadline);
  bool Interrupted() const;
  void Interrupt();
  void Clear();

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool interrupted_ = false;  // guarded by mu_
};

// What one kind of device does with a block. Play, Capture and Drained run
// on the device thread only; Flush and Start run on the caller's thread while
// the device thread is outside Play and Capture.
class WaveBackend {
 public:
  virtual ~WaveBackend() = default;
  virtual const char* Kind() const = 0;
  // Input: capture begins (again, after a reset).
  virtual void Start() {}
  // Output: plays the bytes, returning when they have been played (or handed
  // to the hardware); may return early when interrupted. False when the
  // device failed.
  virtual bool Play(const uint8_t* data, size_t bytes, WaveInterrupt& interrupt) { return false; }
  // Input: fills at most `bytes` when their time has come. Returns the bytes
  // captured, 0 when the source has ended, -1 on failure or interruption.
  virtual long Capture(uint8_t* data, size_t bytes, WaveInterrupt& interrupt) { return -1; }
  // After a reset: drop what the hardware still holds (output) or stop
  // capturing until the next Start (input).
  virtual void Flush() {}
  // Output: every queued block has been played; the next one that comes
  // starts after a gap.
  virtual void Drained() {}
};

// The queue, the messages and the thread of one open device.
class WaveDevice {
 public:
  WaveDevice(bool output, const WaveFormat& format, std::unique_ptr<WaveBackend> backend, WaveCallback callback,
             const WaveTestSwitches& switches);
  ~WaveDevice();

  int Prepare(WaveBlock* block);
  int Unprepare(WaveBlock* block);
  int Queue(WaveBlock* block);
  int Start();
  int Reset();
  int Close();
  int QueuedCount() const;
  const char* Kind() const { return backend_->Kind(); }

 private:
  class Worker : public JThread {
   public:
    explicit Worker(WaveDevice* d) : d_(d) {}
    void* Thread() override;

   private:
    WaveDevice* d_;
  };

  void Run();
  bool CanWorkLocked() const;
  void FinishLocked(WaveBlock* block, uint32_t recorded);
  // Stops the back-end and gives every queued block back; leaves
  // resetting_ set for the caller to clear.
  void TakeBackAllLocked(std::unique_lock<std::mutex>& lock);

  const bool output_;
  const WaveFormat format_;
  const std::unique_ptr<WaveBackend> backend_;
  const WaveCallback callback_;
  const WaveTestSwitches switches_;
  WaveInterrupt interrupt_;
  Worker worker_{this};

  // --- guarded by mu_
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<WaveBlock*> queue_;                         // blocks in play/fill order
  std::deque<std::pair<WaveMsg, WaveBlock*>> messages_;  // waiting for the callback
  WaveBlock* busy_ = nullptr;                            // the block the back-end works on (queue_ front)
  bool resetting_ = false;                               // a Reset waits for the back-end to let go
  bool started_ = false;                                 // input: Start was called
  bool ended_ = false;                                   // input: the source has no more captures
  bool closing_ = false;
  bool closed_ = false;
  int captures_ = 0;
};

// Back-end factories; null with *result set when the device cannot be opened.
std::unique_ptr<WaveBackend> OpenPortAudioOutput(const WaveFormat& format, int* result);
std::unique_ptr<WaveBackend> OpenPortAudioInput(const WaveFormat& format, int* result);
int PortAudioInputCount();
std::unique_ptr<WaveBackend> OpenFileOutput(const std::string& path, const WaveFormat& format, bool fast, int* result);
std::unique_ptr<WaveBackend> OpenFileInput(const std::string& path, const WaveFormat& format, bool fast, int* result);

void CountBlockPlayed();
void CountCapture();
void CountOutputOpen();

}  // namespace vimra
