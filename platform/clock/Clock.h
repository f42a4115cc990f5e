// Time for the whole suite.
//
// TickMs is a 32-bit millisecond monotonic counter, as the Windows tick count
// was: it wraps after 49.7 days, so ticks are only ever compared by unsigned
// difference (TickSince), never by "<".
//
// Local wall time comes from one replaceable clock so that tests can set the
// day and the hour (schedules, daily logs, purges).
#pragma once

#include <cstdint>
#include <functional>

namespace vimra {

uint32_t TickMs();

// Milliseconds from `then` to now; correct across the wrap.
inline uint32_t TickSince(uint32_t then) { return TickMs() - then; }

// Tests only: shifts TickMs by `offset` so that the wrap can be reached.
void SetTickOffsetForTest(uint32_t offset);

// Tests only: replaces the monotonic millisecond counter under TickMs (the
// offset still applies), so that a test moves time itself; nullptr
// restores the system counter.
void SetTickSourceForTest(uint64_t (*msNow)());

struct LocalTime {
  int year = 1970;  // e.g. 2026
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;   // 0..59
  int second = 0;   // 0..59
  int weekday = 4;  // 0 = Sunday
  int millisecond = 0;
};

// Seconds since 1970 (UTC) and the same instant in local time.
int64_t NowSeconds();
LocalTime LocalNow();
LocalTime ToLocalTime(int64_t secondsSince1970);

// Tests only: replaces the wall clock (seconds since 1970, UTC). An empty
// function restores the system clock. Local time is then derived from the
// returned value with the process time zone.
void SetWallClockForTest(std::function<int64_t()> secondsSince1970);

}  // namespace vimra
