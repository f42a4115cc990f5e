// The sending thread of a simulated stream: one video frame per frame
// interval and, when the stream has audio, one audio packet per 20 ms, in
// real time; in fast mode (tests that only want the bytes) four times as
// fast, which UDP receivers still take without loss on a busy machine.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vimra::devsim {

class PacedSender {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~PacedSender();
  PacedSender() = default;
  PacedSender(const PacedSender&) = delete;
  PacedSender& operator=(const PacedSender&) = delete;

 protected:
  void StartSending(int framesPerSecond, bool fast, bool audio);
  // Ends the thread and joins it; derived classes call it before their own
  // members go.
  void StopSending();
  bool Stopping() const { return stop_.load(); }

  // Each false ends the thread (the peer is gone).
  virtual bool SendVideo() = 0;
  virtual bool SendAudio() = 0;
  // Waits until `until` or a stop. The default sleeps.
  virtual void WaitUntil(Clock::time_point until);

 private:
  void Run(Clock::duration frame, Clock::duration audio, bool withAudio);

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace vimra::devsim
