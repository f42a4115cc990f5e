// The library's diagnostic log: single lines about failures of the record,
// sound and talk code, appended to Log/ov_log.txt in the program folder
// (made 0700, the file 0600, never written through a link). Line breaks
// inside an entry become blanks, so that each entry stays one line.
// Nothing is shown to a user. Any thread may call it.
#pragma once

#include <string>

namespace vimra::vidlink {

void WriteDiagLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Where WriteDiagLog writes.
std::string DiagLogPath();

}  // namespace vimra::vidlink
