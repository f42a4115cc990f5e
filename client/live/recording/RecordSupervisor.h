// Scheduled recording and record disk supervision, without widgets: the
// main frame's timers call CheckScheduledRecording (every 3 s) and
// CheckRecordDisks (every 4 s) on the user-interface thread, and the frame
// offers what they need through IRecordingHost (tests stand in).
//
// The disk check never touches the file system on the user-interface
// thread: the expiry scan, the free-space readings and the search for the
// oldest day run on the supervisor's disk worker, which hands its findings
// back to the user-interface thread (PostToGui); there the record drive is
// moved, recordings restarted or stopped and the settings stored. One check
// runs at a time; a timer tick meanwhile is skipped.
//
// Threads: the user-interface thread for every member; the disk worker
// runs one check's file system work and reaches only the clean-up state
// (CleanupShared), the record roots and the daily text log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceStore.h"
#include "LocalConfig.h"
#include "RecordCleanup.h"
#include "ScheduleStore.h"

namespace vimra {

// What scheduled recording and the disk supervision ask of the main frame.
// User-interface thread, except PostToGui.
class IRecordingHost {
 public:
  virtual ~IRecordingHost() = default;
  virtual const DeviceMap& RecordingDevices() = 0;
  virtual ScheduleStore& RecordingSchedules() = 0;
  virtual LocalConfig& RecordingConfig() = 0;
  // Starts (1) or stops (0) the device's recording in its panes; silent
  // skips the record right check.
  virtual void SetDeviceRecord(CIDevice* device, int on, int silent) = 0;
  // Stops every recording, checking the record right.
  virtual void StopAllRecording() = 0;
  virtual void SaveLocalConfig() = 0;
  // Any thread: runs fn later on the user-interface thread; dropped when
  // the host has gone meanwhile.
  virtual void PostToGui(std::function<void()> fn) = 0;
};

class RecordSupervisor {
 public:
  RecordSupervisor(IRecordingHost& host, CleanupShared& cleanup);
  ~RecordSupervisor();
  RecordSupervisor(const RecordSupervisor&) = delete;
  RecordSupervisor& operator=(const RecordSupervisor&) = delete;

  // The drive letter new record files go to.
  char RecordDrive() const { return recordDrive_; }
  void SetRecordDrive(char letter) { recordDrive_ = letter; }
  // Set while no record drive has room and recording was stopped for it.
  int NoRecordDrive() const { return noRecordDrive_; }

  // Starts and stops recordings by the devices' schedules.
  void CheckScheduledRecording();
  // Starts one disk check unless one runs.
  void CheckRecordDisks();
  // Every running recording stops and starts again in a new file on the
  // current record drive (record right checked).
  void RestartAllRecording();
  // The device's file ended and its next one could not be made: its drive
  // may have stopped answering since the last disk check. When a check
  // posted from now on moves recording to another drive, the device's
  // recording starts there too; a check that finds no other drive leaves
  // it stopped.
  void KeepForNextDrive(CIDevice* device);
  // Ends the disk worker (the frame's close); findings still on their way
  // are dropped.
  void Stop();

  // Disk checks whose findings have been applied (tests wait on it).
  uint64_t ChecksDone() const { return checksDone_; }

  // A check's question and its findings, filled on the disk worker.
  struct DiskCheck {
    std::string recDrive;
    char current = 0;
    int32_t driveReserved = 1;
    int32_t recProcFull = 2;
    int32_t delPro = 4;
    int32_t recSaveOfDay = 0;
    int32_t alarmRecSaveOfDay = 0;
    bool expire = false;
    LocalTime now;
    uint64_t number = 0;  // checks posted so far, this one included
    // kUnreadable: the current drive's free space could not be read and no
    // other drive could take the recordings; the check changed nothing.
    enum Outcome { kKeep, kMove, kNoRoom, kUnreadable } outcome = kKeep;
    char moveTo = 0;
    bool volumeChanged = false;  // QueueOldestRecordDay set VolumeSize to 20
    uint32_t scanTick = 0;
  };

 private:
  class DiskWorker;
  void Apply(const DiskCheck& check);
  void ApplyFindings(const DiskCheck& check);
  void ResumeKeptRecordings();
  std::vector<uint32_t> DeviceIds();
  CIDevice* DeviceOf(uint32_t id);

  IRecordingHost& host_;
  CleanupShared& cleanup_;
  char recordDrive_ = 0;
  int noRecordDrive_ = 0;
  // Tick of the last expiry scan: the first scan comes once the machine has
  // been up an hour, then at most once an hour.
  uint32_t lastScanTick_ = 0;
  bool checking_ = false;
  bool inScheduleCheck_ = false;
  bool stopped_ = false;
  uint64_t checksDone_ = 0;
  uint64_t checksPosted_ = 0;
  // Recordings that lost their next file, each with the checks posted
  // before: only a check posted after decides on it.
  struct KeptRecording {
    uint32_t id = 0;
    int32_t scheduled = 0;  // its schedule flag when it stopped
    uint64_t checksBefore = 0;
  };
  std::vector<KeptRecording> kept_;
  std::unique_ptr<DiskWorker> worker_;
};

// Queues the day folders of every record drive that are older than their
// kept days (Normal: recSaveOfDay, Alarm: alarmRecSaveOfDay; 0 or less
// keeps them for ever). Only folders named by a past date count.
void ExpiryScan(const std::string& recDrive, int32_t recSaveOfDay, int32_t alarmRecSaveOfDay, const LocalTime& now,
                RecordDeleteQueue& queue);

}  // namespace vimra
