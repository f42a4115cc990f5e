#include "OperationLog.h"

#include <ctime>

#include "Database.h"

namespace vimra {

int WriteOperationLog(const OperationLogEntry& entry) {
  const time_t t = static_cast<time_t>(entry.time);
  struct tm local {};
  if (!localtime_r(&t, &local)) return 0;
  char date[16], time[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return db::ExecSql(db::SystemDb(),
                     "INSERT INTO [LOG] ([DATE], [TIME], [USER], [OPERATE], [DETAIL]) VALUES (?, ?, ?, ?, ?)",
                     {date, time, entry.user, entry.operation, entry.detail});
}

}  // namespace vimra
