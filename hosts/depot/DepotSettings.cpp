/*
 * Reads and writes the record file server host's listen address and port in the system database's
 * [Depot] table.
 */
#include "DepotSettings.h"

#include "Database.h"

namespace vimra::depot {

SettingsRead ReadDepotSettings(DepotSettings* settings) {
  return hosts::ReadSettingsRows("SELECT [ListenIP], [ListenPort] FROM [Depot]", [settings](db::Recordset& rs) {
    settings->listenIp = rs.Text("ListenIP");
    settings->listenPort = rs.Int("ListenPort");
  });
}

bool WriteDepotSettings(const DepotSettings& settings) {
  // The two values bind to the placeholders in order; a zero result counts as a failure.
  return db::ExecSql(db::SystemDb(), "UPDATE [Depot] SET [ListenIP] = ?, [ListenPort] = ?",
                     {settings.listenIp, settings.listenPort}) != 0;
}

}  // namespace vimra::depot
