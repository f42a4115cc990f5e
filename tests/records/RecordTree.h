// Record folder trees for the tests and the benchmark: record roots mapped in
// a temporary program folder's config.ini, and record files named as the
// recorder names them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vimra::test {

// "<device>(<host>_<port>)_<channel>_YYYY_MM_DD_hh_mm_ss.h264"
std::string RecordName(const std::string& device, const std::string& host, int port, int channel, int year, int month,
                       int day, int hour, int minute, int second);

// Writes <root>/Record/<kind>/<day>/<name> with `content`, making the
// folders; returns the file's path.
std::string WriteRecord(const std::string& root, const std::string& kind, const std::string& day,
                        const std::string& name, const std::string& content = "rec");

// Writes config.ini [RECORD ROOTS] into the program folder `home`.
void MapRecordRoots(const std::string& home, const std::vector<std::pair<char, std::string>>& roots);
// Makes one folder under `parent` per letter ("d" for D) and maps them as
// the record roots of `home`; returns their paths in letter order.
std::vector<std::string> MakeRecordRoots(const std::string& home, const std::string& parent,
                                         const std::string& letters);

}  // namespace vimra::test
