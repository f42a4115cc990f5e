// One row of the operation log (table LOG): when, who, what and on what.
// The stores build entries; the main frame shows them in its log pane and
// writes them to the table.
#pragma once

#include <cstdint>
#include <string>

namespace vimra {

struct OperationLogEntry {
  int64_t time = 0;  // seconds since 1970; shown and stored in local time
  std::string user;
  std::string operation;
  std::string detail;
};

}  // namespace vimra
