// A period on the tick clock (TickMs), for work a receiving loop does now
// and then between packets: keep-alive requests, receiver reports.
// Belongs to the thread that asks it.
#pragma once

#include <cstdint>

#include "Clock.h"

namespace vimra::vidlink {

class PeriodicTimer {
 public:
  // `dueAtOnce`: the first Due() holds at once, else after one period.
  void Start(uint32_t periodMs, bool dueAtOnce) {
    period_ = periodMs;
    last_ = TickMs() - (dueAtOnce ? periodMs : 0);
  }
  // True once per period; the next period starts then.
  bool Due() {
    if (TickSince(last_) < period_) return false;
    last_ = TickMs();
    return true;
  }
  // Milliseconds until the period is up (0 when it is).
  uint32_t MsLeft() const {
    const uint32_t passed = TickSince(last_);
    return passed >= period_ ? 0 : period_ - passed;
  }

 private:
  uint32_t period_ = 0;
  uint32_t last_ = 0;
};

}  // namespace vimra::vidlink
