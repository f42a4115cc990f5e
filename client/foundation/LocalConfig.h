// The client's local settings: recording disks and files, snapshots, log
// retention, reconnection, start with the desktop, the supervising program
// and the lock time. One row of table LocalCfg; the main frame holds one
// LocalConfig, the settings sheet edits a copy of it.
//
// Record disks are drive letters, as the settings have always stored them;
// a letter names a record root of config.ini [RECORD ROOTS] (RecordRoots.h).
//
// User-interface thread (the system connection). Worker threads read single
// fields of the frame's record; the sheet replaces it whole after OK.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vimra {

struct LocalConfig {
  int32_t RecPacket = 30;    // minutes per record file
  int32_t RecProc_Full = 2;  // disks full: 1 stop recording, 2 delete the oldest
  int32_t DelPro = 4;        // 3 by day, 4 by file
  int32_t RecSaveOfDay = 0;  // days normal records are kept; 0 while space allows
  int32_t AlarmRecSaveOfDay = 0;
  int32_t VolumeSize = 20;      // deletion size limit (GB) when deleting by file
  int32_t DriveReserved = 1;    // GB kept free on a record disk, 1..10
  std::string RecDrive;         // record disk letters in the chosen order (at most 127)
  std::string PicPath;          // snapshot folder, "D:\Snapshot\" or a folder path
  int32_t ReconnectCount = -1;  // -1 unlimited
  int32_t AlarmLogReserved = 30;
  int32_t OpLogReserved = 30;
  int32_t AutoRun = 0;
  int32_t WindowCount = 0;  // default pane count chosen on the software page; never stored
  int32_t LockTime = 0;     // minutes; 0 no lock
  int32_t StartWarden = 0;

  bool operator==(const LocalConfig&) const = default;
};

inline constexpr size_t kMaxRecDrive = 127;
inline constexpr size_t kMaxPicPath = 127;

// The letter new settings use: the second present record root, with one
// the only one, with none 0.
char DefaultDriveLetter();
// Every field at its default: RecDrive the default letter alone, PicPath
// "%c:\Snapshot\" with it (both empty without a letter).
LocalConfig DefaultLocalConfig();

// Keeps the record disks that are present now, in their order, else the
// default letter; a snapshot folder in drive form ("X:...") on a disk that
// is not present gets the default letter. A folder path stays as it is.
void CheckDrives(LocalConfig* cfg);

// Messages the load and the save show (language text 235).
using ShowTextFn = std::function<void(const std::string&)>;
// The client's OK box (AppMessage.h) as such a function.
void ShowText(const std::string& text);

// Defaults, then the LocalCfg row unless it is missing or still FirstRun;
// then CheckDrives. A table that cannot be read shows text 235 and keeps the
// defaults.
LocalConfig LoadLocalConfig(const ShowTextFn& show);
// One UPDATE of the row, FirstRun false. A failure shows text 235; 1 on
// success.
int SaveLocalConfig(const LocalConfig& cfg, const ShowTextFn& show);

}  // namespace vimra
