// Threads and locks: see RecordCleanup.h.
#include "RecordCleanup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <tuple>

#include "RecordFileName.h"
#include "RecordNames.h"
#include "RecordRoots.h"
#include "Util.h"

namespace vimra {

namespace {

// Bytes in one gigabyte as the volume limit counts them: 1024 cubed.
constexpr double kBytesPerGb = 1024.0 * 1024.0 * 1024.0;
// The time key is the first 8 of a name's last 13 characters. For a name ending in 10_05_30.h264,
// the key is 10_05_30.
constexpr size_t kTimeKeyTail = 13;  // "hh_mm_ss.h264"
constexpr size_t kTimeKeyLength = 8;

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// The entries of a folder with their lstat; none when it cannot be read.
template <typename Fn>
void ForEachEntry(const std::string& folder, Fn&& fn) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    // The folder's own and parent entries are skipped, so an empty folder yields no entries.
    if (IsDotName(e->d_name)) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st {};
    // lstat does not follow links, so a link is reported as itself. An entry that cannot be
    // stat'ed is skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    fn(std::string(e->d_name), path, st);
  }
  closedir(d);
}

// After a pass: queues every day folder of the list that is empty and
// empties the list. True when something was queued.
bool QueueEmptyDays(CleanupShared& shared, bool beyondLimit) {
  // Runs under the day list's lock. A listed folder that is empty by now is queued for deletion,
  // and the list is cleared either way.
  return shared.DayList.Locked([&](std::vector<RecordDayFolder>& days) {
    bool queued = false;
    for (const RecordDayFolder& day : days) {
      if (!IsFolderEmpty(day.path)) continue;
      shared.DeleteQueue.Push(RecordDeleteEntry{day.path, kDeleteFolder, 0});
      if (beyondLimit)
        WriteLog("emptyDirectory %s check push when beyound the limit", day.path.c_str());
      else
        WriteLog("emptyDirectory %s check push when not beyound the limit", day.path.c_str());
      queued = true;
    }
    days.clear();
    return queued;
  });
}

void DeleteEntry(const RecordDeleteEntry& entry) {
  if (entry.kind == kDeleteFolder) {
    if (DeleteDirectory(entry.path))
      WriteLog("delete directory %s successful", entry.path.c_str());
    else
      WriteLog("delete directory %s failed %d", entry.path.c_str(), errno);
  } else {
    if (DeleteFileUnlessLocked(entry.path))
      WriteLog("delete file %s   ", entry.path.c_str());
    else
      WriteLog("delete file %s failed %d", entry.path.c_str(), errno);
  }
}

// Every record file of a day folder into the tree.
void SortDayFolder(const std::string& folder, RecordSortTree* tree) {
  ForEachEntry(folder, [&](const std::string& name, const std::string& path, const struct stat& st) {
    // Only regular files with a record extension go into the tree; links and subfolders are
    // skipped.
    if (S_ISREG(st.st_mode) && records::HasRecordExtension(name))
      tree->Insert({name, path, static_cast<uint64_t>(st.st_size)});
  });
}

}  // namespace

// ---- the queue and the day list ---------------------------------------------------

void RecordDeleteQueue::Push(std::vector<RecordDeleteEntry> batch) {
  // An empty batch neither locks nor wakes a waiter.
  if (batch.empty()) return;
  std::lock_guard<std::mutex> lock(lock_);
  for (auto& entry : batch) items_.push_back(std::move(entry));
  // The waiter is woken only after the whole batch is in, so the delete thread finds the batch
  // complete.
  cv_.notify_all();
}

void RecordDeleteQueue::Push(RecordDeleteEntry entry) {
  std::vector<RecordDeleteEntry> batch;
  batch.push_back(std::move(entry));
  Push(std::move(batch));
}

size_t RecordDeleteQueue::Size() const {
  std::lock_guard<std::mutex> lock(lock_);
  return items_.size();
}

bool RecordDeleteQueue::WaitForWork(const std::atomic<int>& run) {
  std::unique_lock<std::mutex> lock(lock_);
  // Returns when there is work or the run flag is cleared. False means stop, even with entries
  // left.
  cv_.wait(lock, [&] { return !items_.empty() || !run.load(); });
  return run.load() != 0;
}

void RecordDayList::RequestSort() {
  std::lock_guard<std::mutex> lock(lock_);
  sortWanted_ = true;
  cv_.notify_all();
}

bool RecordDayList::WaitForSort(const std::atomic<int>& run) {
  std::unique_lock<std::mutex> lock(lock_);
  cv_.wait(lock, [&] { return sortWanted_ || !run.load(); });
  // Any number of RequestSort calls made before this wake are served by one sort; requests are not
  // counted.
  sortWanted_ = false;
  return run.load() != 0;
}

void RecordDayList::Pause(const std::atomic<int>& run, uint32_t ms) {
  std::unique_lock<std::mutex> lock(lock_);
  // Sleeps up to ms; a wake that finds run cleared ends it early.
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !run.load(); });
}

// ---- the sort tree -------------------------------------------------------------

std::string RecordTimeKey(std::string_view fileName) {
  // A name shorter than 13 characters gives an empty key, which Insert rejects.
  if (fileName.size() < kTimeKeyTail) return std::string();
  return std::string(fileName.substr(fileName.size() - kTimeKeyTail, kTimeKeyLength));
}

bool RecordSortTree::Insert(File file) {
  std::string key = RecordTimeKey(file.name);
  if (key.empty()) return false;
  // Files with the same time of day share one key. The map keeps keys in ascending order, so
  // earlier times are walked first.
  keys_[std::move(key)].push_back(std::move(file));
  ++count_;
  return true;
}

void RecordSortTree::Walk(const std::function<void(const File&)>& visit) const {
  for (const auto& [key, files] : keys_) {
    // Within one key, the files after the first are visited before the first: files A, B, C give
    // B, C, A.
    for (size_t i = 1; i < files.size(); ++i) visit(files[i]);
    visit(files.front());
  }
}

// ---- record drives and day folders -----------------------------------------------

std::vector<RecordDriveRoot> RecordDriveRoots(const std::string& recDrive) {
  std::vector<RecordDriveRoot> roots;
  for (char letter : recDrive) {
    // Letters whose root is empty are skipped. Two letters with the same root give one entry, the
    // first letter's.
    const std::string root = RecordRootOf(letter);
    if (root.empty()) continue;
    bool seen = false;
    for (const RecordDriveRoot& r : roots) seen = seen || r.root == root;
    // Root / is stored empty, so root + "/Record/Normal" begins with a single slash.
    if (!seen) roots.push_back({letter, root == "/" ? std::string() : root});
  }
  return roots;
}

std::vector<DayFolderEntry> ListDayFolders(const std::string& parent) {
  std::vector<DayFolderEntry> days;
  ForEachEntry(parent, [&](const std::string& name, const std::string& path, const struct stat& st) {
    DayFolderEntry day;
    // Only folders whose names ReadDayFolderName reads as a date are listed; other entries are
    // ignored.
    if (S_ISDIR(st.st_mode) && ReadDayFolderName(name, &day.year, &day.month, &day.day)) {
      day.name = name;
      day.path = path;
      days.push_back(std::move(day));
    }
  });
  return days;
}

bool IsFolderEmpty(const std::string& folder) {
  bool empty = true;
  ForEachEntry(folder, [&](const std::string&, const std::string&, const struct stat&) { empty = false; });
  return empty;
}

bool QueueOldestRecordDay(CleanupShared& shared, const std::string& recDrive, int32_t delPro, const LocalTime& now) {
  // Only folders named by a date count, so that nothing else in Record/Normal
  // is ever taken for the oldest day; a year from 9000 on is never oldest.
  auto oldest = std::make_tuple(9000, 0, 0);
  std::vector<RecordDayFolder> found;
  for (const RecordDriveRoot& drive : RecordDriveRoots(recDrive)) {
    for (const DayFolderEntry& day : ListDayFolders(drive.root + "/Record/Normal")) {
      const auto date = std::make_tuple(day.year, day.month, day.day);
      // Tuples compare year, then month, then day. A later date is skipped, an earlier one
      // restarts the list, and an equal one from another drive is added.
      if (date > oldest) continue;
      if (date < oldest) {
        oldest = date;
        found.clear();
      }
      // The drive letter is appended to the day's name, so the same date on two drives stays
      // apart.
      found.push_back({day.name + drive.letter, day.path});
    }
  }
  const auto today = std::make_tuple(now.year, now.month, now.day);
  // Nothing is done when no dated folder exists or when the oldest lies after today.
  if (found.empty() || oldest > today) return false;

  bool volumeChanged = false;
  shared.DayList.Locked([&](std::vector<RecordDayFolder>& days) {
    days = std::move(found);
    // With delPro 3, a day before today is deleted whole, without sorting its files.
    if (oldest < today && delPro == 3) {
      std::vector<RecordDeleteEntry> batch;
      for (const RecordDayFolder& day : days) batch.push_back({day.path, kDeleteFolder, 0});
      days.clear();
      shared.DeleteQueue.Push(std::move(batch));
      return;
    }
    // With delPro 3 on today's folder, the limit becomes 20 GB. The result says whether it was
    // different before.
    if (oldest == today && delPro == 3) volumeChanged = shared.VolumeSize.exchange(20) != 20;
  });
  // delPro 4 always sorts the listed day's files; delPro 3 sorts them only when that day is today.
  if (delPro == 4 || (delPro == 3 && oldest == today)) shared.DayList.RequestSort();
  return volumeChanged;
}

// ---- the threads -----------------------------------------------------------------

void RunRecordSort(CleanupShared& shared) {
  while (shared.DayList.WaitForSort(shared.SortRun)) {
    // The whole sort runs under the day list's lock, so QueueEmptyDays and QueueOldestRecordDay
    // wait for it.
    shared.DayList.Locked([&](std::vector<RecordDayFolder>& days) {
      // Empty day folders go first, then the files by their time of day.
      std::vector<RecordDeleteEntry> batch;
      RecordSortTree tree;
      for (auto it = days.begin(); it != days.end();) {
        if (IsFolderEmpty(it->path)) {
          batch.push_back({it->path, kDeleteFolder, 0});
          WriteLog("EmptyDirectory %s check push when sort file check", it->path.c_str());
          // Empty folders leave the list here. The rest stay, so QueueEmptyDays can check them
          // after their files are deleted.
          it = days.erase(it);
        } else {
          SortDayFolder(it->path, &tree);
          ++it;
        }
      }
      // Files follow the empty folders in the batch, in time-of-day order from the tree.
      tree.Walk([&](const RecordSortTree::File& f) { batch.push_back({f.path, kDeleteFile, f.size}); });
      shared.DeleteQueue.Push(std::move(batch));
    });
    shared.DayList.RoundEnded();
    // After each round, a pause of up to 100 ms before the next wait.
    shared.DayList.Pause(shared.SortRun, 100);
  }
}

void RunRecordDelete(CleanupShared& shared) {
  RecordDeleteQueue& queue = shared.DeleteQueue;
  while (queue.WaitForWork(shared.DeleteRun)) {
    // The limit is read once per round, so a change made by QueueOldestRecordDay applies from the
    // next round.
    const double limit = shared.VolumeSize.load();
    uint64_t total = 0;
    double deleted = 0;
    while (shared.DeleteRun.load()) {
      enum { kNone, kTaken, kLimit } got = kNone;
      RecordDeleteEntry entry;
      queue.Locked([&](std::deque<RecordDeleteEntry>& entries) {
        if (entries.empty()) return;
        entry = std::move(entries.front());
        entries.pop_front();
        got = kTaken;
        if (entry.kind != kDeleteFile) return;
        // Every file taken counts, also one whose deletion fails.
        total += entry.size;
        const double gb = static_cast<double>(total) / kBytesPerGb;
        // Once the running total reaches the limit, the file that reached it is not deleted and
        // every waiting entry is dropped. For example, with limit 20 and three 8 GB files, the
        // third makes 24, so the round stops after two deletions.
        if (gb >= limit) {
          entries.clear();
          got = kLimit;
        } else {
          // deleted holds the total so far including this file, for the round's closing log line.
          deleted = gb;
        }
      });
      if (got == kLimit) {
        WriteLog(
            "delete file volume limit : %.2f G\t the next early file %s volume:%d M\t delete will beyond the "
            "limit,delete fail",
            limit, entry.path.c_str(), static_cast<int>(entry.size >> 20));
        // Day folders emptied by the deletions are queued and the loop goes on to delete them;
        // otherwise the round ends.
        if (QueueEmptyDays(shared, true)) continue;
        break;
      }
      if (got == kNone) {
        if (QueueEmptyDays(shared, false)) continue;
        break;
      }
      DeleteEntry(entry);
    }
    if (deleted != 0) WriteLog("total volume of the delete file  %.2f G", deleted);
    // Reached whether the round stopped at the limit, on an empty queue or on a cleared run flag.
    queue.RoundEnded();
  }
}

}  // namespace vimra
