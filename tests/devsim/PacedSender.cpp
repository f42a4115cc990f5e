// Threads: the owner's thread starts and stops; the sending thread runs
// Run and the derived class's Send* and WaitUntil.
#include "PacedSender.h"

#include <algorithm>

namespace vimra::devsim {

PacedSender::~PacedSender() { StopSending(); }

void PacedSender::StartSending(int framesPerSecond, bool fast, bool audio) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  const int speed = fast ? 4 : 1;
  const Clock::duration frame = microseconds(1000000 / std::max(1, framesPerSecond) / speed);
  const Clock::duration audioStep = milliseconds(20 / speed);
  stop_ = false;
  thread_ = std::thread(&PacedSender::Run, this, frame, audioStep, audio);
}

void PacedSender::StopSending() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PacedSender::WaitUntil(Clock::time_point until) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_until(lock, until, [this] { return stop_.load(); });
}

void PacedSender::Run(Clock::duration frame, Clock::duration audioStep, bool withAudio) {
  Clock::time_point nextVideo = Clock::now();
  Clock::time_point nextAudio = nextVideo;
  while (!stop_) {
    const Clock::time_point now = Clock::now();
    // After a stall (a slow machine, a debugger) go on from now rather
    // than send a burst.
    if (now - nextVideo > std::chrono::seconds(1)) nextVideo = nextAudio = now;
    if (now >= nextVideo) {
      if (!SendVideo()) return;
      nextVideo += frame;
    }
    if (withAudio && now >= nextAudio) {
      if (!SendAudio()) return;
      nextAudio += audioStep;
    }
    WaitUntil(withAudio ? std::min(nextVideo, nextAudio) : nextVideo);
  }
}

}  // namespace vimra::devsim
