// Threads: see RecordSupervisor.h. The disk worker owns a check while it
// runs; the check goes back to the user-interface thread whole, so the two
// never share it.
#include "RecordSupervisor.h"

#include <pthread.h>

#include <cerrno>
#include <utility>

#include "RecordNames.h"
#include "RecordRoots.h"
#include "RecordText.h"
#include "Util.h"

namespace vimra {

namespace {

constexpr uint32_t kExpiryScanEveryMs = 3600000;
constexpr int64_t kSecondsPerDay = 86400;

void ExpireDays(const std::string& parent, int32_t keepDays, const LocalTime& now, RecordDeleteQueue& queue) {
  const int64_t nowSeconds = records::WallSeconds({now.year, now.month, now.day, now.hour, now.minute, now.second});
  for (const DayFolderEntry& day : ListDayFolders(parent)) {
    const int64_t age = nowSeconds - records::WallSeconds({day.year, day.month, day.day, 0, 0, 0});
    if (age <= 0) continue;  // today's midnight exactly, or a date to come
    if (age / kSecondsPerDay > keepDays) queue.Push(RecordDeleteEntry{day.path, kDeleteFolder, 0});
  }
}

bool SameLetter(char a, char b) { return (a & ~0x20) == (b & ~0x20); }

// The file system work of one disk check.
void RunDiskCheck(RecordSupervisor::DiskCheck& c, CleanupShared& cleanup) {
  if (c.expire) {
    ExpiryScan(c.recDrive, c.recSaveOfDay, c.alarmRecSaveOfDay, c.now, cleanup.DeleteQueue);
    c.scanTick = TickMs();
  }
  RootSpace space;
  errno = 0;
  const bool currentRead = GetRecordRootSpace(c.current, &space);
  if (!currentRead) {
    WriteLog("get disk space failed! error:%d ", errno ? errno : ENOENT);
  } else if (static_cast<int64_t>(space.freeToUser >> 20) >= static_cast<int64_t>(c.driveReserved) * 1024) {
    c.outcome = RecordSupervisor::DiskCheck::kKeep;
    return;
  }
  // A drive that cannot be read takes no new record file: recording goes
  // on on the next drive that can be read and has room, as when the
  // current one is short.
  for (char letter : c.recDrive) {
    if (SameLetter(letter, c.current)) continue;  // below its reserve, or not read
    // A drive that cannot be read is passed over, so that one vanished
    // disk does not keep recording from a healthy one.
    if (!GetRecordRootSpace(letter, &space)) continue;
    if (static_cast<int64_t>(space.freeToUser >> 30) > c.driveReserved) {
      c.outcome = RecordSupervisor::DiskCheck::kMove;
      c.moveTo = letter;
      return;
    }
  }
  if (!currentRead) {
    // Free space that could not be read is unknown, not short: a share or
    // disk that does not answer for a moment must neither stop the
    // recordings that still write nor refuse new ones, and above all must
    // not have days deleted for room that may well be there. The next
    // check asks again.
    c.outcome = RecordSupervisor::DiskCheck::kUnreadable;
    return;
  }
  c.outcome = RecordSupervisor::DiskCheck::kNoRoom;
  if (c.recProcFull == 2) c.volumeChanged = QueueOldestRecordDay(cleanup, c.recDrive, c.delPro, c.now);
}

}  // namespace

void ExpiryScan(const std::string& recDrive, int32_t recSaveOfDay, int32_t alarmRecSaveOfDay, const LocalTime& now,
                RecordDeleteQueue& queue) {
  for (const RecordDriveRoot& drive : RecordDriveRoots(recDrive)) {
    if (recSaveOfDay > 0) ExpireDays(drive.root + "/Record/Normal", recSaveOfDay, now, queue);
    if (alarmRecSaveOfDay > 0) ExpireDays(drive.root + "/Record/Alarm", alarmRecSaveOfDay, now, queue);
  }
}

// ---- the disk worker -------------------------------------------------------------

// One thread that runs posted jobs in order; Stop drops what has not begun.
class RecordSupervisor::DiskWorker {
 public:
  DiskWorker() : thread_([this] { Run(); }) {}
  ~DiskWorker() { Stop(); }

  void Post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(lock_);
    if (stop_) return;
    jobs_.push_back(std::move(job));
    cv_.notify_all();
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
      jobs_.clear();
      cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "record-disks");
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(lock_);
        cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;  // guarded by lock_
  bool stop_ = false;                       // guarded by lock_
  std::thread thread_;
};

// ---- the supervisor --------------------------------------------------------------

RecordSupervisor::RecordSupervisor(IRecordingHost& host, CleanupShared& cleanup)
    : host_(host), cleanup_(cleanup), worker_(std::make_unique<DiskWorker>()) {}

RecordSupervisor::~RecordSupervisor() { Stop(); }

void RecordSupervisor::Stop() {
  stopped_ = true;
  worker_->Stop();
}

void RecordSupervisor::CheckScheduledRecording() {
  // A refusal's message box runs a nested event loop in which the timer
  // comes again: that check is left out.
  if (inScheduleCheck_) return;
  inScheduleCheck_ = true;
  for (uint32_t id : DeviceIds()) {
    CIDevice* device = DeviceOf(id);
    if (!device) continue;
    // The flag says who started the recording that runs; once none runs it
    // says nothing, and must not mark a later manual recording.
    if (device->IsScheduleRecord() && !device->IsRecording()) device->SetScheduleRecord(0);
    const int32_t schedule = device->GetRecScheduleID();
    if (schedule != 0 && IsInRecordSchedule(schedule, host_.RecordingSchedules())) {
      if (device->IsRecording()) continue;  // manual stays manual
      host_.SetDeviceRecord(device, 1, 1);
      if (device->IsRecording()) device->SetScheduleRecord(1);
    } else if (schedule != 0) {
      // Outside its schedule a device with one does not record, by hand
      // either.
      if (!device->IsRecording()) continue;
      device->SetScheduleRecord(0);
      host_.SetDeviceRecord(device, 0, 1);
    } else if (device->IsRecording() && device->IsScheduleRecord()) {
      // Its schedule was removed: only what the schedule started stops.
      device->SetScheduleRecord(0);
      host_.SetDeviceRecord(device, 0, 1);
    }
  }
  inScheduleCheck_ = false;
}

void RecordSupervisor::RestartAllRecording() {
  for (uint32_t id : DeviceIds()) {
    CIDevice* device = DeviceOf(id);
    if (!device || !device->IsRecording()) continue;
    host_.SetDeviceRecord(device, 0, 0);
    if ((device = DeviceOf(id))) host_.SetDeviceRecord(device, 1, 0);
  }
}

// The walks go by device ID and look each device up when its turn comes:
// a pane's message box lets other messages run, and a device may go
// meanwhile.
std::vector<uint32_t> RecordSupervisor::DeviceIds() {
  std::vector<uint32_t> ids;
  for (const auto& [id, device] : host_.RecordingDevices())
    if (device) ids.push_back(id);
  return ids;
}

CIDevice* RecordSupervisor::DeviceOf(uint32_t id) {
  const DeviceMap& devices = host_.RecordingDevices();
  auto it = devices.find(id);
  return it == devices.end() ? nullptr : it->second.get();
}

void RecordSupervisor::CheckRecordDisks() {
  if (stopped_ || checking_) return;
  const LocalConfig& cfg = host_.RecordingConfig();
  cleanup_.VolumeSize.store(cfg.VolumeSize);
  auto check = std::make_shared<DiskCheck>();
  check->recDrive = cfg.RecDrive;
  check->current = recordDrive_;
  check->driveReserved = cfg.DriveReserved;
  check->recProcFull = cfg.RecProc_Full;
  check->delPro = cfg.DelPro;
  check->recSaveOfDay = cfg.RecSaveOfDay;
  check->alarmRecSaveOfDay = cfg.AlarmRecSaveOfDay;
  check->expire = TickSince(lastScanTick_) > kExpiryScanEveryMs;
  check->now = LocalNow();
  check->number = ++checksPosted_;
  checking_ = true;
  worker_->Post([this, check] {
    RunDiskCheck(*check, cleanup_);
    host_.PostToGui([this, check] { Apply(*check); });
  });
}

void RecordSupervisor::Apply(const DiskCheck& c) {
  if (!stopped_) ApplyFindings(c);
  // Only now may the next check start: restarting and stopping recordings
  // may show message boxes, whose event loops let the timer come again.
  checking_ = false;
  ++checksDone_;
}

void RecordSupervisor::ApplyFindings(const DiskCheck& c) {
  if (c.expire) lastScanTick_ = c.scanTick;
  // The settings moved the drive meanwhile: the next check decides anew.
  if (recordDrive_ != c.current) return;
  LocalConfig& cfg = host_.RecordingConfig();
  switch (c.outcome) {
    case DiskCheck::kKeep: noRecordDrive_ = 0; break;
    case DiskCheck::kMove:
      if (cfg.RecDrive.find(c.moveTo) == std::string::npos) return;
      recordDrive_ = c.moveTo;
      RestartAllRecording();
      WriteLog("Change record disk from %c to %c", c.current, c.moveTo);
      noRecordDrive_ = 0;
      ResumeKeptRecordings();
      return;
    case DiskCheck::kUnreadable: break;
    case DiskCheck::kNoRoom:
      if (c.recProcFull == 1) {
        host_.StopAllRecording();
        noRecordDrive_ = 1;
      } else if (c.volumeChanged) {
        cfg.VolumeSize = 20;
        host_.SaveLocalConfig();
      }
      break;
  }
  // This check saw the drives after those recordings lost their files and
  // found no other drive: they stay stopped.
  std::erase_if(kept_, [&](const KeptRecording& k) { return k.checksBefore < c.number; });
}

void RecordSupervisor::KeepForNextDrive(CIDevice* device) {
  // While no drive has room recording was stopped on purpose.
  if (!device || noRecordDrive_) return;
  const uint32_t id = device->GetID();
  std::erase_if(kept_, [&](const KeptRecording& k) { return k.id == id; });
  kept_.push_back({id, device->IsScheduleRecord(), checksPosted_});
}

// Started as the roll-over into a new file starts them: the system carrying
// on what ran, so no record right is asked; a scheduled recording is marked
// as scheduled again.
void RecordSupervisor::ResumeKeptRecordings() {
  for (const KeptRecording& k : std::exchange(kept_, {})) {
    CIDevice* device = DeviceOf(k.id);
    if (!device || device->IsRecording()) continue;
    host_.SetDeviceRecord(device, 1, 1);
    if (k.scheduled && (device = DeviceOf(k.id)) && device->IsRecording()) device->SetScheduleRecord(1);
  }
}

}  // namespace vimra
