// The alarm pipeline without the frame: the repeat filter on fake ticks,
// the linkage's actions in order, the worker's queue, the alarm log row,
// the alarm list pane, and the sound thread's loop on a fake clock and a
// fake sound device.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AlarmList.h"
#include "AlarmPipeline.h"
#include "AlarmSound.h"
#include "CIDevice.h"
#include "ClientFixture.h"
#include "Database.h"
#include "DeviceFakes.h"
#include "PopupPlayers.h"
#include "ScopeEnd.h"
#include "TestSupport.h"
#include "UserRight.h"

namespace vimra {
namespace {

std::unique_ptr<AlarmEvent> Alarm(uint32_t device, int type, uint32_t tick, uint32_t slot = 0) {
  auto e = std::make_unique<AlarmEvent>();
  e->deviceId = device;
  e->type = type;
  e->tick = tick;
  e->slot = slot;
  // Every event links to trigger 1, which the linkage test installs.
  e->triggerId = 1;
  return e;
}

// Ticks of the accepted alarms.
std::vector<uint32_t> Accepted(std::vector<std::unique_ptr<AlarmEvent>> events) {
  LastAlarmList last;
  std::vector<uint32_t> ticks;
  for (auto& e : events) {
    // The tick is kept before the move, because AcceptAlarm takes ownership of the event.
    const uint32_t tick = e->tick;
    // One LastAlarmList is shared across the whole sequence, so each event is judged against the
    // ones accepted before it.
    if (AcceptAlarm(last, std::move(e))) ticks.push_back(tick);
  }
  return ticks;
}

TEST(AlarmFilter, MotionEverySecondForAMinuteGivesARowEveryFiveSeconds) {
  std::vector<std::unique_ptr<AlarmEvent>> events;
  for (uint32_t s = 0; s < 60; ++s) {
    // Motion at 1000, 2000, 3000 and 4000 falls within 5 s of the row at 0 and is dropped; motion
    // at 5000 starts the next window.
    events.push_back(Alarm(10, kAlarmMotion, s * 1000));
    if (s == 7) events.push_back(Alarm(10, kAlarmInput, s * 1000 + 500));  // another type: its own row
  }
  const std::vector<uint32_t> expected{0,     5000,  7500,  10000, 15000, 20000, 25000,
                                       30000, 35000, 40000, 45000, 50000, 55000};
  EXPECT_EQ(Accepted(std::move(events)), expected);  // 12 motion rows and the input
}

TEST(AlarmFilter, RepeatWindowCases) {
  struct Case {
    const char* name;
    std::vector<std::tuple<uint32_t, int, uint32_t, uint32_t>> alarms;  // device, type, tick, slot
    std::vector<uint32_t> accepted;
  };
  // The first case shows the slot is not part of the key. In the third, 4999 is a repeat and 5000
  // is not, so an alarm is accepted once 5000 ms have passed since the last accepted one.
  const std::vector<Case> cases = {
      {"both streams within 5 s: one row", {{10, 0, 1000, 0}, {10, 0, 3000, 1}}, {1000}},
      {"another device: its own row", {{10, 0, 1000, 0}, {20, 0, 2000, 0}}, {1000, 2000}},
      {"window counts from the last accepted", {{10, 0, 0, 0}, {10, 0, 4999, 0}, {10, 0, 5000, 0}}, {0, 5000}},
      {"the tick wraps: still a repeat", {{10, 0, 0xFFFFFC18u, 0}, {10, 0, 0x00000BB8u, 0}}, {0xFFFFFC18u}},
      {"the tick wraps: 5 s later", {{10, 0, 0xFFFFFC18u, 0}, {10, 0, 0x00000FA0u, 0}}, {0xFFFFFC18u, 0xFA0u}},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<AlarmEvent>> events;
    for (auto [device, type, tick, slot] : c.alarms) events.push_back(Alarm(device, type, tick, slot));
    EXPECT_EQ(Accepted(std::move(events)), c.accepted) << c.name;
  }
}

TEST(AlarmEvent, IsMadeOnlyForALinkedTypeWithTheTextsCut) {
  DeviceInfo info;
  info.ID = 30;
  info.Name = std::string(130, 'n');
  info.TriggerID[kAlarmKindMotion] = 7;
  CIDevice device(info);
  // The device has a trigger only for motion, so an input alarm makes no event at all.
  EXPECT_EQ(MakeAlarmEvent(device, kAlarmInput, 0, 1, "admin"), nullptr);  // no linkage: no trace
  auto e = MakeAlarmEvent(device, kAlarmMotion, 1, 1234, std::string(70, 'u'));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->deviceId, 30u);
  EXPECT_EQ(e->triggerId, 7u);
  EXPECT_EQ(e->slot, 1u);
  EXPECT_EQ(e->tick, 1234u);
  // The 130-character device name and the 70-character user name are cut to these lengths.
  EXPECT_EQ(e->deviceName.size(), kAlarmDeviceChars);
  EXPECT_EQ(e->userName.size(), kAlarmUserChars);
  EXPECT_FALSE(e->typeText.empty());
}

// Records the worker's actions as text, in order.
class FakeActions : public IAlarmActions {
 public:
  // Read by WithTrigger; a trigger left out of the map stands for one deleted after its alarm was
  // queued.
  TriggerMap triggers;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> calls;  // guarded by mu

  void AddAlarmRow(const AlarmEvent& e) override { Add("row " + std::to_string(e.deviceId)); }
  void WithTrigger(uint32_t id, const std::function<void(const TriggerInfo*)>& fn) override {
    auto it = triggers.find(static_cast<int32_t>(id));
    // A missing trigger is passed to the callback as nullptr.
    fn(it == triggers.end() ? nullptr : it->second.get());
  }
  void PostAlarmEmap(uint32_t d) override { Add("emap " + std::to_string(d)); }
  void PostAlarmRecord(uint32_t d, int32_t s) override { Add("record " + std::to_string(d) + " " + std::to_string(s)); }
  void PostAlarmPopup(uint32_t d) override { Add("popup " + std::to_string(d)); }
  void InsertAlarmLog(const AlarmEvent& e) override { Add("log " + std::to_string(e.deviceId)); }
  void RequestAlarmSound(int32_t ring, const std::string& file, int32_t type) override {
    Add("sound " + std::to_string(ring) + " " + file + " " + std::to_string(type));
  }
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mu);
    calls.push_back(call);
    cv.notify_all();
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    // Waits at most 10 s for n calls; it returns false on a timeout instead of failing the test
    // itself.
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls.size() >= n; });
  }
};

// The alarm row comes first in every case, even with no trigger. With all bits set, the order is
// emap, log, sound, record, popup, and each action takes its values from the trigger (ring 12, its
// file and type, span 30).
TEST(AlarmLinkage, TheTriggerBitsGiveTheirActionsInOrder) {
  struct Case {
    int32_t proc;
    bool triggerExists;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {0, true, {"row 10"}},
      {31, true, {"row 10", "emap 10", "log 10", "sound 12 ring.wav 1", "record 10 30", "popup 10"}},
      {31, false, {"row 10"}},  // deleted after it was queued
      {8 | 2, true, {"row 10", "log 10", "record 10 30"}},
  };
  for (const Case& c : cases) {
    FakeActions actions;
    if (c.triggerExists) {
      auto t = std::make_unique<TriggerInfo>();
      t->ID = 1;
      t->TriggerProc = c.proc;
      t->RingTime = 12;
      t->SoundFile = "ring.wav";
      t->SoundType = 1;
      t->RecSpan = 30;
      actions.triggers[1] = std::move(t);
    }
    ProcessAlarm(*Alarm(10, kAlarmMotion, 0), actions);
    EXPECT_EQ(actions.calls, c.calls) << c.proc;
  }
}

TEST(AlarmWorker, TakesTheQueueInOrderFiltersAndStops) {
  FakeActions actions;
  AlarmQueueState state;
  std::thread worker([&] { RunAlarmWorker(state, actions); });
  // Stops and joins the worker if an ASSERT returns early; the joinable check skips a second join
  // after the explicit one below.
  test::ScopeEnd stopped([&] {
    state.StopWorker();
    if (worker.joinable()) worker.join();
  });
  state.Post(Alarm(10, kAlarmMotion, 0));
  // Same device and type 1000 ms later, on another slot, so it is filtered as a repeat.
  state.Post(Alarm(10, kAlarmMotion, 1000, 1));  // a repeat
  state.Post(Alarm(20, kAlarmMotion, 1000));
  // A null post must neither queue an event nor wake the worker into a crash.
  state.Post(nullptr);  // nothing to queue
  ASSERT_TRUE(actions.WaitFor(2));
  state.StopWorker();
  worker.join();
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"row 10", "row 20"}));
  // The filter remembers one entry for each device and type it accepted: devices 10 and 20.
  EXPECT_EQ(state.LastAlarm.size(), 2u);
}

class AlarmDbTest : public test::ClientDbTest {};

TEST_F(AlarmDbTest, TheAlarmLogRowKeepsTextsAsTheyAre) {
  AlarmEvent e = *Alarm(10, kAlarmMotion, 0);
  // The quotes and the SQL-looking text must be stored verbatim, as bound values and not as part
  // of the statement.
  e.deviceName = "Door 'A'; DROP TABLE [ALARM]; --";
  e.userName = "o'brien";
  e.typeText = "motion";
  ASSERT_TRUE(InsertAlarmLog(e));
  db::Recordset rs;
  ASSERT_EQ(db::OpenAlarmRecordset(rs, "SELECT * FROM [ALARM]"), 1);
  ASSERT_FALSE(rs.IsEOF());
  EXPECT_EQ(rs.Text("DEVICE"), e.deviceName);
  EXPECT_EQ(rs.Text("USER"), "o'brien");
  EXPECT_EQ(rs.Text("TYPE"), "motion");
  // The date and time are filled at insert: 10 characters for the date and 8 for the time.
  EXPECT_EQ(rs.Text("DATE").size(), 10u);
  EXPECT_EQ(rs.Text("TIME").size(), 8u);
}

TEST_F(AlarmDbTest, TheListKeepsThreeHundredRowsAndCleansOnlyWithTheRight) {
  COV_ListCtrl list;
  list.setHeaderLabels({"Date", "Time", "User", "Alarm Type", "Alarm Device"});
  list.resize(900, 300);
  for (int i = 1; i <= kAlarmListMaxRows + 1; ++i)
    list.AddAlarmRow({"2026-12-14", "22:00:00", "admin", "Motion", "Cam " + std::to_string(i)});
  // Adding the 301st row drops the oldest, so Cam 1 is gone.
  ASSERT_EQ(list.topLevelItemCount(), kAlarmListMaxRows);
  EXPECT_EQ(list.topLevelItem(0)->text(4), "Cam 2");  // the first went first
  EXPECT_EQ(list.topLevelItem(kAlarmListMaxRows - 1)->text(4), "Cam 301");

  // An ordinary user without the right: refused, rows unchanged.
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ? WHERE [USERNAME] = ?",
                        {int64_t{0x7FFF & ~RightClearAlarm}, theApp.m_strCurUser}),
            1);
  list.topLevelItem(0)->setSelected(true);
  list.OnCleanAlarm();
  list.OnCleanAll();
  EXPECT_EQ(list.topLevelItemCount(), kAlarmListMaxRows);
  EXPECT_EQ(messages_.size(), 2u);

  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ? WHERE [USERNAME] = ?",
                        {int64_t{0x7FFF}, theApp.m_strCurUser}),
            1);
  // Row 0 stays selected from the refused attempt, so it is deselected; the selected rows are Cam
  // 3 to Cam 5.
  for (int i : {1, 2, 3}) list.topLevelItem(i)->setSelected(true);
  list.topLevelItem(0)->setSelected(false);
  list.OnCleanAlarm();
  EXPECT_EQ(list.topLevelItemCount(), kAlarmListMaxRows - 3);
  // With rows 1 to 3 removed, Cam 6 moves up behind Cam 2.
  EXPECT_EQ(list.topLevelItem(1)->text(4), "Cam 6");
  test::SaveScreenshot(&list, "alarm_list");
  list.OnCleanAll();
  EXPECT_EQ(list.topLevelItemCount(), 0);
}

TEST_F(AlarmDbTest, TheMenuGreysWhatCannotBeChosen) {
  AlarmSoundJob job;
  COV_ListCtrl list;
  list.SetSoundJob(&job);
  auto enabled = [&](bool onRow) {
    std::unique_ptr<QMenu> menu(list.MakeContextMenu(onRow));
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* a : menu->actions()) items.emplace_back(a->text().toStdString(), a->isEnabled());
    return items;
  };
  using Items = std::vector<std::pair<std::string, bool>>;
  // A fresh job is not silenced, so Stop Alarm Sound starts enabled; on a row, both clean items
  // are enabled.
  EXPECT_EQ(enabled(true), (Items{{"Clean Alarm", true}, {"Clean All", true}, {"Stop Alarm Sound", true}}));
  list.OnStopAlarmSound();
  EXPECT_TRUE(job.SoundOff());
  // Away from a row, Clean Alarm is greyed, and Stop Alarm Sound is greyed once the sound is off.
  EXPECT_EQ(enabled(false), (Items{{"Clean Alarm", false}, {"Clean All", true}, {"Stop Alarm Sound", false}}));
  job.Request(5, "", 0);
  // A new request turns the sound back on.
  EXPECT_FALSE(job.SoundOff());
}

// ---- the sound thread -------------------------------------------------------------

// Time moves only when the sound thread beeps or pauses. A hook may run at
// a chosen reading of the clock.
class FakeSoundClock : public IAlarmSoundClock {
 public:
  // Starts at 1000000 ms; FakeSoundOut subtracts this, so recorded times count from zero.
  std::atomic<uint64_t> now{1000000};
  std::function<void()> onRead;  // set before the thread starts
  int reads = 0;
  int hookAtRead = -1;

  uint64_t NowMs() override {
    const uint64_t t = now.load();
    // Reads are counted only when a hook is set, and the hook fires once, at the read whose index
    // equals hookAtRead.
    if (onRead && reads++ == hookAtRead) onRead();
    return t;
  }
  bool Pause(std::unique_lock<std::mutex>&, std::condition_variable&, uint32_t ms,
             const std::atomic<bool>& stop) override {
    // Time jumps by the whole pause at once. The result is false once a stop has been asked for,
    // which ends the sound loop.
    now += ms;
    return !stop.load();
  }
};

class FakeSoundOut : public IAlarmSoundOut {
 public:
  explicit FakeSoundOut(FakeSoundClock& clock) : clock_(clock) {}
  void Beep(uint32_t hz, uint32_t ms) override {
    Add("beep " + std::to_string(hz));
    // A beep moves the clock by its length: 250 ms in the beep test, where beeps start at 1000,
    // 1250, 1500 and 1750.
    clock_.now += ms;
  }
  void PlayFile(const std::string& file) override { Add("play " + file); }
  void StopFile() override { Add("stop"); }

  // Each call with the time it came at, relative to the start.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return done(calls_); });
  }

 private:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mu_);
    // Each call is stamped with the fake time relative to the start, before the call's own effect
    // on the clock.
    calls_.push_back(std::to_string(clock_.now.load() - 1000000) + " " + what);
    cv_.notify_all();
  }
  FakeSoundClock& clock_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

// The sound thread on the fakes for one test.
struct SoundRig {
  FakeSoundClock clock;
  // Declared after the clock, because both the output and the job hold references to it.
  FakeSoundOut out{clock};
  AlarmSoundJob job{clock};
  std::thread thread;
  void Start() {
    thread = std::thread([this] { RunAlarmSound(job, out); });
  }
  ~SoundRig() {
    // Stopping the job before the join lets the thread leave its loop, even when the test failed
    // early.
    job.Stop();
    if (thread.joinable()) thread.join();
  }
};

bool Ends(const std::vector<std::string>& calls, const std::string& suffix) {
  return !calls.empty() && calls.back().size() >= suffix.size() &&
         calls.back().compare(calls.back().size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(AlarmSoundThread, RingZeroWithAFileSoundsForAboutASecond) {
  SoundRig rig;
  rig.Start();
  rig.job.Request(0, "door.wav", 1);
  // Ring 0 counts as off at once, but the file is still played.
  EXPECT_TRUE(rig.job.SoundOff());
  ASSERT_TRUE(rig.out.WaitFor([](auto& c) { return Ends(c, "stop"); }));
  // The file stops after the single one-second pause that follows taking the job.
  EXPECT_EQ(rig.out.Calls(), (std::vector<std::string>{"0 play door.wav", "1000 stop"}));
}

TEST(AlarmSoundThread, BeepsRepeatUntilTheRingTimeIsOverAndRingZeroBeepsNot) {
  SoundRig rig;
  rig.Start();
  // Ring 0 with beeps: nothing sounds, and the thread pauses once after
  // taking it. The second request waits for that pause, so that its ring
  // time counts from a known reading of the clock.
  rig.job.Request(0, "", 0);
  // The one pause after taking the ring-0 job moves the clock from 1000000 to 1001000, so the next
  // ring counts from a relative time of 1000.
  ASSERT_TRUE(test::WaitUntil([&rig] { return rig.clock.now.load() == 1001000; }));
  EXPECT_TRUE(rig.out.Calls().empty());
  rig.job.Request(3, "", 0);
  ASSERT_TRUE(rig.out.WaitFor([](auto& c) { return c.size() >= 8; }));
  const auto calls = rig.out.Calls();
  // Four beeps, a second's pause, four beeps more; then the 3 s are over.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 8),
            (std::vector<std::string>{"1000 beep 800", "1250 beep 1000", "1500 beep 800", "1750 beep 1000",
                                      "3000 beep 800", "3250 beep 1000", "3500 beep 800", "3750 beep 1000"}));
}

TEST(AlarmSoundThread, ASecondFileReplacesTheFirstAndStopSilencesIt) {
  SoundRig rig;
  rig.Start();
  // A ring of 999999 s does not run out within the test, so only StopSound ends it.
  rig.job.Request(999999, "a.wav", 1);
  ASSERT_TRUE(rig.out.WaitFor([](auto& c) { return Ends(c, "play a.wav"); }));
  rig.job.Request(999999, "b.wav", 1);
  ASSERT_TRUE(rig.out.WaitFor([](auto& c) { return Ends(c, "play b.wav"); }));
  rig.job.StopSound();
  ASSERT_TRUE(rig.out.WaitFor([](auto& c) { return Ends(c, "stop"); }));
  std::vector<std::string> what;
  for (const std::string& c : rig.out.Calls()) what.push_back(c.substr(c.find(' ') + 1));
  // The first file is stopped before the second plays.
  EXPECT_EQ(what, (std::vector<std::string>{"play a.wav", "stop", "play b.wav", "stop"}));
  EXPECT_TRUE(rig.job.SoundOff());
}

TEST(AlarmSoundThread, ARequestBetweenTheRingTestAndTheWaitIsPlayed) {
  SoundRig rig;
  // The thread's first ring test reads the clock; the request comes right
  // then, after the job was read and before the thread waits.
  rig.clock.hookAtRead = 0;
  rig.clock.onRead = [&rig] { rig.job.Request(0, "late.wav", 1); };
  rig.Start();
  ASSERT_TRUE(rig.out.WaitFor([](auto& c) { return Ends(c, "stop"); }));
  EXPECT_EQ(rig.out.Calls().front(), "0 play late.wav");
}

TEST(AlarmSoundThread, NegativeAndHugeRingTimesAreClamped) {
  SoundRig rig;
  rig.job.Request(-5, "x.wav", 1);
  // The request is held before the thread starts; a negative ring is clamped to 0 and counts as
  // off.
  EXPECT_TRUE(rig.job.SoundOff());  // negative: ring 0
  rig.job.Request(int64_t{1} << 40, "x.wav", 1);
  EXPECT_FALSE(rig.job.SoundOff());
  rig.Start();
  ASSERT_TRUE(rig.out.WaitFor([](auto& c) { return Ends(c, "play x.wav"); }));
  // 1 << 40 seconds is clamped to kMaxRingSeconds, so moving the clock by that much ends the
  // sound.
  rig.clock.now += kMaxRingSeconds * 1000;  // the clamped ring time is over
  ASSERT_TRUE(rig.out.WaitFor([](auto& c) { return Ends(c, "stop"); }));
}

// ---- pop-up players ---------------------------------------------------------------

class PopupTest : public AlarmDbTest {
 protected:
  CIDevice* AddDevice(uint32_t id, const std::string& name) {
    DeviceInfo info;
    info.ID = id;
    info.Name = name;
    info.Host = "10.0.0." + std::to_string(id / 10);
    info.RtspPort = 554;
    info.ChannelNum = 1;
    info.User = "admin";
    info.Password = "12345";
    // The map owns the devices; set_ finds them by id through the lambda below and gets nullptr
    // for an unknown id.
    devices_[id] = std::make_unique<CIDevice>(info);
    return devices_[id].get();
  }
  void MakeWindows() {
    for (int i = 0; i < kPopupCount; ++i) windows_.push_back(std::make_unique<CPopPlayer>(set_, i, nullptr));
  }
  std::vector<uint32_t> Shown() const {
    std::vector<uint32_t> ids;
    // A hidden window reads as 0, whatever device its slot still holds.
    for (int i = 0; i < kPopupCount; ++i) ids.push_back(windows_[i]->isVisible() ? set_.DeviceOf(i) : 0);
    return ids;
  }

  // Declared first, so the fake library is in place before the pop-up set and windows are built,
  // and is destroyed after them.
  test::FakeVidlink lib_;
  std::map<uint32_t, std::unique_ptr<CIDevice>> devices_;
  PopupSet set_{[this](uint32_t id) {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second.get();
  }};
  std::vector<std::unique_ptr<CPopPlayer>> windows_;
};

TEST_F(PopupTest, SevenDevicesTakeTheSixPopupsThenTheFirstAgain) {
  MakeWindows();
  for (uint32_t id = 10; id <= 60; id += 10) AddDevice(id, "Cam " + std::to_string(id));
  AddDevice(70, "Gate");
  // Devices 10 to 60 take pop-ups 0 to 5, in order of arrival.
  for (uint32_t id = 10; id <= 60; id += 10) EXPECT_EQ(set_.OnAlarmPopup(id, true), static_cast<int>(id / 10 - 1));
  const OVNET_HANDLE first = set_.ClientOf(0);
  // With all six pop-ups taken, the seventh device reuses pop-up 0, the oldest.
  EXPECT_EQ(set_.OnAlarmPopup(70, true), 0);
  // The old client went before the new one started.
  ASSERT_GE(lib_.calls.size(), 2u);
  EXPECT_EQ(lib_.calls[lib_.calls.size() - 2].name, "ClientStop");
  EXPECT_EQ(lib_.calls[lib_.calls.size() - 2].client, lib_.ClientOf(first));
  EXPECT_EQ(lib_.calls.back().name, "ClientStart");
  EXPECT_EQ(windows_[0]->windowTitle(), "Gate");
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{70, 20, 30, 40, 50, 60}));

  // A device shown already: nothing at all, not even when its window is hidden.
  const size_t calls = lib_.calls.size();
  windows_[3]->hide();
  // A device already shown returns its pop-up index and makes no client calls; its hidden window
  // stays hidden.
  EXPECT_EQ(set_.OnAlarmPopup(40, true), 3);
  EXPECT_EQ(lib_.calls.size(), calls);
  EXPECT_FALSE(windows_[3]->isVisible());
  windows_[3]->show();

  // The user closes pop-up 2: it is free, its client stopped; the next
  // device takes it.
  const OVNET_HANDLE third = set_.ClientOf(2);
  // Closing frees the slot and stops its client, so the next device takes pop-up 2 rather than the
  // oldest.
  windows_[2]->close();
  EXPECT_EQ(set_.DeviceOf(2), 0u);
  EXPECT_FALSE(set_.IsOpen(2));
  EXPECT_EQ(lib_.calls.back().name, "ClientStop");
  EXPECT_EQ(lib_.calls.back().client, lib_.ClientOf(third));
  AddDevice(80, "Yard");
  // Device 80 takes the freed pop-up 2.
  EXPECT_EQ(set_.OnAlarmPopup(80, true), 2);

  // A name change reaches the caption; Esc does nothing, Enter closes.
  set_.SetPopupTitle(80, "Back yard");
  EXPECT_EQ(windows_[2]->windowTitle(), "Back yard");
  test::SaveScreenshot(windows_[2].get(), "popup_player");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(windows_[2].get(), &esc);
  // Escape is ignored; Return closes the pop-up and frees its slot.
  EXPECT_TRUE(windows_[2]->isVisible());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(windows_[2].get(), &enter);
  EXPECT_FALSE(windows_[2]->isVisible());
  EXPECT_EQ(set_.DeviceOf(2), 0u);
}

TEST_F(PopupTest, ANewAccountStartsTheDevicesPopupsAgainWithIt) {
  MakeWindows();
  CIDevice* gate = AddDevice(10, "Gate");
  AddDevice(20, "Yard");
  ASSERT_EQ(set_.OnAlarmPopup(10, true), 0);
  ASSERT_EQ(set_.OnAlarmPopup(20, true), 1);
  const OVNET_HANDLE old = set_.ClientOf(0);
  const OVNET_HANDLE yard = set_.ClientOf(1);
  gate->SetPassword("corrected");
  // Renewing restarts only the pop-up showing device 10, in the same video window and with the new
  // password; the stop of the old client comes first.
  set_.RenewDevice(10);
  // The old client went before the new one started; the other pop-up stays.
  ASSERT_EQ(lib_.starts.size(), 3u);
  EXPECT_STREQ(lib_.starts.back().password, "corrected");
  EXPECT_EQ(lib_.starts.back().videoWnd, windows_[0]->VideoWnd());
  ASSERT_GE(lib_.calls.size(), 2u);
  EXPECT_EQ(lib_.calls[lib_.calls.size() - 2].name, "ClientStop");
  EXPECT_EQ(lib_.calls[lib_.calls.size() - 2].client, lib_.ClientOf(old));
  EXPECT_NE(set_.ClientOf(0), old);
  EXPECT_EQ(set_.DeviceOf(0), 10u);
  EXPECT_EQ(set_.ClientOf(1), yard);
  // Only one client was stopped in the whole test, so Yard's pop-up was left alone.
  EXPECT_EQ(lib_.CallsOf("ClientStop").size(), 1u);
  // A device no pop-up shows: nothing.
  set_.RenewDevice(30);
  // A device that no pop-up shows starts nothing.
  EXPECT_EQ(lib_.starts.size(), 3u);
}

TEST_F(PopupTest, TheStartAsksForTheRightStreamWithBoundedTexts) {
  MakeWindows();
  CIDevice* direct = AddDevice(10, "Direct");
  direct->SetPlayStreamMode(1);
  // PlayStreamMode 1 gives channel 1 + 4, and protocol 2 is passed through as transport 2.
  direct->SetProtocol(2);
  CIDevice* relayed = AddDevice(20, "Relayed");
  relayed->SetTransType(1);
  relayed->SetTransSvrHost("relay.local");
  relayed->SetTransSvrPort(6000);
  // For a relayed device, the client gets the relay channel 9, RTSP over TCP, the relay's host and
  // port, and no user; the device's own stream, host and user go in the relay start instead.
  relayed->SetRelayChannel(9);
  relayed->SetPlayStreamMode(0);
  CIDevice* longUser = AddDevice(30, "Long user");
  // 33 characters is one more than the field holds, so the user is sent empty rather than cut; 32
  // characters fit.
  longUser->SetUser(std::string(33, 'u').c_str());
  AddDevice(40, "Fits")->SetUser(std::string(32, 'u').c_str());

  for (uint32_t id : {10, 20, 30, 40}) set_.OnAlarmPopup(id, true);
  ASSERT_EQ(lib_.starts.size(), 4u);
  const OVNET_ClientInfo& d = lib_.starts[0];
  EXPECT_EQ(d.channel, 1 + 4);  // the live-view stream
  EXPECT_EQ(d.transport, 2);
  EXPECT_EQ(d.view, 1);
  EXPECT_EQ(d.userValue, 0u);
  EXPECT_EQ(d.videoWnd, windows_[0]->VideoWnd());
  EXPECT_STREQ(d.host, "10.0.0.1:554");
  EXPECT_STREQ(d.user, "admin");

  const OVNET_ClientInfo& r = lib_.starts[1];
  EXPECT_EQ(r.channel, 9);
  EXPECT_EQ(r.transport, OVNET_TRANSPORT_RTSP_TCP);
  EXPECT_STREQ(r.host, "relay.local:6000");
  EXPECT_STREQ(r.user, "");
  ASSERT_EQ(lib_.transStarts.size(), 1u);
  EXPECT_EQ(lib_.transStarts[0].deviceChannel, 1 + 4);  // the second stream, whatever the view's
  EXPECT_EQ(lib_.transStarts[0].deviceHost, "10.0.0.2");
  EXPECT_EQ(lib_.transStarts[0].user, "admin");
  EXPECT_EQ(lib_.transStarts[0].useRelay, 1);

  EXPECT_STREQ(lib_.starts[2].user, "");  // 33 characters: sent empty, not cut
  EXPECT_EQ(std::string(lib_.starts[3].user), std::string(32, 'u'));

  // An id that is not in the device map: shown, empty caption, no client.
  EXPECT_EQ(set_.OnAlarmPopup(99, true), 4);
  EXPECT_EQ(windows_[4]->windowTitle(), "");
  EXPECT_EQ(set_.ClientOf(4), nullptr);
  EXPECT_EQ(set_.DeviceOf(4), 0u);
}

}  // namespace
}  // namespace vimra
