// The files that a configuration package may carry. A package entry names
// its file the way every installation writes it ("data\alarm.mdb",
// backslashes); here the file lies at its own place below the program folder
// ("Data/Alarm.mdb"). Export writes only these names, and import and the
// start-up step that moves imported files into place accept only these
// names, so neither a package nor an import list can reach any other file.
#pragma once

#include <string>
#include <string_view>

namespace vimra {

// A single file of the configuration.
struct ConfigPackageFile {
  const char* entryName;  // as a package entry holds it
  const char* localPath;  // below the program folder
};
inline constexpr ConfigPackageFile kAlarmDbFile{"data\\alarm.mdb", "Data/Alarm.mdb"};
inline constexpr ConfigPackageFile kSystemDbFile{"data\\system data.mdb", "Data/system data.mdb"};
inline constexpr ConfigPackageFile kDeviceFile{"data\\device.dat", "Data/device.dat"};
inline constexpr ConfigPackageFile kGroupFile{"data\\group.dat", "Data/group.dat"};
inline constexpr ConfigPackageFile kLocalFile{"data\\local.dat", "Data/local.dat"};
inline constexpr ConfigPackageFile kScheduleFile{"data\\schedule.dat", "Data/schedule.dat"};
inline constexpr ConfigPackageFile kLinkageFile{"data\\linkage.dat", "Data/linkage.dat"};
inline constexpr ConfigPackageFile kMapFile{"data\\map.dat", "Data/map.dat"};

// A folder whose files travel: every plain file F in it (with the extension,
// when one is given) is entry `entryPrefix` F.
struct ConfigPackageFolder {
  const char* entryPrefix;
  const char* localFolder;  // ends with '/'
  const char* extension;    // "" for any file; matched regardless of case
};
inline constexpr ConfigPackageFolder kMapPictureFolder{"map\\", "Map/", ""};
inline constexpr ConfigPackageFolder kMapIconFolder{"data\\icondata\\", "Data/icondata/", ".dat"};
inline constexpr ConfigPackageFolder kSoundFolder{"sound\\", "Sound/", ".wav"};

// The place below the program folder of a file that a package may carry,
// given its entry name or its place ('\' and '/' both separate; folder names
// and fixed file names match regardless of case, as on the systems packages
// come from). F must be one plain file name: not empty, not "." or "..", no
// separator, no control character, valid UTF-8. Empty for every other name
// (an absolute path, "..", a deeper folder, a file export never writes).
// ApplyPendingImport calls it on every import.ini [FILELIST] value.
std::string ConfigPackageLocalPath(std::string_view name);

// True when `file` is a name that may stand for F in a folder's entries.
bool IsPlainConfigFileName(std::string_view file, const ConfigPackageFolder& folder);

}  // namespace vimra
