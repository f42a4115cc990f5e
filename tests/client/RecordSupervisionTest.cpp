// Scheduled recording and record disk supervision, driven as the frame's
// timers drive them, with a clock, ticks and free space set by the tests;
// and the frame taking the disk check's findings on its own thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <set>

#include "CMainFrame.h"
#include "DeviceFakes.h"
#include "QtApp.h"
#include "RecordSupervisor.h"
#include "RecordingFixture.h"

using namespace vimra;
using vimra::test::At;
using vimra::test::kGB;
using vimra::test::kMB;
using vimra::test::RecordDrives;

namespace {

// A camera whose recording is what the panes made of it.
class FakeCamera : public CIPCamera {
 public:
  FakeCamera(uint32_t id, int32_t schedule) : CIPCamera(Info(id, schedule)) {}
  int32_t IsRecording() const override { return recording; }
  int recording = 0;

 private:
  static DeviceInfo Info(uint32_t id, int32_t schedule) {
    DeviceInfo info;
    info.Type = kTypeIpCamera;
    info.ID = id;
    info.Name = "Cam" + std::to_string(id);
    info.RecScheduleID = schedule;
    return info;
  }
};

class FakeHost : public IRecordingHost {
 public:
  FakeHost() : schedules(frame) {}

  FakeCamera& Add(uint32_t id, int32_t schedule, int recording = 0) {
    auto camera = std::make_unique<FakeCamera>(id, schedule);
    camera->recording = recording;
    FakeCamera& ref = *camera;
    devices[id] = std::move(camera);
    return ref;
  }
  FakeCamera& Camera(uint32_t id) { return static_cast<FakeCamera&>(*devices.at(id)); }
  // "<id> <on> <silent>" of each SetDeviceRecord since the last call.
  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

  // Runs the next call posted to the user-interface thread once it came.
  bool RunPosted() {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> lock(postLock_);
      if (!postCv_.wait_for(lock, std::chrono::seconds(20), [this] { return !posted_.empty(); })) return false;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
    return true;
  }

  const DeviceMap& RecordingDevices() override { return devices; }
  ScheduleStore& RecordingSchedules() override { return schedules; }
  LocalConfig& RecordingConfig() override { return config; }
  void SetDeviceRecord(CIDevice* device, int on, int silent) override {
    calls.push_back(std::to_string(device->GetID()) + " " + std::to_string(on) + " " + std::to_string(silent));
    static_cast<FakeCamera*>(device)->recording = on;
  }
  void StopAllRecording() override {
    calls.push_back("StopAllRecording");
    for (auto& [id, d] : devices) static_cast<FakeCamera&>(*d).recording = 0;
  }
  void SaveLocalConfig() override { ++saves; }
  void PostToGui(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(postLock_);
    posted_.push_back(std::move(fn));
    postCv_.notify_all();
  }

  test::FakeMainFrame frame;
  ScheduleStore schedules;
  DeviceMap devices;
  LocalConfig config;
  std::vector<std::string> calls;
  int saves = 0;

 private:
  std::mutex postLock_;
  std::condition_variable postCv_;
  std::deque<std::function<void()>> posted_;  // guarded by postLock_
};

class SupervisionTest : public ::testing::Test {
 protected:
  // One timer tick of the disk check, its findings applied.
  void CheckDisks() {
    const uint64_t before = supervisor_.ChecksDone();
    supervisor_.CheckRecordDisks();
    ASSERT_TRUE(host_.RunPosted());
    ASSERT_EQ(supervisor_.ChecksDone(), before + 1);
  }
  std::multiset<std::string> Queued() {
    return cleanup_.DeleteQueue.Locked([](std::deque<RecordDeleteEntry>& entries) {
      std::multiset<std::string> paths;
      for (const auto& e : entries) paths.insert(e.path);
      return paths;
    });
  }

  FakeHost host_;
  CleanupShared cleanup_;
  RecordSupervisor supervisor_{host_, cleanup_};
};

}  // namespace

TEST_F(SupervisionTest, SchedulesStartAndStopRecordingAtTheirEdges) {
  test::ScopedEnv tz("TZ", "UTC");
  tzset();
  ScheduleInfo day;
  InitScheduleRecord(&day);
  day.ID = 7;
  for (auto& cells : day.Cells)
    for (int c = 8 * 4; c < 18 * 4; ++c) cells[c] = kCellRecord;  // 08:00 to 17:59
  host_.schedules.Schedules().push_back(day);
  host_.Add(10, 7);                          // idle
  host_.Add(20, 7, 1);                       // recording by hand
  host_.Add(30, 0, 1);                       // by hand, no schedule
  host_.Add(40, 0, 1).SetScheduleRecord(1);  // its schedule was removed
  const int64_t wednesday = 1704240000;      // 2024-01-03 00:00 UTC

  const struct {
    int64_t at;
    std::vector<std::string> calls;
    std::string recording, flags;  // devices 10, 20, 30, 40
  } steps[] = {
      {wednesday + 7 * 3600 + 59 * 60 + 59, {"20 0 1", "40 0 1"}, "0010", "0000"},
      {wednesday + 8 * 3600, {"10 1 1", "20 1 1"}, "1110", "1100"},
      {wednesday + 17 * 3600 + 59 * 60 + 59, {}, "1110", "1100"},
      {wednesday + 18 * 3600, {"10 0 1", "20 0 1"}, "0010", "0000"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at);
    SetWallClockForTest([&] { return s.at; });
    supervisor_.CheckScheduledRecording();
    EXPECT_EQ(host_.TakeCalls(), s.calls);
    std::string recording, flags;
    for (auto& [id, d] : host_.devices) {
      recording += std::to_string(d->IsRecording());
      flags += std::to_string(d->IsScheduleRecord());
    }
    EXPECT_EQ(recording, s.recording);
    EXPECT_EQ(flags, s.flags);
  }

  // By hand at 20:00 outside the schedule: stopped at the next check.
  SetWallClockForTest([&] { return wednesday + 20 * 3600; });
  host_.Camera(10).recording = 1;
  supervisor_.CheckScheduledRecording();
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{"10 0 1"});

  // At noon 10 records by its schedule and 20 was started by hand first.
  SetWallClockForTest([&] { return wednesday + 12 * 3600; });
  host_.Camera(20).recording = 1;
  supervisor_.CheckScheduledRecording();
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{"10 1 1"});
  EXPECT_EQ(host_.Camera(20).IsScheduleRecord(), 0);
  // Both lose their schedule: only what the schedule started stops.
  host_.Camera(10).SetRecScheduleID(0);
  host_.Camera(20).SetRecScheduleID(0);
  supervisor_.CheckScheduledRecording();
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{"10 0 1"});
  EXPECT_EQ(host_.Camera(20).recording, 1);
  SetWallClockForTest({});
}

TEST_F(SupervisionTest, AFullDriveMovesRecordingToTheNextWithRoom) {
  RecordDrives drives("DEF");
  host_.config.RecDrive = "DEF";
  host_.config.DriveReserved = 1;
  host_.config.DelPro = 0;  // no deletion here
  host_.Add(10, 0, 1);
  const struct {
    const char* what;
    int64_t d, e, f;  // free bytes, -1: cannot be read
    char drive;
    std::vector<std::string> calls;
  } cases[] = {
      {"1023 MB here, 1.9 GB there", 1023 * int64_t(kMB), int64_t(1.9 * kGB), -1, 'D', {}},
      {"2.0 GB there", 1023 * int64_t(kMB), 2 * int64_t(kGB), -1, 'E', {"10 0 0", "10 1 0"}},
      {"1024 MB here", 1024 * int64_t(kMB), 0, 0, 'D', {}},
      {"here unreadable, none other with room", -1, int64_t(1.9 * kGB), -1, 'D', {}},
      {"here unreadable: the next with room", -1, int64_t(1.9 * kGB), 3 * int64_t(kGB), 'F', {"10 0 0", "10 1 0"}},
      {"one unreadable on the way", 0, -1, 2 * int64_t(kGB), 'F', {"10 0 0", "10 1 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t free[] = {c.d, c.e, c.f};
    for (int i = 0; i < 3; ++i) {
      if (free[i] < 0)
        drives.SetUnreadable("DEF"[i]);
      else
        drives.SetFree("DEF"[i], static_cast<uint64_t>(free[i]));
    }
    supervisor_.SetRecordDrive('D');
    CheckDisks();
    EXPECT_EQ(supervisor_.RecordDrive(), c.drive);
    EXPECT_EQ(host_.TakeCalls(), c.calls);
    EXPECT_EQ(supervisor_.NoRecordDrive(), 0);
  }
  EXPECT_EQ(drives.LogLines("Change record disk"),
            (std::vector<std::string>{"Change record disk from D to E", "Change record disk from D to F",
                                      "Change record disk from D to F"}));
  EXPECT_EQ(drives.LogLines("get disk space failed"), std::vector<std::string>(2, "get disk space failed! error:2 "));
}

TEST_F(SupervisionTest, WithNoDriveWithRoomRecordingStopsOrTheOldestDayGoes) {
  RecordDrives drives("DE");
  test::WallClockAt clock(2010, 2, 10, 12);
  host_.config.RecDrive = "DE";
  host_.config.RecProc_Full = 1;
  host_.Add(10, 0, 1);
  supervisor_.SetRecordDrive('D');
  drives.SetFree('D', 0);
  drives.SetFree('E', int64_t(1.9 * kGB));
  CheckDisks();
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{"StopAllRecording"});
  EXPECT_EQ(supervisor_.NoRecordDrive(), 1);
  drives.SetFree('D', 2 * kGB);
  CheckDisks();
  EXPECT_EQ(supervisor_.NoRecordDrive(), 0);
  EXPECT_EQ(supervisor_.RecordDrive(), 'D');

  // Deleting instead: the oldest day is queued at every check while full.
  host_.config.RecProc_Full = 2;
  host_.config.DelPro = 3;
  const std::string oldest = drives.Day('E', "2010-02-01");
  drives.Day('D', "2010-02-05");
  drives.SetFree('D', 0);
  CheckDisks();
  CheckDisks();
  EXPECT_EQ(Queued(), (std::multiset<std::string>{oldest, oldest}));
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{});
  EXPECT_EQ(supervisor_.NoRecordDrive(), 0);

  // Only today left, by day: today's files go by file, 20 GB a pass.
  cleanup_.DeleteQueue.Locked([](std::deque<RecordDeleteEntry>& e) { e.clear(); });
  std::filesystem::remove_all(drives.Root('E') + "/Record");
  std::filesystem::remove_all(drives.Root('D') + "/Record");
  drives.Day('D', "2010-02-10");
  host_.config.VolumeSize = 5;
  CheckDisks();
  EXPECT_EQ(host_.config.VolumeSize, 20);
  EXPECT_EQ(host_.saves, 1);
  EXPECT_EQ(cleanup_.DayList.Locked([](std::vector<RecordDayFolder>& days) { return days.size(); }), 1u);
}

TEST_F(SupervisionTest, ARecordDriveThatCannotBeReadHandsOverAndLosesNoDay) {
  // A drive that cannot be read takes no new record file, but its free
  // space is unknown, not short. Recording moves on to a drive with room as
  // from a full drive; with none it goes on as it is: nothing is stopped,
  // refused or deleted on either drive, whatever RecProc_Full says.
  RecordDrives drives("DE");
  test::WallClockAt clock(2010, 2, 10, 12);
  host_.config.RecDrive = "DE";
  const std::string oldest = drives.Day('D', "2010-02-01");
  drives.Day('E', "2010-02-02");
  ScheduleInfo always;
  InitScheduleRecord(&always);
  always.ID = 7;
  for (auto& cells : always.Cells) cells.fill(kCellRecord);
  host_.schedules.Schedules().push_back(always);
  host_.Add(10, 0, 1);  // recording by hand
  host_.Add(20, 7);     // recording by its schedule, from the first check
  supervisor_.SetRecordDrive('D');
  drives.SetUnreadable('D');
  supervisor_.CheckScheduledRecording();
  ASSERT_EQ(host_.TakeCalls(), std::vector<std::string>{"20 1 1"});
  const auto nothingQueued = [&] {
    return Queued().empty() &&
           cleanup_.DayList.Locked([](std::vector<RecordDayFolder>& days) { return days.size(); }) == 0u;
  };

  const struct { int32_t recProcFull, delPro; } cases[] = {{1, 3}, {2, 3}, {2, 4}, {0, 3}};
  drives.SetFree('E', uint64_t(1.9 * kGB));  // not more than the reserve
  for (const auto& c : cases) {
    SCOPED_TRACE("RecProc_Full " + std::to_string(c.recProcFull) + ", DelPro " + std::to_string(c.delPro));
    host_.config.RecProc_Full = c.recProcFull;
    host_.config.DelPro = c.delPro;
    CheckDisks();
    supervisor_.CheckScheduledRecording();
    EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{});
    EXPECT_EQ(host_.Camera(10).recording, 1);
    EXPECT_EQ(host_.Camera(20).recording, 1);
    EXPECT_EQ(host_.Camera(20).IsScheduleRecord(), 1);
    EXPECT_EQ(supervisor_.NoRecordDrive(), 0);  // a start by hand is not refused
    EXPECT_EQ(supervisor_.RecordDrive(), 'D');
    EXPECT_TRUE(nothingQueued());
  }
  EXPECT_EQ(drives.LogLines("get disk space failed"),
            std::vector<std::string>(std::size(cases), "get disk space failed! error:2 "));

  // E with room takes the recordings; still nothing is deleted.
  drives.SetFree('E', 5 * kGB);
  CheckDisks();
  EXPECT_EQ(supervisor_.RecordDrive(), 'E');
  EXPECT_EQ(host_.TakeCalls(), (std::vector<std::string>{"10 0 0", "10 1 0", "20 0 0", "20 1 0"}));
  EXPECT_EQ(host_.Camera(20).IsScheduleRecord(), 1);
  EXPECT_EQ(drives.LogLines("Change record disk"), std::vector<std::string>{"Change record disk from D to E"});
  EXPECT_TRUE(nothingQueued());

  // Read again, the usual rules hold: short of room, recording stops...
  supervisor_.SetRecordDrive('D');
  host_.config.RecProc_Full = 1;
  drives.SetFree('D', 0);
  drives.SetFree('E', uint64_t(1.9 * kGB));
  CheckDisks();
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{"StopAllRecording"});
  EXPECT_EQ(supervisor_.NoRecordDrive(), 1);
  // ...a check that cannot read leaves that as it is...
  drives.SetUnreadable('D');
  CheckDisks();
  EXPECT_EQ(supervisor_.NoRecordDrive(), 1);
  // ...room again lets recordings start...
  drives.SetFree('D', 2 * kGB);
  CheckDisks();
  EXPECT_EQ(supervisor_.NoRecordDrive(), 0);
  // ...and the oldest day goes once the drive is known to be short.
  host_.config.RecProc_Full = 2;
  host_.config.DelPro = 3;
  drives.SetFree('D', 0);
  CheckDisks();
  EXPECT_EQ(Queued(), std::multiset<std::string>{oldest});
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{});
}

TEST_F(SupervisionTest, ARecordingThatLostItsNextFileGoesOnWhereTheOthersMove) {
  // Their files ended after the drive stopped answering and before a check
  // saw it: the next files could not be made, and nothing records them.
  RecordDrives drives("DE");
  host_.config.RecDrive = "DE";
  host_.Add(10, 0);                       // by hand
  host_.Add(20, 7).SetScheduleRecord(1);  // by its schedule
  host_.Add(30, 0, 1);                    // still in its file
  supervisor_.SetRecordDrive('D');
  drives.SetUnreadable('D');
  drives.SetFree('E', uint64_t(1.9 * kGB));

  // A check under way when they stopped read the drives before: it leaves
  // them to the next one.
  supervisor_.CheckRecordDisks();
  supervisor_.KeepForNextDrive(&host_.Camera(10));
  supervisor_.KeepForNextDrive(&host_.Camera(20));
  ASSERT_TRUE(host_.RunPosted());
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{});
  host_.Camera(20).SetScheduleRecord(0);  // as the schedule check clears it meanwhile
  // The next one finds room on E: all three record there, 20 as scheduled.
  drives.SetFree('E', 5 * kGB);
  CheckDisks();
  EXPECT_EQ(supervisor_.RecordDrive(), 'E');
  EXPECT_EQ(host_.TakeCalls(), (std::vector<std::string>{"30 0 0", "30 1 0", "10 1 1", "20 1 1"}));
  EXPECT_EQ(host_.Camera(10).IsScheduleRecord(), 0);
  EXPECT_EQ(host_.Camera(20).IsScheduleRecord(), 1);

  // Lost again where no drive can take it: it stays stopped, also once a
  // drive reads again.
  host_.Camera(10).recording = 0;
  supervisor_.KeepForNextDrive(&host_.Camera(10));
  drives.SetUnreadable('E');
  CheckDisks();
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{});
  drives.SetFree('D', 5 * kGB);
  CheckDisks();
  EXPECT_EQ(supervisor_.RecordDrive(), 'D');
  EXPECT_EQ(host_.TakeCalls(), (std::vector<std::string>{"20 0 0", "20 1 0", "30 0 0", "30 1 0"}));
  EXPECT_EQ(host_.Camera(10).recording, 0);

  // Stopped because no drive had room: that stop stands.
  host_.config.RecProc_Full = 1;
  drives.SetFree('D', 0);
  drives.SetFree('E', uint64_t(1.9 * kGB));
  CheckDisks();
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{"StopAllRecording"});
  supervisor_.KeepForNextDrive(&host_.Camera(10));
  drives.SetFree('E', 5 * kGB);
  CheckDisks();
  EXPECT_EQ(supervisor_.RecordDrive(), 'E');
  EXPECT_EQ(host_.TakeCalls(), std::vector<std::string>{});
}

TEST_F(SupervisionTest, OldDayFoldersExpireOnceAnHourAfterAnHourUp) {
  RecordDrives drives("D");
  drives.SetFree('D', 50 * kGB);
  test::WallClockAt clock(2010, 1, 10, 15);
  test::FakeTicks ticks(10 * 60 * 1000);  // up for ten minutes
  host_.config.RecDrive = "D";
  host_.config.RecSaveOfDay = 7;
  host_.config.AlarmRecSaveOfDay = 3;
  for (const char* day : {"2010-01-03", "2010-01-02", "2010-13-01", "backup", "2010-01-11", "2010-01-10"})
    drives.Day('D', day);
  drives.Day('D', "2010-01-08", "Alarm");
  const std::string alarmOld = drives.Day('D', "2010-01-05", "Alarm");
  supervisor_.SetRecordDrive('D');

  CheckDisks();
  EXPECT_TRUE(Queued().empty());
  ticks.Set(60 * 60 * 1000 + 1);
  CheckDisks();
  const std::multiset<std::string> expired{drives.Root('D') + "/Record/Normal/2010-01-02", alarmOld};
  EXPECT_EQ(Queued(), expired);
  ticks.Advance(60 * 60 * 1000);
  CheckDisks();
  EXPECT_EQ(Queued(), expired);  // within the hour
  host_.config.RecSaveOfDay = 0;
  host_.config.AlarmRecSaveOfDay = -1;
  ticks.Advance(2);
  CheckDisks();
  EXPECT_EQ(Queued(), expired);  // kept for ever
}

class FrameRecordingTest : public test::WithQtApp<QApplication> {};

TEST_F(FrameRecordingTest, TheFrameTakesTheDiskCheckOnItsOwnThread) {
  RecordDrives drives("DE");
  drives.SetFree('D', 100 * kMB);
  drives.SetFree('E', 5 * kGB);
  CMainFrame frame;
  frame.Config().RecDrive = "DE";
  frame.SetRecordDrive('D');
  frame.CheckRecordDisks();
  EXPECT_TRUE(test::WaitUntil([&] {
    QCoreApplication::processEvents();
    return frame.RecordDrive() == 'E';
  }));
  EXPECT_EQ(drives.LogLines("Change record disk"), std::vector<std::string>{"Change record disk from D to E"});
}

TEST_F(FrameRecordingTest, ADriveThatCannotBeReadLeavesThePanesFreeToRecord) {
  // What a pane asks before it starts a recording by hand or by schedule.
  RecordDrives drives("DE");
  drives.SetFree('E', int64_t(1.9 * kGB));
  CMainFrame frame;
  frame.Config().RecDrive = "DE";
  frame.SetRecordDrive('D');
  frame.CheckRecordDisks();
  EXPECT_TRUE(test::WaitUntil([&] {
    QCoreApplication::processEvents();
    return frame.Recording().ChecksDone() == 1;
  }));
  EXPECT_FALSE(frame.NoUsableRecordDrive());
  EXPECT_EQ(frame.RecordDrive(), 'D');
  EXPECT_EQ(drives.LogLines("get disk space failed").size(), 1u);
}
