/*
 * Serves the log viewer: LayoutOf gives a log's filter items and column texts, TodayRange and
 * CheckLogRange give and vet the range, and QueryLog turns the range into two moment strings,
 * reads the matching ALARM or LOG rows in ID order and fills numbered rows. QueryLog does not vet
 * the range itself.
 */
#include "LogQuery.h"

#include <cstdio>

#include "Clock.h"
#include "Database.h"
#include "LangPack.h"

namespace vimra {

namespace {

constexpr int kTextDateWrong = 180;
constexpr int kTextTimeWrong = 183;
constexpr int kTextDbFailed = 235;

// Zero-padded so that text order is time order, matching DATE || ' ' || TIME: day 5 of month 3,
// year 7, at 9:04 gives "0007-03-05 09:04:00".
std::string MomentText(const CalendarDate& d, const DayTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
  return buf;
}

// DATE as the list shows it, "%Y/%m/%d"; a value in another form as stored.
std::string ShownDate(const std::string& stored) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // A count of 4 means text follows the day, so the value is shown unchanged; "7-3-5" becomes
  // "0007/03/05".
  if (std::sscanf(stored.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3) return stored;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d);
  return buf;
}

}  // namespace

const LogLayout& LayoutOf(LogKind kind) {
  static const LogLayout kAlarm{{177, 162, 246, 163, 164}, 179, 179, 150, 175, 130};
  static const LogLayout kOperation{{177}, 178, 178, 130, 176, 180};
  // Any kind but kAlarmLog gets the operation layout.
  return kind == kAlarmLog ? kAlarm : kOperation;
}

LogQueryRange TodayRange() {
  LocalTime now = LocalNow();
  LogQueryRange range;
  range.startDate = range.endDate = CalendarDate{now.year, now.month, now.day};
  return range;
}

int CheckLogRange(const LogQueryRange& range) {
  // The defaulted comparisons go year, month, day in member order; the times count only when both
  // ends fall on one day.
  if (range.startDate > range.endDate) return kTextDateWrong;
  if (range.startDate == range.endDate && range.startTime > range.endTime) return kTextTimeWrong;
  return 0;
}

int QueryLog(LogKind kind, int filter, const LogQueryRange& range, std::vector<LogResultRow>* rows) {
  rows->clear();
  const std::string start = MomentText(range.startDate, range.startTime);
  const std::string end = MomentText(range.endDate, range.endTime);
  db::Recordset rs;
  bool opened;
  const char* col4;
  const char* col5;
  if (kind == kAlarmLog) {
    col4 = "TYPE";
    col5 = "DEVICE";
    const LogLayout& layout = LayoutOf(kAlarmLog);
    // Outside 1 to size - 1 no TYPE condition is added; otherwise TYPE must equal the item's text
    // in the current language.
    if (filter >= 1 && filter < static_cast<int>(layout.filterTexts.size())) {
      const std::string type =
          lang::GetLangString(static_cast<uint32_t>(layout.filterTexts[static_cast<size_t>(filter)]));
      opened = db::OpenAlarmRecordset(rs,
                                      "SELECT * FROM [ALARM] WHERE [DATE] || ' ' || [TIME] BETWEEN ? AND ? "
                                      "AND [TYPE] = ? ORDER BY [ID]",
                                      {start, end, type});
    } else {
      opened = db::OpenAlarmRecordset(
          rs, "SELECT * FROM [ALARM] WHERE [DATE] || ' ' || [TIME] BETWEEN ? AND ? ORDER BY [ID]", {start, end});
    }
  } else {
    col4 = "OPERATE";
    col5 = "DETAIL";
    opened = db::OpenRecordset(rs, db::SystemDb(),
                               "SELECT * FROM [LOG] WHERE [DATE] || ' ' || [TIME] BETWEEN ? AND ? ORDER BY [ID]",
                               {start, end});
  }
  if (!opened) return kTextDbFailed;
  // A 1-based running number, shown in place of the stored ID.
  int number = 0;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    rows->push_back({std::to_string(++number), ShownDate(rs.Text("DATE")), rs.Text("TIME"), rs.Text("USER"),
                     rs.Text(col4), rs.Text(col5)});
  }
  return 0;
}

}  // namespace vimra
