// Threads: Start, SignalStop and WaitForEnd run on the user-interface
// thread; the procedures on their own four threads. See WorkerThreads.h for
// who owns what and the lock order.
#include "WorkerThreads.h"

#include <pthread.h>

#include <chrono>

#include "CMainFrame.h"

namespace vimra {

namespace {

// The close waits for the alarm threads this many pauses of 10 ms.
constexpr uint32_t kAlarmWaitMs = 52 * 10;

}  // namespace

void NameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

void AlarmShared::MarkAlarmWorkerEnded() {
  std::lock_guard<std::mutex> lock(endMutex);
  AlarmWorkerEnded = true;
  endCv.notify_all();
}

void AlarmShared::MarkSoundThreadEnded() {
  std::lock_guard<std::mutex> lock(endMutex);
  SoundThreadEnded = true;
  endCv.notify_all();
}

bool AlarmShared::WaitBothEnded(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(endMutex);
  return endCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return AlarmWorkerEnded && SoundThreadEnded; });
}

// ---- the procedures ---------------------------------------------------------------
// The two alarm threads' procedures are the alarm pipeline's
// (CMainFrame_Alarms.cpp).

void RecordSortThreadProc(CMainFrame&, CleanupShared& shared) {
  NameThread("record-sort");
  RunRecordSort(shared);
}

void RecordDeleteThreadProc(CMainFrame&, CleanupShared& shared) {
  NameThread("record-delete");
  RunRecordDelete(shared);
}

WorkerProcs DefaultWorkerProcs() {
  return {RecordSortThreadProc, AlarmThreadProc, AlarmSoundThreadProc, RecordDeleteThreadProc};
}

// ---- the four threads of a frame ---------------------------------------------------

WorkerThreads::WorkerThreads(WorkerProcs procs) : procs_(std::move(procs)) {}

WorkerThreads::~WorkerThreads() {
  if (started_ && !stopped_) {
    SignalStop();
    WaitForEnd();
  }
}

void WorkerThreads::Start(CMainFrame& frame) {
  if (started_) return;
  started_ = true;
  {
    std::lock_guard<std::mutex> lock(alarm_->frameGate);
    alarm_->frame = &frame;
  }
  sort_ = std::thread(procs_.recordSort, std::ref(frame), std::ref(cleanup_));
  alarm_worker_ = std::thread(procs_.alarmWorker, alarm_);
  alarm_sound_ = std::thread(procs_.alarmSound, alarm_);
  delete_ = std::thread(procs_.recordDelete, std::ref(frame), std::ref(cleanup_));
}

void WorkerThreads::SignalStop() {
  if (!started_) return;
  alarm_->SoundJob.Stop();
  alarm_->StopWorker();
  cleanup_.SortRun.store(0);
  cleanup_.DeleteRun.store(0);
  cleanup_.WakeAll();
}

bool WorkerThreads::WaitForEnd() {
  if (!started_ || stopped_) return true;
  stopped_ = true;
  if (delete_.joinable()) delete_.join();
  if (sort_.joinable()) sort_.join();
  const bool ended = alarm_->WaitBothEnded(kAlarmWaitMs);
  if (ended) {
    alarm_worker_.join();
    alarm_sound_.join();
    std::lock_guard<std::mutex> lock(alarm_->AlarmQueueLock);
    alarm_->AlarmQueue.clear();
    alarm_->LastAlarm.clear();
  } else {
    // A thread that is still stuck owns the shared state with us; whoever
    // lets go last frees the leftover alarms. It finds the gate closed.
    alarm_worker_.detach();
    alarm_sound_.detach();
  }
  std::lock_guard<std::mutex> gate(alarm_->frameGate);
  alarm_->frame = nullptr;
  return ended;
}

}  // namespace vimra
