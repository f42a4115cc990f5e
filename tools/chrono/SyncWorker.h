// The worker that sets the clocks of the chosen devices, one pass per
// request, so that the dialog stays responsive. It sleeps on a manual-reset
// event; each pass runs the jobs it was handed in order and reports every
// row's result, then the end of the pass, through its sink.
//
// Threads: the worker thread runs Thread(); Request and Stop come from the
// user-interface thread. mutex_ guards the jobs; run_ is read by both.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "ClockRequests.h"
#include "Event.h"
#include "JThread.h"
#include "Window.h"

namespace vimra::chrono {

// One row of the chosen list in a pass.
struct SyncJob {
  size_t row = 0;
  bool hasRecord = true;  // a row without a record fails at once
  DeviceTarget target;
};

// Worker to dialog: row (wParam) and 1 for success, 0 for failure (lParam);
// then the end of the pass.
inline constexpr uint32_t WM_SYNC_RESULT = WM_USER + 100;
inline constexpr uint32_t WM_SYNC_DONE = WM_USER + 101;

class SyncWorker : public JThread {
 public:
  // Called on the worker thread; implementations only record and post.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void SyncResult(size_t row, bool ok) = 0;
    virtual void SyncDone() = 0;
  };

  explicit SyncWorker(Sink& sink, web::Timeouts timeouts = {});
  ~SyncWorker() override;

  // Sets the run flag and starts the thread; false when it cannot start.
  bool Begin();
  // Hands over the jobs of a pass and sets the event.
  void Request(std::vector<SyncJob> jobs);
  // Clears the run flag, ends a running exchange, wakes the worker and waits
  // for its end.
  void Stop();

 protected:
  void* Thread() override;

 private:
  Sink& sink_;
  const web::Timeouts timeouts_;
  Event event_{true, false};  // manual reset, cleared by the worker after a pass
  std::atomic<bool> run_{false};
  web::Canceller canceller_;
  std::mutex mutex_;
  std::condition_variable stopped_;  // wakes the pause between devices
  std::vector<SyncJob> jobs_;        // guarded by mutex_
};

// The sink of the dialog: posts WM_SYNC_RESULT and WM_SYNC_DONE to its
// window.
class PostingSink : public SyncWorker::Sink {
 public:
  explicit PostingSink(WindowHandle window) : window_(window) {}
  void SyncResult(size_t row, bool ok) override;
  void SyncDone() override;

 private:
  const WindowHandle window_;
};

}  // namespace vimra::chrono
