// Windows-style events over std::mutex and std::condition_variable.
//
// An auto-reset event lets exactly one waiter through per Set and clears
// itself as that waiter leaves; a manual-reset event stays set, releasing
// every waiter, until Reset. WaitForAny waits on several events and reports
// the first signalled one in argument order, consuming it if it auto-resets.
//
// Any thread may call any member. Each event has its own lock; WaitForAny
// registers a waiter record with every event it watches, so a Set between
// the check and the wait is never lost. Lock order: event lock, then waiter
// lock; a waiter never takes an event lock while holding its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace vimra {

inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // True when the event was (and, for auto-reset, has been consumed as)
  // signalled within timeoutMs; kWaitInfinite waits without limit.
  bool Wait(uint32_t timeoutMs = kWaitInfinite);

  bool ManualReset() const { return manual_; }

 private:
  friend int WaitForAny(const Event* const* events, size_t count, uint32_t timeoutMs);
  struct Waiter;

  // Takes the signal if set: clears an auto-reset event. Caller holds mutex_.
  bool TryConsumeLocked();
  void AddWaiter(Waiter* w);
  void RemoveWaiter(Waiter* w);

  const bool manual_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;                      // guarded by mutex_
  std::vector<Waiter*> waiters_;  // guarded by mutex_: WaitForAny callers
};

// Waits until one of the events is signalled. Returns the index of the first
// signalled event in argument order, or -1 on time-out.
int WaitForAny(const Event* const* events, size_t count, uint32_t timeoutMs);
int WaitForAny(std::initializer_list<Event*> events, uint32_t timeoutMs);

}  // namespace vimra
