#include "DepotSettings.h"

#include "Database.h"

namespace vimra::depot {

SettingsRead ReadDepotSettings(DepotSettings* settings) {
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [ListenIP], [ListenPort] FROM [Depot]"))
    return SettingsRead::Unreadable;
  if (rs.IsEOF()) return SettingsRead::Empty;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    settings->listenIp = rs.Text("ListenIP");
    settings->listenPort = rs.Int("ListenPort");
  }
  return SettingsRead::Ok;
}

bool WriteDepotSettings(const DepotSettings& settings) {
  return db::ExecSql(db::SystemDb(), "UPDATE [Depot] SET [ListenIP] = ?, [ListenPort] = ?",
                     {settings.listenIp, settings.listenPort}) != 0;
}

}  // namespace vimra::depot
