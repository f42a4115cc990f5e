// A timer host for frame tests that starts no timer: the frame's periodic
// work stays out of the way of what a test drives.
#pragma once

#include "FrameTimers.h"

namespace vimra::test {

class NoTimers : public ITimerHost {
 public:
  void SetTimer(uint32_t, uint32_t, std::function<void()>) override {}
  void KillTimer(uint32_t) override {}
};

}  // namespace vimra::test
