#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Event.h"
#include "ScopeEnd.h"

using namespace vimra;
using namespace std::chrono_literals;

// Counts the waiters that got through and lets the test wait for a count.
struct Passes {
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
  void Add() {
    std::lock_guard<std::mutex> lock(mu);
    ++count;
    cv.notify_all();
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, 20s, [&] { return count >= n; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mu);
    return count;
  }
};

TEST(Event, AutoResetWakesExactlyOneWaiter) {
  Event ev(false, false);
  Passes passes;
  std::vector<std::thread> waiters;
  // However the case ends, every waiter is let through and joined.
  test::ScopeEnd joined([&] {
    for (int n = passes.Count() + 1; n <= 3; ++n) {
      ev.Set();
      passes.WaitFor(n);
    }
    for (auto& t : waiters)
      if (t.joinable()) t.join();
  });
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(60000)) passes.Add();
    });
  // Each Set lets exactly one waiter through and is consumed by it: the
  // event is clear again and the test's own wait finds nothing.
  for (int n = 1; n <= 3; ++n) {
    ev.Set();
    ASSERT_TRUE(passes.WaitFor(n));
    EXPECT_FALSE(ev.IsSet());
    EXPECT_FALSE(ev.Wait(20));
    EXPECT_EQ(passes.Count(), n);
  }
  for (auto& t : waiters) t.join();
}

TEST(Event, ManualResetWakesAllAndStaysSet) {
  Event ev(true, false);
  Passes passes;
  std::vector<std::thread> waiters;
  test::ScopeEnd joined([&] {
    ev.Set();
    for (auto& t : waiters)
      if (t.joinable()) t.join();
  });
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(60000)) passes.Add();
    });
  ev.Set();
  ASSERT_TRUE(passes.WaitFor(3));
  for (auto& t : waiters) t.join();
  EXPECT_TRUE(ev.Wait(0));
  ev.Reset();
  EXPECT_FALSE(ev.Wait(10));
}

TEST(Event, WaitForAnyReturnsFirstSignalledInArgumentOrder) {
  Event a(false, false), b(true, false), c(false, false);
  c.Set();
  b.Set();
  EXPECT_EQ(WaitForAny({&a, &b, &c}, 0), 1);
  EXPECT_EQ(WaitForAny({&a, &b, &c}, 0), 1);  // manual reset stays set
  b.Reset();
  EXPECT_EQ(WaitForAny({&a, &b, &c}, 0), 2);
  EXPECT_EQ(WaitForAny({&a, &b, &c}, 0), -1);  // c was auto-reset and consumed
  EXPECT_EQ(WaitForAny({&a, &b, &c}, 50), -1);
}

TEST(Event, WaitForAnyWakesOnALaterSet) {
  Event a(false, false), b(false, false);
  std::atomic<bool> waiting{false};
  std::thread setter([&] {
    while (!waiting.load()) std::this_thread::yield();
    b.Set();
  });
  waiting = true;
  EXPECT_EQ(WaitForAny({&a, &b}, 60000), 1);
  EXPECT_FALSE(b.IsSet());  // consumed
  setter.join();
}
