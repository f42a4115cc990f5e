/*
 * Turns query results into a day list, a 1440-character minute map of '0' and '1', and the time
 * control's hour and minute marks. A query calls Reset, then Add once per entry, then Finish,
 * whose sort fixes the day indexes that Click, DayCell and DayAt use. Click rebuilds the map for
 * one day and reports that day's entries through the ResultUpkeep callbacks. TimeMarks works the
 * same way, narrowing from ClickHour to ClickMinute.
 */
#include "RecordCalendar.h"

#include <algorithm>
#include <tuple>

#include "RecordText.h"

namespace vimra::replayer {

namespace {

struct LocalParts {
  int year, month, day, minute;  // minute of the day
};

// Folds hour and minute into the minute of the day: 13:25 local time gives 805.
LocalParts PartsOf(int64_t seconds) {
  const records::DateTimeFields t = records::LocalFromEpoch(seconds);
  return {t.year, t.month, t.day, t.hour * 60 + t.minute};
}

bool SameDay(const LocalParts& a, const RecordCalendar::Day& d) {
  return a.year == d.year && a.month == d.month && a.day == d.day;
}

bool BeforeDay(const LocalParts& a, const RecordCalendar::Day& d) {
  return std::tie(a.year, a.month, a.day) < std::tie(d.year, d.month, d.day);
}

}  // namespace

void RecordCalendar::Reset(uint32_t labelId, const std::string& text) {
  labelId_ = labelId;
  text_ = text;
  days_.clear();
  minutes_.assign(1440, '0');
  entries_.clear();
  selected_ = -1;
  totalHeight_ = 0;
}

void RecordCalendar::MarkMinutes(int from, int to) {
  // Clamps the range to 0..1439; when from exceeds to, nothing is marked.
  for (int m = std::max(from, 0); m <= std::min(to, 1439); ++m) minutes_[static_cast<size_t>(m)] = '1';
}

void RecordCalendar::Add(const records::RecFileEntry& entry) {
  entries_.push_back(entry);
  const LocalParts start = PartsOf(entry.start);
  const LocalParts end = PartsOf(entry.end);
  // A zero start counts from 00:00 and a zero end runs to 23:59. While a query runs, every entry
  // marks this one shared map, whatever its day.
  const int from = entry.start == 0 ? 0 : start.minute;
  int to = entry.end == 0 ? 1439 : end.minute;
  // A record running past midnight marks the rest of its first day.
  if (entry.end != 0 && std::tie(end.year, end.month, end.day) != std::tie(start.year, start.month, start.day))
    to = 1439;
  MarkMinutes(from, to);
  // The start day and the end day are each added once, keeping the epoch moment that named them;
  // once kMaxDays (365) days are held, further days are dropped.
  for (const auto& mark : {std::pair{entry.start, start}, std::pair{entry.end, end}}) {
    const LocalParts& parts = mark.second;
    const bool known = std::any_of(days_.begin(), days_.end(), [&](const Day& d) { return SameDay(parts, d); });
    if (!known && static_cast<int>(days_.size()) < kMaxDays)
      days_.push_back({mark.first, parts.year, parts.month, parts.day});
  }
}

void RecordCalendar::Finish() {
  std::stable_sort(days_.begin(), days_.end(), [](const Day& a, const Day& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
  });
  const int count = static_cast<int>(days_.size());
  // Rows are count / 8 + 1, so 10 days give 70 * 2 + 50 * 4 + 30 * 5 + 40 = 530.
  totalHeight_ = (kMargin + kCellHeight) * (count / kCellsPerRow + 1) + kBarHeight * 4 + kMargin * 5 + 40;
}

void RecordCalendar::Click(int day, const ResultUpkeep& upkeep) {
  // An index outside the days is ignored, with no callbacks.
  if (day < 0 || day >= static_cast<int>(days_.size())) return;
  const Day& d = days_[static_cast<size_t>(day)];
  minutes_.assign(1440, '0');
  if (upkeep.clear) upkeep.clear();
  for (const records::RecFileEntry& entry : entries_) {
    const LocalParts start = PartsOf(entry.start);
    const LocalParts end = PartsOf(entry.end);
    // Entries that start on the day are marked to their end minute, or to 23:59 when they end
    // later, and are listed. Entries from an earlier day that end on it are marked from 00:00 but
    // not listed.
    if (SameDay(start, d)) {
      MarkMinutes(start.minute, SameDay(end, d) ? end.minute : 1439);
      if (upkeep.add) upkeep.add(entry);
    } else if (BeforeDay(start, d) && SameDay(end, d)) {
      MarkMinutes(0, end.minute);
    }
  }
  selected_ = day;
  if (upkeep.captions) upkeep.captions();
}

// Cells touch side by side, and rows are kMargin apart: i = 9 gives column 1, row 1, {130, 100,
// 230, 140}.
PaneRect RecordCalendar::DayCell(int i) const {
  const int column = i % kCellsPerRow;
  const int row = i / kCellsPerRow;
  const int left = kMargin + column * kCellWidth;
  const int top = kMargin + row * (kMargin + kCellHeight);
  return {left, top, left + kCellWidth, top + kCellHeight};
}

PaneRect RecordCalendar::MinuteBar(int k) const {
  // Here rows round up, with at least 1: 10 days give 2 rows, gridBottom 140, bar 0 at top 210 and
  // left (800 - 722) / 2 + 30 = 69.
  const int rows = std::max(1, (static_cast<int>(days_.size()) + kCellsPerRow - 1) / kCellsPerRow);
  const int gridBottom = kMargin + (rows - 1) * (kMargin + kCellHeight) + kCellHeight;
  const int left = (kCellsPerRow * kCellWidth - kBarWidth) / 2 + kMargin;
  const int top = gridBottom + 70 + k * (kBarHeight + kBarGap);
  return {left, top, left + kBarWidth, top + kBarHeight};
}

int RecordCalendar::DayAt(int x, int y) const {
  for (int i = 0; i < static_cast<int>(days_.size()); ++i) {
    const PaneRect r = DayCell(i);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

void TimeMarks::Clear() {
  // The selection flags, the chosen hour and minute and busy_ keep their values.
  for (Cell& c : hours_) c.marked = false;
  for (Cell& c : minutes_) c.marked = false;
  entries_.clear();
}

void TimeMarks::Add(const records::RecFileEntry& entry) {
  hours_[static_cast<size_t>(records::LocalFromEpoch(entry.start).hour)].marked = true;
  entries_.push_back(entry);
}

bool TimeMarks::ClickHour(int hour, const ResultUpkeep& upkeep) {
  if (busy_ || hour < 0 || hour >= 24) return false;
  if (hour_ >= 0) hours_[static_cast<size_t>(hour_)].selected = false;
  hour_ = hour;
  hours_[static_cast<size_t>(hour)].selected = true;
  // Every minute cell loses both its mark and its selection, so marks from another hour never
  // linger.
  for (Cell& c : minutes_) c = Cell{};
  minute_ = -1;
  if (upkeep.clear) upkeep.clear();
  // An unmarked hour returns after clearing the list, without a captions update.
  if (!hours_[static_cast<size_t>(hour)].marked) return true;
  for (const records::RecFileEntry& entry : entries_) {
    const records::DateTimeFields t = records::LocalFromEpoch(entry.start);
    if (t.hour != hour) continue;
    minutes_[static_cast<size_t>(t.minute)].marked = true;
    if (upkeep.add) upkeep.add(entry);
  }
  if (upkeep.captions) upkeep.captions();
  return true;
}

bool TimeMarks::ClickMinute(int minute, const ResultUpkeep& upkeep) {
  if (busy_ || minute < 0 || minute >= 60) return false;
  if (minute_ >= 0) minutes_[static_cast<size_t>(minute_)].selected = false;
  minute_ = minute;
  minutes_[static_cast<size_t>(minute)].selected = true;
  if (upkeep.clear) upkeep.clear();
  if (!minutes_[static_cast<size_t>(minute)].marked) return true;
  for (const records::RecFileEntry& entry : entries_) {
    const records::DateTimeFields t = records::LocalFromEpoch(entry.start);
    // An entry is listed only when both its hour matches the selected hour and its minute matches
    // this one.
    if (t.hour == hour_ && t.minute == minute && upkeep.add) upkeep.add(entry);
  }
  if (upkeep.captions) upkeep.captions();
  return true;
}

}  // namespace vimra::replayer
