// Record clean-up: what has to be deleted, and the two threads that delete
// it so that the user-interface thread never waits on the file system.
//
//   expiry scan, QueueOldestRecordDay (by day) --folders--> RecordDeleteQueue
//   QueueOldestRecordDay (by file) --> RecordDayList --sort thread-->
//       empty day folders, then files in time-of-day order --> RecordDeleteQueue
//   RecordDeleteQueue --> delete thread: at most VolumeSize GB of files per
//       pass; day folders left empty are queued after the pass
//
// A file that a recording holds (flock) is never deleted: its deletion
// fails and is logged, and its folder stays.
//
// Threads: the disk worker of the supervision (expiry scan and
// QueueOldestRecordDay), the sort thread and the delete thread.
// Lock order: the day list's lock, then the queue's lock; nobody takes the
// day list's lock while holding the queue's. The queue's lock never spans a
// file system call; the day list's lock spans the listings of its walks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"

namespace vimra {

inline constexpr int32_t kDeleteFolder = 0;  // a folder with all it holds
inline constexpr int32_t kDeleteFile = 1;    // one record file

struct RecordDeleteEntry {
  std::string path;
  int32_t kind = kDeleteFolder;
  uint64_t size = 0;  // a file's length; 0 for folders
};

// Items that one thread works through while others add to them: the
// items under one lock, a condition variable for the waits, and the rounds
// of work done (tests wait on them; their bound is a failure bound).
template <typename Items>
class WorkList {
 public:
  // Runs fn(items) under the lock.
  template <typename Fn>
  auto Locked(Fn&& fn) {
    std::lock_guard<std::mutex> lock(lock_);
    return fn(items_);
  }
  // Wakes the waiter to look at its run flag.
  void Wake() {
    std::lock_guard<std::mutex> lock(lock_);
    cv_.notify_all();
  }
  void RoundEnded() {
    std::lock_guard<std::mutex> lock(lock_);
    ++rounds_;
    cv_.notify_all();
  }
  uint64_t Rounds() const {
    std::lock_guard<std::mutex> lock(lock_);
    return rounds_;
  }
  bool WaitForRounds(uint64_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(lock_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return rounds_ >= count; });
  }

 protected:
  mutable std::mutex lock_;
  mutable std::condition_variable cv_;
  Items items_;          // guarded by lock_
  uint64_t rounds_ = 0;  // guarded by lock_
};

// The delete thread's work, first in first out; no file system work under
// its lock. A round is one pass of the delete thread.
class RecordDeleteQueue : public WorkList<std::deque<RecordDeleteEntry>> {
 public:
  // Appends the entries in one step and wakes the delete thread, so that a
  // whole batch is queued before deleting starts.
  void Push(std::vector<RecordDeleteEntry> batch);
  void Push(RecordDeleteEntry entry);
  size_t Size() const;
  // Until an entry is queued or `run` is cleared (then false).
  bool WaitForWork(const std::atomic<int>& run);
};

// A day folder whose files are to be sorted: key = folder name and drive
// letter ("2010-02-03D").
struct RecordDayFolder {
  std::string key;
  std::string path;
};

// The day folders of the oldest day, with the sort request. A round is one
// pass of the sort thread.
class RecordDayList : public WorkList<std::vector<RecordDayFolder>> {
 public:
  // Asks the sort thread for one more pass; a request while none waits is
  // kept for the next wait.
  void RequestSort();
  // Until a pass is asked for (taking the request) or `run` is cleared
  // (then false).
  bool WaitForSort(const std::atomic<int>& run);
  // Waits up to ms unless `run` is cleared meanwhile.
  void Pause(const std::atomic<int>& run, uint32_t ms);

 private:
  bool sortWanted_ = false;  // guarded by lock_
};

// What the frame shares with the two clean-up threads.
struct CleanupShared {
  // Both 1 at start; the frame clears them at close, then calls WakeAll.
  std::atomic<int> SortRun{1};
  std::atomic<int> DeleteRun{1};
  // The local setting as the delete thread reads it (GB per pass).
  std::atomic<int32_t> VolumeSize{20};
  RecordDayList DayList;
  RecordDeleteQueue DeleteQueue;

  void WakeAll() {
    DayList.Wake();
    DeleteQueue.Wake();
  }
};

// The time of day that sorts record files: of the name's last 13
// characters ("08_30_00.h264") the first 8; empty for a shorter name.
std::string RecordTimeKey(std::string_view fileName);

// The sort thread's order of the files of the oldest day.
class RecordSortTree {
 public:
  struct File {
    std::string name;
    std::string path;
    uint64_t size = 0;
  };
  // False, and nothing kept, for a name shorter than its time key.
  bool Insert(File file);
  size_t Count() const { return count_; }
  // Every file in key order; of files with one key, those inserted later
  // first, in their order, and the first inserted last.
  void Walk(const std::function<void(const File&)>& visit) const;

 private:
  std::map<std::string, std::vector<File>> keys_;
  size_t count_ = 0;
};

// A record root of the record drive list: each distinct root once, in the
// order of the list; letters without a root are left out.
struct RecordDriveRoot {
  char letter = 0;
  std::string root;
};
std::vector<RecordDriveRoot> RecordDriveRoots(const std::string& recDrive);

// The day folders directly in `parent` (links and other names left out),
// in the order the file system lists them; none when it cannot be read.
struct DayFolderEntry {
  std::string name;
  std::string path;
  int year = 0, month = 0, day = 0;
};
std::vector<DayFolderEntry> ListDayFolders(const std::string& parent);

// True when the folder holds nothing (also when it cannot be listed).
bool IsFolderEmpty(const std::string& folder);

// Finds the oldest day of the Normal folders of every record drive and
// hands it on by `delPro`: 3 deletes the day's folders, 4 has the sort
// thread delete its oldest files. When only today is left, 3 also goes by
// file with VolumeSize 20; the result is then true when that changed the
// setting, which the caller stores.
bool QueueOldestRecordDay(CleanupShared& shared, const std::string& recDrive, int32_t delPro, const LocalTime& now);

// The thread loops; each returns once its run flag is cleared.
void RunRecordSort(CleanupShared& shared);
void RunRecordDelete(CleanupShared& shared);

}  // namespace vimra
