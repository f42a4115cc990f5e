#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <atomic>

#include "Clock.h"
#include "TestSupport.h"

using namespace vimra;

TEST(Clock, TickDifferenceSurvivesTheWrap) {
  SetTickOffsetForTest(0);
  {
    test::FakeTicks ticks(0xFFFFFFFFull - 5);  // five milliseconds before the wrap
    const uint32_t before = TickMs();
    EXPECT_EQ(before, 0xFFFFFFFAu);
    ticks.Advance(20);
    const uint32_t after = TickMs();
    EXPECT_LT(after, before);  // wrapped
    EXPECT_EQ(after - before, 20u);
    EXPECT_EQ(TickSince(before), 20u);
    // The offset moves the same counter, so the wrap is reached either way.
    ticks.Set(1000);
    SetTickOffsetForTest(0xFFFFFFFFu - 1000);
    EXPECT_EQ(TickMs(), 0xFFFFFFFFu);
    ticks.Advance(3);
    EXPECT_EQ(TickMs(), 2u);
    SetTickOffsetForTest(0);
  }
  // The system counter again, moving forward.
  const uint32_t real = TickMs();
  EXPECT_LT(TickSince(real), 60000u);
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
