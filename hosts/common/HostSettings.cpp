/*
 * Runs a settings query on the system database and hands each row to the caller, telling a table
 * that cannot be opened from an empty one.
 */
#include "HostSettings.h"

#include "Database.h"

namespace vimra::hosts {

SettingsRead ReadSettingsRows(const char* sql, const std::function<void(db::Recordset& row)>& read) {
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), sql)) return SettingsRead::Unreadable;
  if (rs.IsEOF()) return SettingsRead::Empty;
  for (; !rs.IsEOF(); rs.MoveNext()) read(rs);
  return SettingsRead::Ok;
}

}  // namespace vimra::hosts
