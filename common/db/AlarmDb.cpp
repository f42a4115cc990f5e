// The client's connection to the alarm database.
// Threads: the alarm worker inserts rows (ExecAlarmSql); the user-interface
// thread queries, purges and compacts. g_alarmLock guards g_alarm and every
// statement on it, for the whole of each call; nothing else is locked inside,
// so there is no lock order to keep. The tools never call these, so their
// programs do not link this file.
#include <mutex>

#include "Database.h"

namespace vimra::db {

namespace {

std::mutex g_alarmLock;
// Declared after the lock so that it closes first at process end.
Connection g_alarm;  // guarded by g_alarmLock

int OpenAlarmLocked() { return OpenConnection(g_alarm, AlarmDbPath(), DatabasePassword()); }

}  // namespace

int OpenAlarmDb() {
  std::lock_guard<std::mutex> lock(g_alarmLock);
  return OpenAlarmLocked();
}

int ExecAlarmSql(std::string_view sql, const SqlParams& params) {
  std::lock_guard<std::mutex> lock(g_alarmLock);
  return ExecSql(g_alarm, sql, params);
}

int OpenAlarmRecordset(Recordset& rs, std::string_view sql, const SqlParams& params) {
  std::lock_guard<std::mutex> lock(g_alarmLock);
  return OpenRecordset(rs, g_alarm, sql, params);
}

int CompactAlarmDb(int reopen) {
  std::lock_guard<std::mutex> lock(g_alarmLock);
  if (!reopen) return CompactDatabase(AlarmDbPath(), DatabasePassword());
  CloseConnection(g_alarm);
  int compacted = CompactDatabase(AlarmDbPath(), DatabasePassword());
  int opened = OpenAlarmLocked();
  return compacted ? opened : 0;
}

int CloseAlarmDb() {
  std::lock_guard<std::mutex> lock(g_alarmLock);
  return CloseConnection(g_alarm);
}

bool IsAlarmDbOpen() {
  std::lock_guard<std::mutex> lock(g_alarmLock);
  return g_alarm.IsOpen();
}

int BackupAlarmDb(const std::string& targetFile) {
  std::lock_guard<std::mutex> lock(g_alarmLock);
  if (g_alarm.IsOpen()) return BackupDatabase(g_alarm, targetFile, DatabasePassword());
  Connection own;
  if (!OpenConnection(own, AlarmDbPath(), DatabasePassword())) return 0;
  return BackupDatabase(own, targetFile, DatabasePassword());
}

}  // namespace vimra::db
