// The clock with which the display paces live and replayed pictures: frame
// n after the start is due n x 1000 / rate ms after it, scaled by the speed
// code (0.5^s for s >= 0, 2^-s below), and the start is taken again every
// 200 frames so that rounding never builds up.
//
// Threads: the display thread runs Wait; the replay source and the display
// restart it. Each word is atomic; a restart racing a wait only shifts one
// frame's due time.
#pragma once

#include <atomic>
#include <cstdint>

namespace vimra {
class Event;
}

namespace vimra::vidlink {

struct PacingClock {
  std::atomic<int32_t> rate{0};  // frames per second; 0 disables pacing
  std::atomic<uint32_t> startMs{0};
  std::atomic<int32_t> frameCount{0};
  std::atomic<int32_t> lastSpeed{-1};

  // Counts one frame at speed code `speed` and returns how many ms after
  // `nowMs` it is due (0 when it is due already or pacing is off).
  uint32_t DelayFor(int32_t speed, uint32_t nowMs);
  // DelayFor now, then sleeps that long; a set `stop` event ends the sleep.
  void Wait(int32_t speed, Event* stop = nullptr);
  // Frame count 0, start now: the next frame is paced from here.
  void Restart();
  // As Restart, with a new rate; the next Wait starts afresh at any speed.
  void Restart(int32_t newRate);
};

}  // namespace vimra::vidlink
