// Threads: see PacingClock.h.
#include "PacingClock.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "Clock.h"
#include "Event.h"

namespace vimra::vidlink {

namespace {
constexpr int32_t kRestartEvery = 200;
}

uint32_t PacingClock::DelayFor(int32_t speed, uint32_t nowMs) {
  const int32_t r = rate.load();
  if (r == 0) return 0;
  if (speed != lastSpeed.load()) {
    lastSpeed = speed;
    frameCount = 0;
    startMs = nowMs;
  }
  const int32_t count = ++frameCount;
  // 0.5^s for the fast codes and 2^-s for the slow ones: both are 2^-s.
  const double factor = std::ldexp(1.0, -speed);
  const double due = std::trunc(factor * (static_cast<double>(count) * 1000.0 / r));
  // Elapsed time by unsigned difference, so the tick's wrap does no harm.
  const double elapsed = static_cast<double>(nowMs - startMs.load());
  uint32_t delay = 0;
  if (due > elapsed) delay = static_cast<uint32_t>(std::fmin(due - elapsed, 3600000.0));
  if (count >= kRestartEvery) {
    // Re-taken when this frame is shown, after its sleep.
    frameCount = 0;
    startMs = nowMs + delay;
  }
  return delay;
}

void PacingClock::Wait(int32_t speed, Event* stop) {
  const uint32_t delay = DelayFor(speed, TickMs());
  if (delay == 0) return;
  if (stop)
    stop->Wait(delay);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

void PacingClock::Restart() {
  frameCount = 0;
  startMs = TickMs();
}

void PacingClock::Restart(int32_t newRate) {
  rate = newRate;
  lastSpeed = -1;
  Restart();
}

}  // namespace vimra::vidlink
