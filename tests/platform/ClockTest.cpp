#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "Clock.h"

using namespace vimra;

TEST(Clock, TickDifferenceSurvivesTheWrap) {
  SetTickOffsetForTest(0);
  uint32_t base = TickMs();
  SetTickOffsetForTest(0xFFFFFFFFu - base - 5);  // five milliseconds before the wrap
  uint32_t before = TickMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint32_t after = TickMs();
  EXPECT_LT(after, before);  // wrapped
  EXPECT_GE(after - before, 20u);
  EXPECT_LT(after - before, 1000u);
  SetTickOffsetForTest(0);
}

TEST(Clock, InjectedWallClockGivesLocalTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  SetWallClockForTest([] { return int64_t{1336011723}; });  // 2012-05-03 02:22:03 UTC, a Thursday
  LocalTime t = LocalNow();
  EXPECT_EQ(t.year, 2012);
  EXPECT_EQ(t.month, 5);
  EXPECT_EQ(t.day, 3);
  EXPECT_EQ(t.hour, 2);
  EXPECT_EQ(t.minute, 22);
  EXPECT_EQ(t.second, 3);
  EXPECT_EQ(t.weekday, 4);
  EXPECT_EQ(NowSeconds(), 1336011723);
  SetWallClockForTest(nullptr);
  EXPECT_GT(NowSeconds(), 1700000000);
}
