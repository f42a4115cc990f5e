// The devices' request queues: order, cancels, pauses, clients that stop,
// and a device that never answers while the window goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "CIDevice.h"
#include "DevSim.h"
#include "DeviceFakes.h"
#include "DeviceRequestQueue.h"
#include "FakeWindow.h"
#include "QtApp.h"
#include "QueuedDeviceCalls.h"
#include "QueuedPtzHost.h"
#include "ScrollerRules.h"
#include "TestSupport.h"
#include "Util.h"

using namespace std::chrono_literals;

namespace vimra {
namespace {

using Kind = DeviceRequestQueue::Kind;

// Work that records its label and, when told, waits at a gate first.
class Recorder {
 public:
  // Each returned task takes the recorder's lock for its whole run; a gated task marks itself
  // entered, wakes WaitEntered, and then waits until Open, which can still take the lock because
  // the wait releases it. Every task records its label and the time it ran, and returns 1.
  std::function<int32_t()> Work(const std::string& label, bool gated = false) {
    return [this, label, gated] {
      std::unique_lock<std::mutex> lock(m_);
      if (gated) {
        entered_ = true;
        cv_.notify_all();
        // The predicate makes the task go on at once if Open already ran, and keeps it waiting
        // through spurious wakeups.
        cv_.wait(lock, [&] { return open_; });
      }
      ran_.push_back(label);
      times_.push_back(std::chrono::steady_clock::now());
      cv_.notify_all();
      return 1;
    };
  }
  // Waits until a gated request runs.
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(m_);
    // The wait is bounded at 5 s, so a gated task that never starts lets the test go on and fail
    // its checks instead of hanging.
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return entered_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  std::vector<std::string> Ran() {
    std::lock_guard<std::mutex> lock(m_);
    return ran_;
  }
  std::chrono::steady_clock::time_point Time(size_t i) {
    std::lock_guard<std::mutex> lock(m_);
    // at() throws if fewer than i + 1 tasks have run, so a missing run shows up as an error and
    // not as a stray time.
    return times_.at(i);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  bool entered_ = false;
  std::vector<std::string> ran_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

// Runs every handed-over `done` at once on the worker: enough where the
// test does not look at the thread.
DeviceRequestQueue::Poster RunAtOnce() {
  // The work itself runs on the worker, so with this poster the completion call runs right after
  // it on the same thread.
  return [](std::function<void()> fn) { fn(); };
}

// Builds a request with no completion call; the fields go in the order kind, client, pause, work,
// completion.
DeviceRequestQueue::Request R(Kind kind, std::function<int32_t()> work, const void* client = nullptr,
                              std::chrono::milliseconds pause = 0ms) {
  return {kind, client, pause, std::move(work), nullptr};
}

// Every case first holds device 7 busy with a gated motion, so all of the case's requests are
// still waiting when they are submitted. A stop drops the motions waiting before it, and only
// those. For example, in {3 motion, 0 stop, 4 motion} the 3 is dropped, but the 4 came after the
// stop and still runs.
TEST(PtzQueue, KeepsOrderAndStopsCancelWaitingMotions) {
  struct Case {
    const char* what;
    std::vector<std::pair<Kind, std::string>> behindGate;  // given while the first request runs
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"press then release", {{Kind::kMotion, "1"}, {Kind::kStop, "0"}}, {"gate", "0"}},
      {"release never before its press", {{Kind::kOther, "18"}, {Kind::kStop, "0"}}, {"gate", "18", "0"}},
      {"two motions, then a stop", {{Kind::kMotion, "3"}, {Kind::kMotion, "4"}, {Kind::kStop, "0"}}, {"gate", "0"}},
      {"a motion after the stop stays",
       {{Kind::kMotion, "3"}, {Kind::kStop, "0"}, {Kind::kMotion, "4"}},
       {"gate", "0", "4"}},
      {"presets and picture values stay",
       {{Kind::kOther, "15"}, {Kind::kMotion, "2"}, {Kind::kStop, "0"}},
       {"gate", "15", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec;
    DeviceRequestQueue queue(RunAtOnce());
    // The gate is itself a motion, but it is already running when the stop arrives, so it is never
    // cancelled and always comes first in the expected order.
    queue.Submit(7, R(Kind::kMotion, rec.Work("gate", true)));
    // Without this wait, the gate motion might still be waiting when the case's stop arrives, and
    // the stop would cancel it.
    rec.WaitEntered();
    for (const auto& [kind, label] : c.behindGate) queue.Submit(7, R(kind, rec.Work(label)));
    rec.Open();
    ASSERT_TRUE(queue.WaitIdle(5s));
    EXPECT_EQ(rec.Ran(), c.ran);
  }
}

// Device 1's only request never ends until Open, and device 2's request must still run and report
// done. So each device has its own worker.
TEST(PtzQueue, ADeviceThatHangsHoldsUpOnlyItself) {
  Recorder rec;
  DeviceRequestQueue queue(RunAtOnce());
  queue.Submit(1, R(Kind::kMotion, rec.Work("silent", true)));
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  queue.Submit(2, {Kind::kOther, nullptr, 0ms, rec.Work("other"), [&](int32_t) {
                     std::lock_guard<std::mutex> lock(m);
                     done = true;
                     cv.notify_all();
                   }});
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(cv.wait_for(lock, 5s, [&] { return done; }));
  // The hung request still counts as outstanding while it runs.
  EXPECT_EQ(queue.Outstanding(1), 1u);
  lock.unlock();
  // Releasing device 1's request lets WaitIdle return true within its bound.
  rec.Open();
  EXPECT_TRUE(queue.WaitIdle(5s));
}

TEST(PtzQueue, PauseCountsFromTheRequestBeforeAndAStopCancelsIt) {
  {
    Recorder rec;
    DeviceRequestQueue queue(RunAtOnce());
    // The stop runs first and its time is the point from which the motion's 200 ms pause is
    // measured.
    queue.Submit(3, R(Kind::kStop, rec.Work("0")));
    queue.Submit(3, R(Kind::kMotion, rec.Work("1"), nullptr, 200ms));
    ASSERT_TRUE(queue.WaitIdle(5s));
    ASSERT_EQ(rec.Ran(), (std::vector<std::string>{"0", "1"}));
    EXPECT_GE(rec.Time(1) - rec.Time(0), 200ms);
  }
  {
    Recorder rec;
    DeviceRequestQueue queue(RunAtOnce());
    // This motion waits out a 10 s pause, so the stop submitted next finds it still waiting and
    // cancels it. WaitIdle's 5 s bound passes only if the pause is dropped along with the motion.
    queue.Submit(3, R(Kind::kMotion, rec.Work("1"), nullptr, 10s));  // would pause far beyond the bound
    queue.Submit(3, R(Kind::kStop, rec.Work("0")));
    ASSERT_TRUE(queue.WaitIdle(5s));
    EXPECT_EQ(rec.Ran(), std::vector<std::string>{"0"});
  }
}

TEST(PtzQueue, ForgetClientDropsItsWaitingRequestsButStopsAndWaitsForThem) {
  Recorder rec;
  // Only the addresses of a and b are used, as client identities.
  int a = 0, b = 0;  // two clients
  DeviceRequestQueue queue(RunAtOnce());
  queue.Submit(5, R(Kind::kOther, rec.Work("a running", true), &a));
  rec.WaitEntered();
  queue.Submit(5, R(Kind::kOther, rec.Work("a waiting"), &a));
  queue.Submit(5, R(Kind::kStop, rec.Work("a stop"), &a));
  queue.Submit(5, R(Kind::kOther, rec.Work("b waiting"), &b));
  // Four requests are queued. Outstanding falls to 3 only once ForgetClient has dropped "a
  // waiting", so the gate opens while ForgetClient is waiting for a's running request.
  std::thread opener([&] {
    // Lets the running request end only once ForgetClient waits for it.
    while (queue.Outstanding(5) != 3) std::this_thread::yield();
    rec.Open();
  });
  queue.ForgetClient(&a);
  // The snapshot is taken as soon as ForgetClient returns. Finding "a running" and then "a stop"
  // in it shows that ForgetClient returned only after both ran.
  const auto ranAtForget = rec.Ran();
  opener.join();
  // b's request may not have run yet, so only the first two entries are checked here.
  ASSERT_GE(ranAtForget.size(), 2u);
  EXPECT_EQ(ranAtForget[0], "a running");
  EXPECT_EQ(ranAtForget[1], "a stop");
  ASSERT_TRUE(queue.WaitIdle(5s));
  EXPECT_EQ(rec.Ran(), (std::vector<std::string>{"a running", "a stop", "b waiting"}));
}

// ---- the queued device calls against the simulator

class QueuedCallsTest : public test::WithQtApp<QApplication> {
 protected:
  void SetUp() override {
    // The log folder is set first so that log lines go to the temporary folder, which the
    // no-client test reads.
    SetLogDir(logs_.path());
    CIDevice::InitShared(window_->Handle(), nullptr);
    OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
    ASSERT_TRUE(sim_.Start());
    // The simulated camera has ID 40 on the simulator's port and uses channel 2, which the PTZ log
    // checks expect.
    device_ = std::make_unique<CIPCamera>(test::SimulatorCamera(40, "Gate", sim_.Port(), 2));
    SetClientStopQueue(&queue_);
  }
  void TearDown() override {
    sim_.Stop();  // a request still waiting for an answer fails at once
    device_.reset();
    SetClientStopQueue(nullptr);
    OVNET_Cleanup();
    CIDevice::InitShared(0, nullptr);
    SetLogDir(std::string());
  }

  test::TempDir logs_;
  std::shared_ptr<FakeWindow> window_ = FakeWindow::Create();
  devsim::DevSim sim_;
  DeviceRequestQueue queue_{
      [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); }};
  std::unique_ptr<CIPCamera> device_;
  QueuedDeviceCalls calls_{
      queue_, [this](uint32_t id) -> CIDevice* { return device_ && device_->GetID() == id ? device_.get() : nullptr; }};
};

TEST_F(QueuedCallsTest, CommandsReachTheDeviceInOrderAndTheCentreToggleFollows) {
  ASSERT_EQ(device_->Connect(0), 1);
  ASSERT_EQ(device_->StartView(window_->Handle(), 9), 1);
  calls_.PTZCommand(*device_, 1, 31);
  // The test waits until the simulator has received the motion, because a stop submitted while the
  // motion is still waiting would cancel it.
  ASSERT_TRUE(sim_.WaitForPtz(1, 10000));  // a stop given sooner would cancel it
  calls_.PTZCommand(*device_, 0, 31);
  calls_.PTZCommand(*device_, 18, 31);
  ASSERT_TRUE(sim_.WaitForPtz(3, 10000));
  const auto log = sim_.PtzLog();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log[i].channel, 2);
    EXPECT_EQ(log[i].speed, 31);
  }
  EXPECT_EQ(log[0].command, 1);
  EXPECT_EQ(log[1].command, 0);
  EXPECT_EQ(log[2].command, 18);
  // The PTZ state is polled while the event loop runs, so whatever queued completion updates it
  // has a chance to run first.
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetPTZState(), 1, 5000);

  uint8_t got[3] = {};
  bool answered = false;
  // The write and the read go through the same device's queue in order, so the read returns the
  // values just written (10, 20, 30).
  calls_.SetShowParam(*device_, 10, 20, 30, 0);
  calls_.GetShowParam(*device_, [&](uint8_t b, uint8_t c, uint8_t s) {
    got[0] = b, got[1] = c, got[2] = s;
    answered = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
  EXPECT_EQ(got[0], 10);
  EXPECT_EQ(got[1], 20);
  EXPECT_EQ(got[2], 30);
}

TEST_F(QueuedCallsTest, ADragThatTurnsStopsThenPausesBeforeTheNewDirection) {
  ASSERT_EQ(device_->StartView(window_->Handle(), 9), 1);
  QueuedPtzHost host(calls_, [this] { return device_.get(); });
  ScrollerRules rules(
      host, [this] { return device_.get(); }, [] { return 31; });
  // Right, because 60 > 25 x 2 = 50 on a 200 x 100 player; the click that follows sends motion 4.
  rules.UpdateDirection(60, -25, 200, 100);  // right on a 2:1 player
  rules.LeftButtonDown();
  ASSERT_TRUE(sim_.WaitForPtz(1, 10000));
  rules.UpdateDirection(40, -25, 200, 100);  // up
  ASSERT_TRUE(sim_.WaitForPtz(3, 10000));
  const auto log = sim_.PtzLog();
  EXPECT_EQ(log[0].command, 4);
  EXPECT_EQ(log[1].command, 0);
  EXPECT_EQ(log[2].command, 1);
  // The simulator's receive times show the pause between the stop and the new direction.
  EXPECT_GE(log[2].time - log[1].time, kTurnPause);
  rules.End();
  ASSERT_TRUE(sim_.WaitForPtz(4, 10000));
  EXPECT_EQ(sim_.PtzLog()[3].command, 0);
}

TEST_F(QueuedCallsTest, ADeviceThatNeverAnswersLeavesTheWindowFree) {
  // Both passes leave one request waiting: first the device drops the command, then it answers
  // only after 4 s.
  for (devsim::ControlFault fault : {devsim::ControlFault::kSilent, devsim::ControlFault::kNone}) {
    SCOPED_TRACE(fault == devsim::ControlFault::kSilent ? "dropped" : "held beyond 3 s");
    sim_.UpdateOptions([&](devsim::DevSimOptions& o) {
      o.controlFault = fault;
      o.controlDelayMs = fault == devsim::ControlFault::kNone ? 4000 : 0;
    });
    ASSERT_EQ(device_->Connect(0), 1);
    // The simulator's PTZ log carries over from the first pass, so the count is taken relative to
    // its size now.
    const size_t before = sim_.PtzLog().size();
    calls_.PTZCommand(*device_, 4, 31);
    ASSERT_TRUE(sim_.WaitForPtz(before + 1, 10000));
    bool handled = false;
    // A zero-delay timer fires within 2 s only if the GUI thread's event loop is not blocked by
    // the waiting request.
    QTimer::singleShot(0, [&] { handled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(handled, 2000);
    EXPECT_EQ(queue_.Outstanding(40), 1u);  // the request still waits for its answer
    // Dropping the connections makes the waiting request fail so the queue can go idle. The
    // disconnect lets the next pass connect afresh.
    sim_.DropConnections();
    EXPECT_TRUE(queue_.WaitIdle(5s));
    device_->Disconnect(0);
  }
}

TEST_F(QueuedCallsTest, NoClientWritesTheLogLineAndSendsNothing) {
  // The device was never connected here: nothing is queued, and each call writes a log line with
  // its reason.
  calls_.PTZCommand(*device_, 1, 31);
  calls_.SetShowParam(*device_, 1, 2, 3, 0);
  EXPECT_EQ(queue_.Outstanding(40), 0u);
  std::string text;
  for (const auto& e : std::filesystem::directory_iterator(logs_.path())) text += test::ReadFile(e.path());
  EXPECT_NE(text.find("why PTZCommand with null"), std::string::npos);
  EXPECT_NE(text.find("why SetShowParam with null"), std::string::npos);
}

}  // namespace
}  // namespace vimra
