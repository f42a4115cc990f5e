// The record calendar (the rules of CFileSpreadTable without its window):
// one cell per day on which a found record starts or ends, and a map of the
// 1440 minutes of a day marked where records lie. Clicking a day lists the
// records that start on it and marks their minutes, and marks the minutes
// that records from the day before reach into it.
//
// A record that crosses midnight marks its first day up to 23:59 and its
// second from 00:00. Days and minutes are local time.
//
// The hour and minute control's rules (CTimeCtrl) are TimeMarks below.
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PlayerGeometry.h"
#include "RecordProtocol.h"

namespace vimra::replayer {

// What the calendar and the time control tell the view (its message 1329):
// empty the result list, list an entry, update the captions.
struct ResultUpkeep {
  std::function<void()> clear;
  std::function<void(const records::RecFileEntry&)> add;
  std::function<void()> captions;
};

class RecordCalendar {
 public:
  static constexpr int kMaxDays = 365;
  static constexpr int kMargin = 30;
  static constexpr int kCellWidth = 100;
  static constexpr int kCellHeight = 40;
  static constexpr int kCellsPerRow = 8;
  static constexpr int kBarWidth = 722;
  static constexpr int kBarHeight = 50;
  static constexpr int kBarGap = 30;

  struct Day {
    int64_t time = 0;  // a moment of that day
    int year = 0, month = 0, day = 0;
  };

  // A query by address (titleKind 1) or name (2) starts.
  void Reset(uint32_t labelId, const std::string& text);
  void Add(const records::RecFileEntry& entry);
  // The query ended: the days in order, the height for scrolling.
  void Finish();
  void Click(int day, const ResultUpkeep& upkeep);

  const std::vector<Day>& Days() const { return days_; }
  const std::string& MinuteMap() const { return minutes_; }
  int Selected() const { return selected_; }
  uint32_t LabelId() const { return labelId_; }
  const std::string& Text() const { return text_; }
  size_t EntryCount() const { return entries_.size(); }
  int TotalHeight() const { return totalHeight_; }

  // Layout: the day cell i and the minute bar k (hours 6k .. 6k+5), in
  // content coordinates (the window subtracts its scroll position).
  PaneRect DayCell(int i) const;
  PaneRect MinuteBar(int k) const;
  // The day under a point of the content, -1 none.
  int DayAt(int x, int y) const;

 private:
  void MarkMinutes(int from, int to);  // minutes of the day, both included

  uint32_t labelId_ = 0;
  std::string text_;
  std::vector<records::RecFileEntry> entries_;
  std::vector<Day> days_;
  std::string minutes_ = std::string(1440, '0');
  int selected_ = -1;
  int totalHeight_ = 0;
};

// The hour and minute control's marks: 24 hours and 60 minutes, each
// selected or marked, and the entries found by the query.
class TimeMarks {
 public:
  struct Cell {
    bool selected = false;
    bool marked = false;
  };

  // A query or search starts: no marks, no entries, clicks ignored.
  void Clear();
  void SetBusy(bool busy) { busy_ = busy; }
  bool Busy() const { return busy_; }
  // Marks the hour in which the entry starts.
  void Add(const records::RecFileEntry& entry);
  // False when the click was ignored (busy).
  bool ClickHour(int hour, const ResultUpkeep& upkeep);
  bool ClickMinute(int minute, const ResultUpkeep& upkeep);

  const std::array<Cell, 24>& Hours() const { return hours_; }
  const std::array<Cell, 60>& Minutes() const { return minutes_; }
  int SelectedHour() const { return hour_; }
  int SelectedMinute() const { return minute_; }

 private:
  std::array<Cell, 24> hours_{};
  std::array<Cell, 60> minutes_{};
  int hour_ = -1;
  int minute_ = -1;
  bool busy_ = false;
  std::vector<records::RecFileEntry> entries_;
};

}  // namespace vimra::replayer
