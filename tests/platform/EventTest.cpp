#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Event.h"

using namespace vimra;
using namespace std::chrono_literals;

TEST(Event, AutoResetWakesExactlyOneWaiter) {
  Event ev(false, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(1500)) ++woken;
    });
  std::this_thread::sleep_for(100ms);
  ev.Set();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(woken.load(), 1);
  EXPECT_FALSE(ev.IsSet());  // consumed by the waiter that passed
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 1);
}

TEST(Event, ManualResetWakesAllAndStaysSet) {
  Event ev(true, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(2000)) ++woken;
    });
  std::this_thread::sleep_for(100ms);
  ev.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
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
  std::thread setter([&] {
    std::this_thread::sleep_for(50ms);
    b.Set();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForAny({&a, &b}, kWaitInfinite), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  setter.join();
}
