// The main frame's four worker threads and what they share with it: the
// alarm worker and the alarm sound thread (alarm pipeline), the record
// sorting and the record deletion thread (record clean-up).
//
// Ownership: the alarm threads and the frame co-own one AlarmShared. The
// frame waits for them only about half a second at close; a thread that
// is still stuck then keeps the shared state (queue, last alarms, events)
// alive by itself, and reaches the frame only through the gate, which the
// frame closes before it goes. The clean-up threads are joined without
// limit, so they use the frame directly; what they share with it is
// CleanupShared (RecordCleanup.h).
//
// Lock order: frameGate, then AlarmQueueLock; endMutex is taken alone.
// TriggerLock of the application object is taken inside frameGate.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AlarmPipeline.h"
#include "AlarmSound.h"
#include "Event.h"
#include "RecordCleanup.h"

namespace vimra {

class CMainFrame;

// The alarm queue and the last alarms (AlarmQueueState, alarm/AlarmPipeline.h)
// and the alarm sound job (alarm/AlarmSound.h) are the alarm pipeline's.
struct AlarmShared : AlarmQueueState {
  AlarmSoundJob SoundJob;

  // --- guarded by endMutex
  std::mutex endMutex;
  std::condition_variable endCv;
  bool AlarmWorkerEnded = false;
  bool SoundThreadEnded = false;

  void MarkAlarmWorkerEnded();
  void MarkSoundThreadEnded();
  // True when both threads have ended within timeoutMs.
  bool WaitBothEnded(uint32_t timeoutMs);

  // --- guarded by frameGate: the frame, until it closes the gate
  std::mutex frameGate;
  CMainFrame* frame = nullptr;

  // Runs fn with the frame while it is there; false once it is gone. The
  // gate is held meanwhile: only short work on the frame's maps belongs in
  // fn, never a wait.
  template <typename Fn>
  bool WithFrame(Fn&& fn) {
    std::lock_guard<std::mutex> lock(frameGate);
    if (!frame) return false;
    fn(*frame);
    return true;
  }
};

// The thread procedures; tests put misbehaving ones in their place.
struct WorkerProcs {
  std::function<void(CMainFrame& frame, CleanupShared& shared)> recordSort;
  std::function<void(std::shared_ptr<AlarmShared> shared)> alarmWorker;
  std::function<void(std::shared_ptr<AlarmShared> shared)> alarmSound;
  std::function<void(CMainFrame& frame, CleanupShared& shared)> recordDelete;
};
WorkerProcs DefaultWorkerProcs();

// Names the calling thread (as the system's tools show it).
void NameThread(const char* name);

// The procedures of the running client.
void RecordSortThreadProc(CMainFrame& frame, CleanupShared& shared);
void AlarmThreadProc(std::shared_ptr<AlarmShared> shared);
void AlarmSoundThreadProc(std::shared_ptr<AlarmShared> shared);
void RecordDeleteThreadProc(CMainFrame& frame, CleanupShared& shared);

// The four threads of one frame: started in creation, stopped in its close.
class WorkerThreads {
 public:
  explicit WorkerThreads(WorkerProcs procs);
  ~WorkerThreads();  // stops whatever still runs (a frame that never closed)

  void Start(CMainFrame& frame);
  // The close's steps: stop flags and events, then the waits (the two
  // clean-up threads without limit, the alarm threads at most 52 pauses of
  // 10 ms), then the leftover alarms freed once nobody uses them, and the
  // gate closed. True when the alarm threads ended within the wait.
  void SignalStop();
  bool WaitForEnd();

  const std::shared_ptr<AlarmShared>& Alarm() const { return alarm_; }
  CleanupShared& Cleanup() { return cleanup_; }
  bool Started() const { return started_; }

 private:
  WorkerProcs procs_;
  std::shared_ptr<AlarmShared> alarm_ = std::make_shared<AlarmShared>();
  CleanupShared cleanup_;
  std::thread sort_, delete_, alarm_worker_, alarm_sound_;
  bool started_ = false;
  bool stopped_ = false;
};

}  // namespace vimra
