// Where record files and snapshots go, and what they are called:
//
//   <record root>/Record/{Normal,Alarm}/<year>-<MM>-<DD>/
//       <device name>(<host>_<rtsp port>)_<stream>_<YYYY>_<MM>_<DD>_<hh>_<mm>_<ss>.h264
//   <snapshot folder>/<year>-<MM>-<DD>/<device name>_<YYYY>_<MM>_<DD>_<hh>_<mm>_<ss>_<tick>.jpg
//
// These are the only places that form such paths: the pane commands, the
// alarm recording and the disk supervision take their names from here, and
// the record clean-up, the record player and the record server read them
// back. The stream library creates missing folders when it opens a file.
//
// Pure functions, any thread; the overloads without a time take the wall
// clock (LocalNow, replaceable in tests) and the tick count (TickMs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Clock.h"

namespace vimra {

class CIDevice;

// A device name or host as one path component: "/" and NUL become "_", and
// "." or ".." become as many "_", so that a name never leaves its folder.
std::string SafeNameComponent(std::string_view text);

// "%d-%02d-%02d": the name of a day folder.
std::string DayFolderName(int year, int month, int day);
// True when `name` is exactly the day folder name of a calendar date (what
// DayFolderName gives); other folders are no day folders.
bool ReadDayFolderName(std::string_view name, int* year, int* month, int* day);

// The stream number in a record name: channels up to 100 count from 1.
int32_t RecordStreamNumber(int32_t channelNum);

// The full local path of a new record file of the device on the record
// drive `recordDrive`, started at `now`; empty for a null device or a drive
// letter that names no record root.
std::string BuildRecordFileName(const CIDevice* device, bool alarm, char recordDrive, const LocalTime& now);
std::string BuildRecordFileName(const CIDevice* device, bool alarm, char recordDrive);

// The full local path of a new snapshot of the device in the snapshot
// folder `picPath` ("D:\Snapshot\" or an absolute folder); empty for a null
// device or a folder that is neither.
std::string BuildSnapshotFileName(const CIDevice* device, const std::string& picPath, const LocalTime& now,
                                  uint32_t tick);
// With the wall clock and a tick count never handed out before in this
// run, so that two snapshots within one tick still get two files.
std::string BuildSnapshotFileName(const CIDevice* device, const std::string& picPath);

}  // namespace vimra
