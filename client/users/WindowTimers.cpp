/*
 * Gives dialogs id-keyed repeating timers, by default one QTimer per id, made on its first Start
 * and kept until the set is destroyed. Each timeout calls the owner's callback with that id. A
 * factory installed by tests replaces these for every set made afterwards.
 */
#include "WindowTimers.h"

#include <QTimer>
#include <map>

namespace vimra {

namespace {

class QtWindowTimers : public WindowTimers {
 public:
  explicit QtWindowTimers(TickFn onTick) : onTick_(std::move(onTick)) {}

  void Start(int id, int periodMs) override {
    auto& timer = timers_[id];
    if (!timer) {
      timer = std::make_unique<QTimer>();
      // Connected only once per id, so restarting a timer never adds a second callback per tick.
      QObject::connect(timer.get(), &QTimer::timeout, [this, id] { onTick_(id); });
    }
    timer->start(periodMs);
  }
  void Stop(int id) override {
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
  }
  bool IsRunning(int id) const override {
    auto it = timers_.find(id);
    // An id that was never started reports not running.
    return it != timers_.end() && it->second->isActive();
  }

 private:
  TickFn onTick_;
  std::map<int, std::unique_ptr<QTimer>> timers_;
};

// Empty until a test installs one; MakeWindowTimers then falls back to the Qt timers.
WindowTimersFactory g_factory;

}  // namespace

std::unique_ptr<WindowTimers> MakeWindowTimers(WindowTimers::TickFn onTick) {
  if (g_factory) return g_factory(std::move(onTick));
  return std::make_unique<QtWindowTimers>(std::move(onTick));
}

void SetWindowTimersFactory(WindowTimersFactory factory) { g_factory = std::move(factory); }

}  // namespace vimra
