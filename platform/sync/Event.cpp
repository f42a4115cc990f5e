#include "Event.h"

#include <algorithm>
#include <chrono>

namespace vimra {

struct Event::Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool poked = false;  // guarded by mutex

  void Poke() {
    std::lock_guard<std::mutex> lock(mutex);
    poked = true;
    cv.notify_all();
  }
};

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  // Auto-reset events still wake everybody: the first to take the lock
  // consumes the signal and the others go back to sleep, so exactly one
  // waiter passes.
  cv_.notify_all();
  for (Waiter* w : waiters_) w->Poke();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool Event::TryConsumeLocked() {
  if (!set_) return false;
  if (!manual_) set_ = false;
  return true;
}

bool Event::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeoutMs == kWaitInfinite) {
    cv_.wait(lock, [this] { return set_; });
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
    return false;
  }
  return TryConsumeLocked();
}

void Event::AddWaiter(Waiter* w) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiters_.push_back(w);
}

void Event::RemoveWaiter(Waiter* w) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), w), waiters_.end());
}

int WaitForAny(const Event* const* events, size_t count, uint32_t timeoutMs) {
  if (count == 0) return -1;
  Event::Waiter waiter;
  // The events are logically const to the caller, but waiting registers a
  // waiter and may consume an auto-reset signal, as a Windows wait does.
  auto ev = [&](size_t i) { return const_cast<Event*>(events[i]); };
  for (size_t i = 0; i < count; ++i) ev(i)->AddWaiter(&waiter);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int result = -1;
  for (;;) {
    for (size_t i = 0; i < count && result < 0; ++i) {
      std::lock_guard<std::mutex> lock(ev(i)->mutex_);
      if (ev(i)->TryConsumeLocked()) result = static_cast<int>(i);
    }
    if (result >= 0) break;
    std::unique_lock<std::mutex> lock(waiter.mutex);
    if (timeoutMs == kWaitInfinite) {
      waiter.cv.wait(lock, [&] { return waiter.poked; });
    } else if (!waiter.cv.wait_until(lock, deadline, [&] { return waiter.poked; })) {
      break;
    }
    waiter.poked = false;
  }
  for (size_t i = 0; i < count; ++i) ev(i)->RemoveWaiter(&waiter);
  return result;
}

int WaitForAny(std::initializer_list<Event*> events, uint32_t timeoutMs) {
  std::vector<const Event*> list(events.begin(), events.end());
  return WaitForAny(list.data(), list.size(), timeoutMs);
}

}  // namespace vimra
