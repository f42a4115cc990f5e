// The log viewer's rules, without its window (CLogManage shows them): the
// two logs it reads, their filter items and columns, the check of the
// date and time range and the query itself.
//
// The alarm log is table ALARM of the alarm database (under its lock); the
// operation log is table LOG of the system database. Both are listed in ID
// order, with start <= DATE + TIME <= end, both ends included.
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

namespace vimra {

enum LogKind { kAlarmLog = 0, kOperationLog = 1 };

struct LogLayout {
  std::vector<int> filterTexts;  // the type filter's items, index 0 "All"
  int filterCaption;             // the filter's label
  int column4Text, column4Width;
  int column5Text, column5Width;
};
const LogLayout& LayoutOf(LogKind kind);

// The columns 0 to 3 that both logs share: number, date, time, user.
struct LogColumn {
  int text;
  int width;
};
inline constexpr LogColumn kLogCommonColumns[] = {{140, 50}, {170, 100}, {171, 100}, {169, 100}};

struct CalendarDate {
  int year = 1970, month = 1, day = 1;
  auto operator<=>(const CalendarDate&) const = default;
};
struct DayTime {
  int hour = 0, minute = 0, second = 0;
  auto operator<=>(const DayTime&) const = default;
};

struct LogQueryRange {
  CalendarDate startDate, endDate;
  DayTime startTime{0, 0, 0};
  DayTime endTime{23, 59, 59};
};

// The viewer's range when it opens: today (by the wall clock), the whole day.
LogQueryRange TodayRange();

// 0 when the range may be queried; else the language text that refuses it:
// the start date after the end date, or on one day the start time after the
// end time.
int CheckLogRange(const LogQueryRange& range);

struct LogResultRow {
  std::string number, date, time, user;
  std::string column4, column5;  // type and device, or operation and detail
};

// Runs the query; `filter` is the index of the type filter (alarm log: 1 to
// 4 keep the rows whose TYPE is that item's text in the language in force).
// 0 on success, else the language text to show ("Database operation failed").
int QueryLog(LogKind kind, int filter, const LogQueryRange& range, std::vector<LogResultRow>* rows);

}  // namespace vimra
