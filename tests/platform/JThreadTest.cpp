/*
 * Tests JThread through a worker whose Thread loop runs until its atomic stop flag is set,
 * counting passes and setting an Event after the first pass, so the test waits on that Event
 * before checking IsRunning. The tests check that a second Start is refused while the thread runs,
 * that a joined thread can start again, and that Join is harmless when repeated or called before
 * Start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Event.h"
#include "JThread.h"

using namespace vimra;

namespace {

class StoppableWorker : public JThread {
 public:
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  Event started{true, false};

 protected:
  void* Thread() override {
    while (!stop.load()) {
      ++passes;
      started.Set();  // after the first pass, so the test sees one
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
  }
};

}  // namespace

TEST(JThread, StartsStopsOnItsFlagAndJoins) {
  StoppableWorker w;
  EXPECT_FALSE(w.IsRunning());
  ASSERT_EQ(w.Start("test-worker"), 0);
  ASSERT_TRUE(w.started.Wait(20000));
  EXPECT_TRUE(w.IsRunning());
  EXPECT_EQ(w.Start(), -1);  // already running
  w.stop = true;
  w.Join();
  EXPECT_FALSE(w.IsRunning());
  EXPECT_GT(w.passes.load(), 0);
  // A finished thread can be started again.
  w.stop = false;
  // The event is still set from the first run, so without this Reset the Wait below could return
  // before the restarted thread has made a pass.
  w.started.Reset();
  ASSERT_EQ(w.Start(), 0);
  ASSERT_TRUE(w.started.Wait(20000));
  w.stop = true;
  w.Join();
  w.Join();  // joining twice is harmless
}

TEST(JThread, JoinBeforeStartDoesNothingAndTheThreadStillStarts) {
  StoppableWorker w;
  w.Join();
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.passes.load(), 0);
  ASSERT_EQ(w.Start("test-worker"), 0);
  ASSERT_TRUE(w.started.Wait(20000));
  w.stop = true;
  w.Join();
  EXPECT_FALSE(w.IsRunning());
}
