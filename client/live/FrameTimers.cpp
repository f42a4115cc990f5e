/*
 * Keeps one QTimer per id, each parented to the owner, so setting an id again replaces its timer
 * and killing it deletes it.
 */
#include "FrameTimers.h"

#include <QObject>
#include <QTimer>
#include <map>

namespace vimra {

namespace {

class QtTimerHost final : public ITimerHost {
 public:
  explicit QtTimerHost(QObject* owner) : owner_(owner) {}
  ~QtTimerHost() override {
    for (auto& [id, timer] : timers_) delete timer;
  }
  void SetTimer(uint32_t id, uint32_t periodMs, std::function<void()> onTick) override {
    // Killing first keeps one timer per id and restarts the period from now.
    KillTimer(id);
    auto* timer = new QTimer(owner_);
    timer->setInterval(static_cast<int>(periodMs));
    // With owner as context, the tick stops being delivered once owner is destroyed.
    QObject::connect(timer, &QTimer::timeout, owner_, std::move(onTick));
    timer->start();
    timers_[id] = timer;
  }
  void KillTimer(uint32_t id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    delete it->second;
    timers_.erase(it);
  }

 private:
  QObject* owner_;
  std::map<uint32_t, QTimer*> timers_;
};

}  // namespace

std::unique_ptr<ITimerHost> MakeQtTimerHost(QObject* owner) { return std::make_unique<QtTimerHost>(owner); }

}  // namespace vimra
