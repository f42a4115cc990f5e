// Window timers of the main frame: id, period and action, as SetTimer gave
// them. The running client uses Qt timers of the frame; tests use a timer
// host whose clock advances only when told.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace vimra {

class ITimerHost {
 public:
  virtual ~ITimerHost() = default;
  // (Re)starts timer `id`: onTick every periodMs from now.
  virtual void SetTimer(uint32_t id, uint32_t periodMs, std::function<void()> onTick) = 0;
  virtual void KillTimer(uint32_t id) = 0;
};

// Qt timers owned by `owner`, stopped with it.
std::unique_ptr<ITimerHost> MakeQtTimerHost(QObject* owner);

}  // namespace vimra
