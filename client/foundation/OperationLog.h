// The operation log: table LOG of the system database.
#pragma once

#include "OperationLogEntry.h"

namespace vimra {

// Inserts the entry into table LOG (DATE and TIME in local time). 1 when
// the row was written. User-interface thread (the system connection).
int WriteOperationLog(const OperationLogEntry& entry);

}  // namespace vimra
