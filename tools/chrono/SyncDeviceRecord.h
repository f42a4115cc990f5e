// One device of the time tool, and "Chrono.dat", the file of the chosen
// devices: a 32-bit little-endian count, then that many 328-byte records:
//
//   offset size
//      0     4  IPv4 address, first octet in the most significant byte
//      4     4  RTSP port
//      8   128  name, UTF-16LE, NUL-terminated, at most 63 characters
//    136    64  user name, likewise, at most 31 characters
//    200   128  password: always zeros in files written here
//
// When a record's host is a name (address 0), the records are followed by
// "HOST" and, for each record in order, one length byte and the host name in
// UTF-8 (length 0 for the others); a reader that knows only the records
// stops before it.
//
// Passwords never reach the file: the tool takes them from the device list,
// which comes from the database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vimra::chrono {

inline constexpr size_t kSyncDeviceRecordSize = 328;

struct SyncDeviceRecord {
  uint32_t address = 0;  // 0 for a host that is a name
  int32_t rtspPort = 0;
  std::string name;      // UTF-8, at most 63 UTF-16 units
  std::string user;      // at most 31
  std::string password;  // at most 63; in memory only
  // The host as the database has it (a dotted address or a name); for a
  // record read from the file, its dotted address or the name that followed
  // the records. Empty when there is neither: the device cannot be asked.
  std::string host;
};

// A record from the database's [Device] columns: the texts are cut to the
// record's limits, the address is the dotted host's, or 0 for a name.
SyncDeviceRecord MakeSyncDeviceRecord(const std::string& name, const std::string& host, const std::string& user,
                                      const std::string& password, int rtspPort);

// The record's file form, with the password field zeroed.
void EncodeSyncDeviceRecord(const SyncDeviceRecord& record, uint8_t* out);
SyncDeviceRecord DecodeSyncDeviceRecord(const uint8_t* in);

// Writes the records and the host names (created or replaced whole). False when the file
// cannot be written; the old file then stays.
bool WriteChronoDat(const std::string& path, const std::vector<const SyncDeviceRecord*>& records);
// The records of the file with their host names; a record that is not there
// whole is skipped, and a missing file gives none.
std::vector<SyncDeviceRecord> ReadChronoDat(const std::string& path);

// UTF-8 cut to at most `maxUnits` UTF-16 units, never inside a character;
// bytes that are not UTF-8 become U+FFFD.
std::string CutToUtf16Units(const std::string& text, size_t maxUnits);

}  // namespace vimra::chrono
