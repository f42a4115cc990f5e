// Reading a service host's settings table in the system database: every
// row is read and the last one wins.
//
// The caller holds whatever lock guards the system connection.
#pragma once

#include <functional>

namespace vimra::db {
class Recordset;
}

namespace vimra::hosts {

enum class SettingsRead {
  Ok,
  Unreadable,  // the table cannot be opened
  Empty,       // it holds no row
};

// Runs `sql` and hands each row to `read`, in order.
SettingsRead ReadSettingsRows(const char* sql, const std::function<void(db::Recordset& row)>& read);

}  // namespace vimra::hosts
