/*
 * Runs the clock-setting passes on a thread of its own. Request swaps in a new job list and sets
 * the manual-reset event. Thread copies that list under mutex_, works through it in order and
 * reports each row and then the pass's end to the sink. Stop clears run_, cancels a running
 * exchange, wakes the thread and joins it.
 */
#include "SyncWorker.h"

#include <chrono>

namespace vimra::chrono {

SyncWorker::SyncWorker(Sink& sink, web::Timeouts timeouts) : sink_(sink), timeouts_(timeouts) {}

SyncWorker::~SyncWorker() { Stop(); }

bool SyncWorker::Begin() {
  run_ = true;
  // run_ is set before the thread starts so that its loop does not end at once, and it is cleared
  // again when the start fails.
  if (Start("ChronoSync") != 0) {
    run_ = false;
    return false;
  }
  return true;
}

void SyncWorker::Request(std::vector<SyncJob> jobs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_ = std::move(jobs);
  }
  event_.Set();
}

void SyncWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing run_ under mutex_ means the pause's predicate at the wait_for either sees false or
    // is already waiting when notify_all comes, so the wake-up cannot be missed.
    run_ = false;
  }
  stopped_.notify_all();
  canceller_.Cancel();
  event_.Set();
  Join();
}

void* SyncWorker::Thread() {
  while (run_) {
    event_.Wait();
    if (!run_) break;
    std::vector<SyncJob> jobs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A copy, so Request can replace jobs_ while this pass runs.
      jobs = jobs_;
    }
    for (const SyncJob& job : jobs) {
      if (!run_) break;
      // A job without a record reports failure without contacting any device.
      const bool ok = job.hasRecord && SetDeviceClock(job.target, timeouts_, &canceller_);
      sink_.SyncResult(job.row, ok);
      if (ok) {
        // A short pause before the next device, cut short by Stop.
        std::unique_lock<std::mutex> lock(mutex_);
        stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !run_; });
      }
    }
    event_.Reset();
    sink_.SyncDone();
  }
  return nullptr;
}

void PostingSink::SyncResult(size_t row, bool ok) { PostWindowMessage(window_, WM_SYNC_RESULT, row, ok ? 1 : 0); }

void PostingSink::SyncDone() { PostWindowMessage(window_, WM_SYNC_DONE, 0, 0); }

}  // namespace vimra::chrono
