// The window timers of a dialog (id, period), as SetTimer gave them: each
// tick calls the owner back with the id on the user-interface thread.
// Tests replace them with timers they fire by hand, so that blinking and
// idle counting never wait on the wall clock.
#pragma once

#include <functional>
#include <memory>

namespace vimra {

class WindowTimers {
 public:
  using TickFn = std::function<void(int id)>;
  virtual ~WindowTimers() = default;
  // Starts the timer, or restarts it with the new period.
  virtual void Start(int id, int periodMs) = 0;
  virtual void Stop(int id) = 0;
  virtual bool IsRunning(int id) const = 0;
};

// Qt timers, or whatever the factory installed for tests makes.
std::unique_ptr<WindowTimers> MakeWindowTimers(WindowTimers::TickFn onTick);

using WindowTimersFactory = std::function<std::unique_ptr<WindowTimers>(WindowTimers::TickFn onTick)>;
// Tests: dialogs made from now on take their timers from `factory`; an
// empty one restores the Qt timers.
void SetWindowTimersFactory(WindowTimersFactory factory);

}  // namespace vimra
