// The operation log (table LOG of the system database) and the purge of the
// operation and alarm logs.
//
// LOG and ALARM keep DATE as 'YYYY-MM-DD' and TIME as 'HH:MM:SS' in local
// time; a row's moment is DATE + TIME, compared as the text
// "YYYY-MM-DD HH:MM:SS".
#pragma once

#include <cstdint>
#include <string>

#include "OperationLogEntry.h"

namespace vimra {

// Inserts the entry into table LOG (DATE and TIME in local time). 1 when
// the row was written; callers do not report a failure. User-interface
// thread (the system connection).
int WriteOperationLog(const OperationLogEntry& entry);

// The entry's moment in local time: "%Y-%m-%d" and "%H:%M:%S".
std::string LocalDateText(int64_t secondsSince1970);
std::string LocalTimeText(int64_t secondsSince1970);
// "YYYY-MM-DD HH:MM:SS": a moment as DATE + TIME compares.
std::string LocalMomentText(int64_t secondsSince1970);

// The row of a login at start-up or a user switch, at the wall clock's
// now: operation "Log In", detail "User <name>".
OperationLogEntry LoginLogEntry(const std::string& user);

// Deletes the LOG rows older than opLogReserved days and the ALARM rows
// older than alarmLogReserved days (0, or a negative value from a damaged
// settings row, keeps a log for ever). The alarm
// database is compacted, with its connection closed and reopened, only
// when alarm rows were deleted. Database errors are ignored: the next call
// tries again. User-interface thread; the alarm statements take the alarm
// database lock.
void PurgeOldLogs(int opLogReserved, int alarmLogReserved);

}  // namespace vimra
