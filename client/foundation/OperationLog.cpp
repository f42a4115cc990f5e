/*
 * Formats seconds since 1970 as local DATE and TIME texts and uses them to write operation rows
 * and to purge old LOG and ALARM rows by comparing DATE || ' ' || TIME as text. ALARM rows are
 * deleted only after a probe finds one, and compaction follows only a successful delete.
 */
#include "OperationLog.h"

#include <cstdio>

#include "Clock.h"
#include "Database.h"
#include "LangPack.h"

namespace vimra {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

std::string LocalDateText(int64_t secondsSince1970) {
  LocalTime t = ToLocalTime(secondsSince1970);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string LocalTimeText(int64_t secondsSince1970) {
  LocalTime t = ToLocalTime(secondsSince1970);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string LocalMomentText(int64_t secondsSince1970) {
  // Both halves come from the same seconds, so the moment matches what WriteOperationLog stores
  // for that time.
  return LocalDateText(secondsSince1970) + " " + LocalTimeText(secondsSince1970);
}

int WriteOperationLog(const OperationLogEntry& entry) {
  return db::ExecSql(db::SystemDb(),
                     "INSERT INTO [LOG] ([DATE], [TIME], [USER], [OPERATE], [DETAIL]) VALUES (?, ?, ?, ?, ?)",
                     {LocalDateText(entry.time), LocalTimeText(entry.time), entry.user, entry.operation, entry.detail});
}

OperationLogEntry LoginLogEntry(const std::string& user) {
  OperationLogEntry entry;
  entry.time = NowSeconds();
  entry.user = user;
  entry.operation = lang::GetLangString(157);
  entry.detail = lang::GetLangString(169) + " " + user;
  return entry;
}

void PurgeOldLogs(int opLogReserved, int alarmLogReserved) {
  const int64_t now = NowSeconds();
  if (opLogReserved > 0) {
    // The int day count widens to int64_t against kSecondsPerDay: 30 days move the cutoff back
    // 2,592,000 seconds. Rows exactly at the cutoff are kept, as the test is strict.
    const std::string cutoff = LocalMomentText(now - opLogReserved * kSecondsPerDay);
    db::ExecSql(db::SystemDb(), "DELETE FROM [LOG] WHERE [DATE] || ' ' || [TIME] < ?", {cutoff});
  }
  if (alarmLogReserved > 0) {
    const std::string cutoff = LocalMomentText(now - alarmLogReserved * kSecondsPerDay);
    // Compaction rewrites the whole file and closes the connection the
    // alarm worker writes through, so it runs only when rows went away.
    // Nothing else deletes alarm rows, so rows found here are still there
    // for the delete.
    db::Recordset old;
    if (!db::OpenAlarmRecordset(old, "SELECT 1 AS [x] FROM [ALARM] WHERE [DATE] || ' ' || [TIME] < ? LIMIT 1",
                                {cutoff}) ||
        old.IsEOF()) {
      // Returning here skips only the alarm delete; the LOG purge above has already run.
      return;
    }
    if (db::ExecAlarmSql("DELETE FROM [ALARM] WHERE [DATE] || ' ' || [TIME] < ?", {cutoff})) db::CompactAlarmDb(1);
  }
}

}  // namespace vimra
