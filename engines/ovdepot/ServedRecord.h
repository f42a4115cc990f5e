// Which files the record file server hands out. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vimra::depot {

// Opens the record a client asked for by its drive path
// ("D:\Record\Normal\2012-05-01\x.h264"). The opened file must be a regular file whose real
// path (links resolved) ends in ".h264" and lies under Record/Normal or
// Record/Alarm of a configured record root, and be smaller than 4 GiB (its
// size travels as 32 bits). Returns the open descriptor and its size, or -1.
int OpenServedRecord(const std::string& drivePath, uint64_t* size);

}  // namespace vimra::depot
