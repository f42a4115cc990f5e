/*
 * Implements the suite's clocks: TickMs over CLOCK_MONOTONIC, and the wall clock over time and
 * CLOCK_REALTIME. Tests can replace each of them, the tick source through atomics and the wall
 * clock through a mutex-guarded function.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace vimra {

namespace {

std::atomic<uint32_t> g_tickOffset{0};
std::atomic<uint64_t (*)()> g_tickSource{nullptr};

std::mutex g_wallMutex;
std::function<int64_t()> g_wallOverride;  // guarded by g_wallMutex

}  // namespace

uint32_t TickMs() {
  uint64_t ms;
  if (auto source = g_tickSource.load(std::memory_order_relaxed)) {
    ms = source();
  } else {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  }
  // Truncating to 32 bits makes the count wrap at 2^32 ms; the offset is then added with the same
  // unsigned wrap.
  return static_cast<uint32_t>(ms) + g_tickOffset.load(std::memory_order_relaxed);
}

void SetTickOffsetForTest(uint32_t offset) { g_tickOffset.store(offset); }

void SetTickSourceForTest(uint64_t (*msNow)()) { g_tickSource.store(msNow); }

int64_t NowSeconds() {
  {
    std::lock_guard<std::mutex> lock(g_wallMutex);
    if (g_wallOverride) return g_wallOverride();
  }
  return static_cast<int64_t>(std::time(nullptr));
}

LocalTime ToLocalTime(int64_t secondsSince1970) {
  time_t t = static_cast<time_t>(secondsSince1970);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime lt;
  // std::tm counts years from 1900 and months from 0.
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.weekday = tm.tm_wday;
  return lt;
}

LocalTime LocalNow() {
  bool overridden;
  {
    std::lock_guard<std::mutex> lock(g_wallMutex);
    // Only the flag is read under the lock, which is released before NowSeconds takes it again,
    // because std::mutex is not recursive.
    overridden = static_cast<bool>(g_wallOverride);
  }
  // An overridden clock gives whole seconds only, so millisecond stays 0.
  if (overridden) return ToLocalTime(NowSeconds());
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalTime lt = ToLocalTime(ts.tv_sec);
  lt.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return lt;
}

void SetWallClockForTest(std::function<int64_t()> secondsSince1970) {
  std::lock_guard<std::mutex> lock(g_wallMutex);
  g_wallOverride = std::move(secondsSince1970);
}

}  // namespace vimra
