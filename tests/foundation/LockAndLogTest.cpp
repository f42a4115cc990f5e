// The lock rules, the operation log, the log viewer's query and the purge.
#include <gtest/gtest.h>

#include "LockLogic.h"
#include "LogQuery.h"
#include "OperationLog.h"
#include "UserFixture.h"

namespace vimra {
namespace {

using test::UserDb;

// ---- lock -------------------------------------------------------------------

TEST(LockRules, ShrinksAfterFiveIdleSecondsAndRestores) {
  LockLogic lock("ann", "pw");
  // The expected strip {1920 - 150, 0, 150, 28} is 150 by 28 and flush with the right edge of the
  // 1920-wide main window, so the four fields read as left, top, width, height.
  const WinRect dialog{400, 300, 414, 173};
  const WinRect main{0, 0, 1920, 1080};

  // Each OnTimer call counts one idle tick. The first four return no rectangle because only the
  // fifth idle tick shrinks the dialog.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(lock.OnTimer(dialog, main));
  lock.OnUserInput();  // input starts the count again
  // Eight ticks pass in all without a shrink, which shows that OnUserInput reset the count rather
  // than pausing it.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(lock.OnTimer(dialog, main));
  // This is the fifth tick since the input. It returns the rectangle the dialog should shrink to.
  auto strip = lock.OnTimer(dialog, main);
  ASSERT_TRUE(strip);
  EXPECT_EQ(*strip, (WinRect{1920 - 150, 0, 150, 28}));
  EXPECT_TRUE(lock.Shrunk());
  // Shrinking stops the timer, so a further tick on the strip returns nothing and cannot shrink it
  // twice.
  EXPECT_FALSE(lock.TimerRunning());
  EXPECT_FALSE(lock.OnTimer(*strip, main));

  // A double click on the strip gives back the exact rectangle the dialog had before it shrank,
  // and it restarts the idle timer.
  EXPECT_EQ(lock.OnCaptionDoubleClick(*strip, main), dialog);
  EXPECT_FALSE(lock.Shrunk());
  EXPECT_TRUE(lock.TimerRunning());
  // A double click on the full dialog shrinks it 200 pixels from the edge.
  EXPECT_EQ(lock.OnCaptionDoubleClick(dialog, main), (WinRect{1920 - 200, 0, 150, 28}));
  EXPECT_TRUE(lock.Shrunk());
}

// The name and the password are both compared case by case, so "pw" against "Pw" fails and "Ann"
// against "ann" fails, and so does empty input. Refusals leave the idle timer running; only the
// accepted pair stops it.
TEST(LockRules, OnlyTheLoggedInUsersNameAndPasswordUnlock) {
  LockLogic lock("ann", "Pw");
  EXPECT_FALSE(lock.TryUnlock("ann", "pw"));
  EXPECT_FALSE(lock.TryUnlock("Ann", "Pw"));
  EXPECT_FALSE(lock.TryUnlock("", ""));
  EXPECT_TRUE(lock.TimerRunning());
  EXPECT_TRUE(lock.TryUnlock("ann", "Pw"));
  EXPECT_FALSE(lock.TimerRunning());
}

// ---- log viewer -------------------------------------------------------------

class LogRules : public ::testing::Test {
 protected:
  // Writes one operation-log row for ann with the detail 'd'. Dates use dashes and times use
  // colons, the stored form that the queries below read.
  void AddLogRow(const char* date, const char* time, const char* op) {
    ASSERT_EQ(
        db::ExecSql(db::SystemDb(),
                    "INSERT INTO [LOG] ([DATE], [TIME], [USER], [OPERATE], [DETAIL]) VALUES (?, ?, 'ann', ?, 'd')",
                    {date, time, op}),
        1);
  }
  // Writes to the separate alarm database. The arguments are strings so the purge test can pass
  // the results of LocalDateText.
  void AddAlarmRow(const std::string& date, const std::string& time, const std::string& type,
                   const std::string& device = "cam") {
    ASSERT_EQ(
        db::ExecAlarmSql("INSERT INTO [ALARM] ([DATE], [TIME], [TYPE], [DEVICE], [USER]) VALUES (?, ?, ?, ?, 'ann')",
                         {date, time, type, device}),
        1);
  }
  // Returns -1 when the recordset cannot be opened, which keeps a failed query apart from a real
  // count of 0.
  int Count(const char* table, bool alarm) {
    db::Recordset rs;
    const std::string sql = std::string("SELECT count(*) AS [n] FROM [") + table + "]";
    if (alarm ? !db::OpenAlarmRecordset(rs, sql) : !db::OpenRecordset(rs, db::SystemDb(), sql)) return -1;
    return rs.Int("n");
  }
  // SQLite's freelist_count is the number of pages freed by deletes but still inside the file. A
  // compaction returns them, so 0 after a purge shows that compaction ran.
  int AlarmFreePages() {
    db::Recordset rs;
    if (!db::OpenAlarmRecordset(rs, "PRAGMA freelist_count")) return -1;
    return rs.Int("freelist_count");
  }

  UserDb db_;
};

// Takes start date, start time, end date, end time, and reorders them into LogQueryRange's
// dates-first layout.
LogQueryRange Range(CalendarDate d0, DayTime t0, CalendarDate d1, DayTime t1) { return {d0, d1, t0, t1}; }

TEST(LogRange, RefusesAStartAfterTheEnd) {
  const CalendarDate day{2024, 3, 10}, next{2024, 3, 11};
  struct Case {
    LogQueryRange range;
    int refusal;
  } cases[] = {
      {Range(day, {10, 0, 0}, day, {9, 0, 0}), 183},
      {Range(day, {10, 0, 0}, next, {9, 0, 0}), 0},
      {Range(next, {0, 0, 0}, day, {23, 59, 59}), 180},
      {Range(day, {9, 0, 0}, day, {9, 0, 0}), 0},
  };
  // On one day, a start time after the end time is refused. A later end date with an earlier time
  // passes because dates compare first. A start date after the end date is refused with a
  // different code, and equal ends pass.
  for (const Case& c : cases) EXPECT_EQ(CheckLogRange(c.range), c.refusal);
}

TEST_F(LogRules, QueryIncludesBothEnds) {
  AddLogRow("2024-03-10", "23:59:59", "late");
  AddLogRow("2024-03-10", "00:00:00", "early");
  AddLogRow("2024-03-11", "00:00:00", "tomorrow");
  std::vector<LogResultRow> rows;
  const CalendarDate day{2024, 3, 10};
  ASSERT_EQ(QueryLog(kOperationLog, 0, Range(day, {0, 0, 0}, day, {23, 59, 59}), &rows), 0);
  ASSERT_EQ(rows.size(), 2u);
  // number is the 1-based row position as text, and the date comes back with slashes instead of
  // the stored dashes. In the operation log, column4 and column5 hold the operation and the
  // detail.
  EXPECT_EQ(rows[0].number, "1");
  EXPECT_EQ(rows[0].date, "2024/03/10");
  EXPECT_EQ(rows[0].time, "23:59:59");
  EXPECT_EQ(rows[0].user, "ann");
  EXPECT_EQ(rows[0].column4, "late");
  EXPECT_EQ(rows[0].column5, "d");
  EXPECT_EQ(rows[1].number, "2");
  // Moving each end in by one second drops both rows, so the ends are exact. The result is empty,
  // so QueryLog replaced the rows from the earlier call.
  ASSERT_EQ(QueryLog(kOperationLog, 0, Range(day, {0, 0, 1}, day, {23, 59, 58}), &rows), 0);
  EXPECT_TRUE(rows.empty());
}

TEST_F(LogRules, AlarmTypeFilterUsesTheLanguageText) {
  AddAlarmRow("2024-03-10", "08:00:00", "Motion Detection", "door");
  AddAlarmRow("2024-03-10", "09:00:00", "Alarm Input", "gate");
  std::vector<LogResultRow> rows;
  const auto range = Range({2024, 3, 10}, {0, 0, 0}, {2024, 3, 10}, {23, 59, 59});
  ASSERT_EQ(QueryLog(kAlarmLog, 0, range, &rows), 0);
  EXPECT_EQ(rows.size(), 2u);
  // Filter 0 passes every type. Filter 2 kept only the row whose TYPE text is "Alarm Input", and
  // for alarms column4 and column5 hold the type and the device.
  ASSERT_EQ(QueryLog(kAlarmLog, 2, range, &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].column4, "Alarm Input");
  EXPECT_EQ(rows[0].column5, "gate");

  db::CloseAlarmDb();
  // With the alarm database closed, the query returns a nonzero code instead of rows.
  EXPECT_EQ(QueryLog(kAlarmLog, 0, range, &rows), 235);
}

// ---- operation log and purge ------------------------------------------------

TEST_F(LogRules, OperationLogRowsInLocalTime) {
  const int64_t now = 1710000000;
  // A fixed wall clock makes LoginLogEntry stamp exactly `now`.
  SetWallClockForTest([=] { return now; });
  OperationLogEntry e = LoginLogEntry("ann");
  EXPECT_EQ(e.time, now);
  EXPECT_EQ(e.operation, "Log In");
  EXPECT_EQ(e.detail, "User ann");
  ASSERT_EQ(WriteOperationLog(e), 1);
  db::Recordset rs;
  ASSERT_EQ(db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [LOG]"), 1);
  // Compared through the same local-time helpers, so the check holds in any time zone.
  EXPECT_EQ(rs.Text("DATE"), LocalDateText(now));
  EXPECT_EQ(rs.Text("TIME"), LocalTimeText(now));
  EXPECT_EQ(rs.Text("USER"), "ann");
}

TEST_F(LogRules, PurgeDeletesRowsOlderThanTheRetention) {
  const int64_t now = 1710000000;
  SetWallClockForTest([=] { return now; });
  const int64_t day = 86400;
  // The ages are 30 days plus one second, exactly 30 days, and 29 days. Each operation holds its
  // age in seconds, so the rows that survive can be named.
  for (int64_t t : {now - 30 * day - 1, now - 30 * day, now - 29 * day}) {
    OperationLogEntry e;
    e.time = t;
    e.operation = std::to_string(now - t);
    ASSERT_EQ(WriteOperationLog(e), 1);
  }
  // A retention of 0 days deletes nothing.
  PurgeOldLogs(0, 0);
  EXPECT_EQ(Count("LOG", false), 3);
  // A retention of 30 days deletes only the row strictly older than 30 × 86400 seconds; the row
  // exactly at the limit stays.
  PurgeOldLogs(30, 0);
  db::Recordset rs;
  ASSERT_EQ(db::OpenRecordset(rs, db::SystemDb(), "SELECT [OPERATE] FROM [LOG] ORDER BY [ID]"), 1);
  ASSERT_EQ(rs.RecordCount(), 2u);
  // The first surviving row by ID is the one aged 2592000 seconds, the boundary row.
  EXPECT_EQ(rs.Text("OPERATE"), std::to_string(30 * day));
}

TEST_F(LogRules, AlarmDatabaseIsCompactedOnlyWhenRowsWereDeleted) {
  const int64_t now = 1710000000;
  SetWallClockForTest([=] { return now; });
  // Free pages that a compaction would give back.
  ASSERT_EQ(db::ExecAlarmSql("WITH RECURSIVE [n]([i]) AS (SELECT 1 UNION ALL SELECT [i] + 1 FROM [n] WHERE [i] < 200) "
                             "INSERT INTO [ALARM] ([DATE], [TIME], [TYPE], [DEVICE]) SELECT '2024-03-01', '00:00:00', "
                             "'Video Loss', ? FROM [n]",
                             {std::string(400, 'x')}),
            1);
  // Deleting the 200 rows with their 400-byte device names leaves free pages inside the file for
  // the compaction checks below.
  ASSERT_EQ(db::ExecAlarmSql("DELETE FROM [ALARM]"), 1);
  const int free = AlarmFreePages();
  ASSERT_GT(free, 0);
  // This row is one day old, inside any retention used below.
  AddAlarmRow(LocalDateText(now - 86400), LocalTimeText(now), "Video Loss");

  PurgeOldLogs(0, 30);  // nothing old enough: no compaction
  EXPECT_EQ(AlarmFreePages(), free);
  // This row is 31 days old, past a 30-day retention.
  AddAlarmRow(LocalDateText(now - 31 * 86400), LocalTimeText(now), "Video Loss");
  PurgeOldLogs(0, 0);  // kept for ever
  EXPECT_EQ(Count("ALARM", true), 2);
  EXPECT_EQ(AlarmFreePages(), free);

  // The 31-day row is deleted, and only then does the compaction run, emptying the freelist. The
  // alarm database is open again afterwards.
  PurgeOldLogs(0, 30);
  EXPECT_EQ(Count("ALARM", true), 1);
  EXPECT_EQ(AlarmFreePages(), 0);
  EXPECT_TRUE(db::IsAlarmDbOpen());
}

}  // namespace
}  // namespace vimra
