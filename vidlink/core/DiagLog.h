// The library's diagnostic log: single lines about failures of the record,
// sound and talk code, appended to Log/ov_log.txt in the program folder.
// Nothing is shown to a user. Any thread may call it.
#pragma once

#include <string>

namespace vimra::vidlink {

void WriteDiagLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Where WriteDiagLog writes.
std::string DiagLogPath();

}  // namespace vimra::vidlink
