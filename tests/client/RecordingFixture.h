// Record drives for the recording tests: a program folder whose config.ini
// maps letters to fresh folders, free space that the test sets per drive,
// the daily text log of the test, and record files made to measure.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Clock.h"
#include "RecordRoots.h"
#include "RecordText.h"
#include "TestSupport.h"
#include "Util.h"

namespace vimra::test {

inline constexpr uint64_t kMB = 1024ull * 1024;
inline constexpr uint64_t kGB = 1024 * kMB;

class RecordDrives {
 public:
  // Letters mapped to folders <home>/<letter>, each made.
  explicit RecordDrives(const std::string& letters) {
    std::string ini = "[RECORD ROOTS]\n";
    for (char letter : letters) {
      const std::string root = home_.file(std::string(1, letter));
      std::filesystem::create_directories(root);
      ini += std::string(1, letter) + "=" + root + "\n";
    }
    WriteFile(home_.file("config.ini"), ini);
    SetLogDir(logs_.path());
    SetRootSpaceReaderForTest([this](const std::string& mountPoint, RootSpace* space) {
      std::lock_guard<std::mutex> lock(spaceLock_);
      auto it = free_.find(mountPoint);
      if (it == free_.end()) return false;  // unreadable
      space->total = 100 * kGB;
      space->freeToUser = it->second;
      return true;
    });
  }
  ~RecordDrives() {
    SetRootSpaceReaderForTest({});
    SetLogDir(std::string());
  }

  std::string Root(char letter) const { return home_.file(std::string(1, letter)); }
  // Free bytes of a drive; a drive never given any cannot be read.
  void SetFree(char letter, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(spaceLock_);
    free_[Root(letter)] = bytes;
  }
  void SetUnreadable(char letter) {
    std::lock_guard<std::mutex> lock(spaceLock_);
    free_.erase(Root(letter));
  }

  // <root>/Record/<kind>/<day>, made.
  std::string Day(char letter, const std::string& day, const std::string& kind = "Normal") const {
    const std::string path = Root(letter) + "/Record/" + kind + "/" + day;
    std::filesystem::create_directories(path);
    return path;
  }
  // A record file of `size` bytes (sparse) named by its time of day.
  static std::string RecordFile(const std::string& dayFolder, const std::string& timeOfDay, uint64_t size) {
    const std::string day = std::filesystem::path(dayFolder).filename().string();
    std::string date = day;
    for (char& c : date)
      if (c == '-') c = '_';
    const std::string path = dayFolder + "/Cam(10.0.0.5_554)_1_" + date + "_" + timeOfDay + ".h264";
    WriteFile(path, "");
    std::filesystem::resize_file(path, size);
    return path;
  }

  // Every line of today's daily logs, "Message:" taken off.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::directory_iterator(logs_.path())) {
      const std::string text = ReadFile(e.path());
      size_t at = 0;
      while ((at = text.find("Message:", at)) != std::string::npos) {
        at += 8;
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end;
      }
    }
    return lines;
  }
  // The lines that start with `prefix`, in order.
  std::vector<std::string> LogLines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : LogLines())
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }

 private:
  TempHome home_;
  TempDir logs_;
  std::mutex spaceLock_;
  std::map<std::string, uint64_t> free_;  // guarded by spaceLock_
};

// The wall clock stands at a local time while it lives.
class WallClockAt {
 public:
  explicit WallClockAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    Set(year, month, day, hour, minute, second);
  }
  ~WallClockAt() { SetWallClockForTest({}); }
  void Set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    const int64_t at = records::EpochFromLocal({year, month, day, hour, minute, second});
    SetWallClockForTest([at] { return at; });
  }
};

inline LocalTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

}  // namespace vimra::test
