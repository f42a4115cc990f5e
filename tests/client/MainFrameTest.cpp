// The main frame: creation order, timers on a clock that moves only when
// told, the supervising program's messages, the close with its right,
// confirmation, layout and thread shutdown, and a stuck worker thread.
#include <QToolBar>
#include <chrono>
#include <future>
#include <map>
#include <mutex>

#include "CListenSearchSocket.h"
#include "CMainFrame.h"
#include "FoundDeviceAdder.h"
#include "ClientFixture.h"
#include "FakeProgram.h"
#include "Ipc.h"
#include "LangPack.h"
#include "Profile.h"
#include "UserRight.h"

namespace vimra {
namespace {

using test::ClientDbTest;

// Timers whose clock advances only in Advance; due timers fire in time
// order, timers due together in the order they were set.
class FakeTimers : public ITimerHost {
 public:
  // Setting an id again replaces its timer; the first tick is one period after the current fake
  // time, seq breaks ties in set order, and every call is also appended to set.
  void SetTimer(uint32_t id, uint32_t periodMs, std::function<void()> onTick) override {
    timers_[id] = {periodMs, now_ + periodMs, std::move(onTick), seq_++};
    set.emplace_back(id, periodMs);
  }
  // A timer killed from inside a tick is not fired again, because Advance looks up the map again
  // on each pass.
  void KillTimer(uint32_t id) override { timers_.erase(id); }
  // Advance repeatedly picks the earliest timer due at or before the end (the lower seq on a tie),
  // moves the clock to it and fires it. For example, timers of 2000 and 4000 ms set at 0 and
  // advanced by 6000 fire at 2000, then at 4000 both fire (the 2000 ms one first if it was set
  // first), then at 6000.
  void Advance(uint64_t ms) {
    const uint64_t end = now_ + ms;
    for (;;) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due ||
                                      (it->second.due == next->second.due && it->second.seq < next->second.seq)))
          next = it;
      if (next == timers_.end()) break;
      now_ = next->second.due;
      // The due time moves on before the call, so a tick that sets its own id again starts from
      // the new schedule instead of being overwritten afterwards.
      next->second.due += next->second.period;
      // The function is copied first because a tick that kills or sets its own id would otherwise
      // destroy the stored function while it runs.
      auto fn = next->second.fn;
      fn();
    }
    // After the loop the clock ends exactly at the requested end, so timers set later count from
    // there.
    now_ = end;
  }
  bool Running(uint32_t id) const { return timers_.count(id) != 0; }
  std::vector<std::pair<uint32_t, uint32_t>> set;

 private:
  struct Timer {
    uint32_t period;
    uint64_t due;
    std::function<void()> fn;
    int seq;
  };
  std::map<uint32_t, Timer> timers_;
  uint64_t now_ = 0;
  int seq_ = 0;
};

// A supervising program's window in this process, recording its messages.
class FakeWarden {
 public:
  FakeWarden() {
    ipc::WindowHandlers h;
    h.post = [this](uint32_t msg, uint64_t w, int64_t) {
      std::lock_guard<std::mutex> lock(m_);
      // Only WM_WARDEN values are recorded; every post is still accepted. The mutex pairs this
      // handler with Values, which copies the list under the same lock.
      if (msg == WM_WARDEN) values_.push_back(static_cast<int>(w));
      return true;
    };
    reg_ = ipc::RegisterWindow(kWardenClass, "Warden", std::move(h));
  }
  std::vector<int> Values() {
    std::lock_guard<std::mutex> lock(m_);
    return values_;
  }

 private:
  std::mutex m_;
  std::vector<int> values_;
  // The window stays registered under kWardenClass with the title Warden as long as this
  // registration lives.
  std::unique_ptr<ipc::WindowRegistration> reg_;
};

class MainFrameTest : public ClientDbTest {
 protected:
  // onStep records each named step of the frame, and the fake timers let the tests drive every
  // tick.
  FrameOptions Options() {
    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    o.onStep = [this](const std::string& s) { steps_.push_back(s); };
    return o;
  }
  // Updates OPERATE in every USER row, so whichever user the frame checks gets these rights.
  void SetRights(uint32_t rights) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ?", {rights}), 1);
  }
  // A key that is absent reads as "<missing>", which tells an unwritten key apart from an empty
  // one.
  std::string Ini(const char* section, const char* key) {
    return ProfileString(home_.file("config.ini"), section, key, "<missing>");
  }
  // Counts the log rows whose OPERATE column equals the given text.
  int LogRows(const std::string& operation) {
    db::Recordset rs;
    db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [LOG] WHERE [OPERATE] = ?", {operation});
    return static_cast<int>(rs.RecordCount());
  }

  FakeTimers timers_;
  std::vector<std::string> steps_;
};

TEST_F(MainFrameTest, CreationRunsInItsOrderAndSetsTheFourTimers) {
  FakeWarden warden;
  {
    CMainFrame frame(Options());
    ASSERT_EQ(frame.OnCreate(), 0);
    EXPECT_EQ(g_pMainFrame, &frame);
    EXPECT_EQ(steps_, (std::vector<std::string>{"monitors",       "top-most",         "search listener", "icon",
                                                "menu bar",       "toolbar",          "panes",           "docking bars",
                                                "LoadDevices",    "LoadSchedules",    "LoadTriggers",    "LoadGroups",
                                                "LoadMaps",       "LoadLocalConfig",  "BuildMapTree",    "fill trees",
                                                "list columns",   "CheckRecordDisks", "InitShared",      "PurgeOldLogs",
                                                "worker threads", "WM_WARDEN 0",      "RestoreDisplay"}));
    // In set order: 5001 every 30 minutes, 5004 every 2 s, 5002 every 4 s and 5003 every 3 s.
    EXPECT_EQ(timers_.set,
              (std::vector<std::pair<uint32_t, uint32_t>>{{5001, 1800000}, {5004, 2000}, {5002, 4000}, {5003, 3000}}));
    EXPECT_FALSE(frame.windowFlags() & Qt::WindowStaysOnTopHint);  // the user may change the window state
    EXPECT_EQ(frame.RecordDrive(), 'C');
    EXPECT_EQ(frame.PlayModeValue(), CMainFrame::FreePlay);
    EXPECT_EQ(warden.Values(), std::vector<int>{0});  // whatever StartWarden says

    steps_.clear();
    // Over 6000 ms, 5003 fires at 3000 and 6000 (scheduled recording) and 5002 fires at 4000 (disk
    // check); 5004 fires at 2000, 4000 and 6000 but sends nothing while StartWarden is 0.
    timers_.Advance(6000);
    EXPECT_EQ(steps_,
              (std::vector<std::string>{"CheckScheduledRecording", "CheckRecordDisks", "CheckScheduledRecording"}));
    EXPECT_EQ(warden.Values(), std::vector<int>{0});  // no heartbeat while the setting is off
    frame.Config().StartWarden = 1;
    steps_.clear();
    // The remaining 1794000 ms reach 30 minutes in total: 5001 fires once (purge and layout save),
    // 5002 fires 450 times overall, one of them already seen, hence 449, and the heartbeat fires
    // at every 2000 from 8000 to 1800000, which is 897 values after the start's 0.
    timers_.Advance(1800000 - 6000);
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "PurgeOldLogs"), 1);
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "SaveDisplay"), 1);
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "CheckRecordDisks"), 1800000 / 4000 - 1);
    EXPECT_EQ(warden.Values().size(), 1u + (1800000 - 6000) / 2000);
  }
  // Destroying the frame resets the global pointer.
  EXPECT_EQ(g_pMainFrame, nullptr);
}

TEST_F(MainFrameTest, SettingsAndRightsChangeTheCreation) {
  FakeWarden warden;
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [LocalCfg] SET [FirstRun] = 0, [StartWarden] = 1, [RecDrive] = 'C'"),
            1);
  test::WriteFile(home_.file("config.ini"), "[PLAY]\npatrol=2\n");
  // Without RightWindowState the frame keeps itself on top, and patrol=2 in [PLAY] makes patrol
  // play the last step of creation.
  SetRights(kAllRights & ~RightWindowState);
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  EXPECT_TRUE(frame.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_NE(std::find(steps_.begin(), steps_.end(), "LaunchWarden"), steps_.end());
  EXPECT_EQ(steps_.back(), "OnPatrolPlay");
  EXPECT_EQ(frame.PlayModeValue(), CMainFrame::PatrolPlay);
  timers_.Advance(4000);
  // Two heartbeat ticks in 4000 ms, each sending 1 because StartWarden is on, follow the start's
  // 0.
  EXPECT_EQ(warden.Values(), (std::vector<int>{0, 1, 1}));
}

TEST_F(MainFrameTest, CloseNeedsTheExitRightAndAConfirmation) {
  FakeWarden warden;
  theApp.m_bAutoLogout = 0;  // confirmation by the question box
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  frame.show();
  frame.RestoreLayout();
  const std::string exitText = lang::GetLangString(158);

  // Without the exit right the close is refused with text 191 before any question.
  SetRights(kAllRights & ~RightExit);
  EXPECT_FALSE(frame.OnClose());
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(191)});  // not even asked
  messages_.clear();
  SetRights(kAllRights);
  // Answering no to question 236 leaves everything running: no exit log row, the timers still set
  // and no 2 sent to the supervising program.
  answer_ = 0;
  EXPECT_FALSE(frame.OnClose());
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(236)});
  EXPECT_FALSE(frame.IsClosed());
  EXPECT_EQ(LogRows(exitText), 0);
  EXPECT_TRUE(timers_.Running(5001));
  EXPECT_EQ(warden.Values(), std::vector<int>{0});

  answer_ = 1;
  // Hiding the toolbar before the accepted close makes the stored layout record "tool bar" as 0.
  frame.ToolBar()->hide();
  EXPECT_TRUE(frame.OnClose());
  EXPECT_TRUE(frame.IsClosed());
  EXPECT_EQ(LogRows(exitText), 1);
  for (uint32_t id : {5001, 5002, 5003, 5004}) EXPECT_FALSE(timers_.Running(id));
  EXPECT_EQ(warden.Values(), (std::vector<int>{0, 2}));
  EXPECT_EQ(Ini("LAYOUT", "device tree"), "1");
  EXPECT_EQ(Ini("LAYOUT", "log list"), "1");
  EXPECT_EQ(Ini("LAYOUT", "tool bar"), "0");
  EXPECT_EQ(Ini("EMAP", "show map id"), "<missing>");  // no map shown
  auto alarm = frame.Workers().Alarm();
  EXPECT_TRUE(alarm->AlarmWorkerEnded && alarm->SoundThreadEnded);
  // theApp is shared by every test, so the flag is set back.
  theApp.m_bAutoLogout = 1;
}

TEST_F(MainFrameTest, PanesStoredAsHiddenStartHidden) {
  // "abc" counts as hidden and is written back as "0"; an empty device tree value still leaves the
  // device bar with both of its pages.
  test::WriteFile(home_.file("config.ini"), "[LAYOUT]\nlog list=0\nalarm list=abc\ndevice tree=\ntool bar=0\n");
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  frame.show();
  frame.RestoreLayout();
  EXPECT_EQ(frame.ListBar()->PageCount(), 0);
  EXPECT_FALSE(frame.ListBar()->isVisible());  // a bar without pages goes
  EXPECT_EQ(frame.DeviceBar()->PageCount(), 2);
  EXPECT_FALSE(frame.ToolBar()->isVisible());
  EXPECT_EQ(frame.View()->TabWnd()->Count(), 4);  // screen 1, device state, map, web page
  EXPECT_EQ(frame.View()->TabWnd()->Current(), 0);
  frame.CloseForShutdown();
  EXPECT_EQ(Ini("LAYOUT", "log list"), "0");
  EXPECT_EQ(Ini("LAYOUT", "alarm list"), "0");
  // A pane with no stored value, the map tree here, is stored as shown.
  EXPECT_EQ(Ini("LAYOUT", "map tree"), "1");
}

TEST_F(MainFrameTest, TerminationClosesWithoutRightOrQuestion) {
  // Shutdown closes even with no rights at all, asks nothing and still logs one exit row.
  SetRights(0);
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  frame.CloseForShutdown();
  EXPECT_TRUE(frame.IsClosed());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(LogRows(lang::GetLangString(158)), 1);
}

TEST_F(MainFrameTest, DevicesAnnouncedToTheWindowReachTheStoreButNotFromOutside) {
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  frame.SetAppTitle("Vimra_Pro");
  frame.RegisterAppWindow();
  ASSERT_NE(frame.SearchListener(), nullptr);
  EXPECT_NE(frame.SearchListener()->Port(), 0);  // listening for the search tool

  // Another program may find and raise the window, but not post to it.
  auto outside = ipc::FindWindow(std::string(kMainFrameClass), std::string("Vimra_Pro"));
  ASSERT_TRUE(outside);
  // The window is found by class and title, but a post from outside the process is refused.
  EXPECT_FALSE(ipc::PostMessage(*outside, WM_ADD_SEARCHED_DEVICE, 0x0A000008, 554 * 256 + 3 * 16));

  ASSERT_TRUE(PostWindowMessage(frame.Handle(), WM_ADD_SEARCHED_DEVICE, 0x0A000008, 554 * 256 + 3 * 16));
  // Delivery goes through the event loop, so events are processed for up to 10 s until the device
  // shows up.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (frame.Devices().Devices().empty() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(frame.Devices().Devices().size(), 1u);
  EXPECT_EQ(frame.Devices().Devices().begin()->second->GetHost(), "10.0.0.8");
}

TEST_F(MainFrameTest, AStuckAlarmThreadDoesNotHoldTheCloseOrOutliveItsState) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Whether the frame was still reachable; the thread co-owns the promise.
  auto finished = std::make_shared<std::promise<bool>>();
  FrameOptions o = Options();
  // The worker waits only for the test's release; afterwards WithFrame reports whether the frame
  // could still be reached, and the pushed event and the dropped share check that the state
  // outlives the frame only as long as this thread holds it.
  o.workers.alarmWorker = [released, finished](std::shared_ptr<AlarmShared> shared) {
    released.wait();  // stuck: deaf to the stop flag
    const bool reached = shared->WithFrame([](CMainFrame&) {});
    {
      std::lock_guard<std::mutex> lock(shared->AlarmQueueLock);
      shared->AlarmQueue.push_back(std::make_unique<AlarmEvent>());
    }
    shared->MarkAlarmWorkerEnded();
    shared.reset();  // the last owner frees the queue
    finished->set_value(reached);
  };
  std::weak_ptr<AlarmShared> state;
  {
    CMainFrame frame(o);
    ASSERT_EQ(frame.OnCreate(), 0);
    state = frame.Workers().Alarm();
    {
      // An event is queued before the close so the shared queue still holds one when the frame
      // goes.
      std::lock_guard<std::mutex> lock(state.lock()->AlarmQueueLock);
      state.lock()->AlarmQueue.push_back(std::make_unique<AlarmEvent>());
    }
    const auto start = std::chrono::steady_clock::now();
    frame.CloseForShutdown();
    // The close must not wait on the stuck thread; 10 s is the bound allowed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(frame.IsClosed());
    EXPECT_FALSE(state.expired());  // the stuck thread still holds it
  }
  // Releasing the thread lets it finish; up to 20 s are allowed for it to report.
  release.set_value();
  auto done = finished->get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(done.get());  // the gate was closed before the frame went
  // Once the thread drops its share the state is gone, so the frame kept no other owner.
  EXPECT_TRUE(state.expired());
}

// The supervising program as a program of its own: started from the
// program folder when the setting asks for it and none runs, told 0 at the
// frame's start and 2 at its end whatever the setting says, and 1 every 2 s
// only while the setting is on.
TEST_F(MainFrameTest, TheSupervisingProgramIsStartedAndToldTheClientsLife) {
  test::FakeProgramsEnd end;
  const std::string log = home_.file("warden.log");
  // The fake registers under the supervising program's class and logs every post it receives to
  // log.
  test::ScopedEnv cls("VIMRA_FAKE_CLASS", kWardenClass);
  test::ScopedEnv logEnv("VIMRA_FAKE_LOG", log.c_str());
  test::InstallFake(home_.path(), kWardenProgram);
  auto wardenValues = [&log] {
    std::vector<int> values;
    for (const std::string& line : test::FakeLog(log))
      if (line.rfind("post " + std::to_string(WM_WARDEN) + " ", 0) == 0) values.push_back(std::stoi(line.substr(10)));
    return values;
  };
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [LocalCfg] SET [FirstRun] = 0, [StartWarden] = 1"), 1);
  {
    CMainFrame frame(Options());
    ASSERT_EQ(frame.OnCreate(), 0);
    ASSERT_TRUE(test::WaitForLine(log, "ready"));
    // The frame starts the program with the single argument -soft.
    EXPECT_EQ(test::FakeLog(log).front(), "arg -soft");
    // One heartbeat tick sends 1 while the setting is on.
    timers_.Advance(2000);
    ASSERT_TRUE(test::WaitUntil([&] { return wardenValues().size() >= 1 && wardenValues().back() == 1; }));
    // With the setting off, the next 4000 ms send no heartbeats, but the close still sends 2.
    frame.Config().StartWarden = 0;
    timers_.Advance(4000);
    frame.CloseForShutdown();
    ASSERT_TRUE(test::WaitForLine(log, "post 3524 2 0"));
    // The start's 0 reaches the program only when it had registered by then.
    std::vector<int> values = wardenValues();
    // The start's 0 is dropped only when it arrived, so the check holds whether or not the fake
    // registered in time.
    if (!values.empty() && values.front() == 0) values.erase(values.begin());
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
  }
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [LocalCfg] SET [StartWarden] = 0"), 1);
  // Values seen so far are skipped, so only the second frame's posts are checked.
  const size_t before = wardenValues().size();
  {
    CMainFrame frame(Options());
    ASSERT_EQ(frame.OnCreate(), 0);
    // The program from the first frame still runs, so an explicit launch finds it and starts no
    // second copy; ready is logged only once overall.
    frame.LaunchWarden();  // one runs: no second copy
    timers_.Advance(4000);
    frame.CloseForShutdown();
    // The third argument waits for a second "post 3524 2 0" line, the one from this frame's close.
    ASSERT_TRUE(test::WaitForLine(log, "post 3524 2 0", 2));
  }
  const std::vector<int> values = wardenValues();
  EXPECT_EQ(std::vector<int>(values.begin() + before, values.end()), (std::vector<int>{0, 2}));
  EXPECT_EQ(test::CountLines(test::FakeLog(log), "ready"), 1);
}

}  // namespace
}  // namespace vimra
