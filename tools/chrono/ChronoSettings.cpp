/*
 * Reads and writes the [ChronoSync] keys of config.ini in the program folder, builds the paths of
 * config.ini and Chrono.dat, and passes the [LANG] lookup on to the language pack.
 */
#include "ChronoSettings.h"

#include <algorithm>

#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra::chrono {

namespace {
constexpr char kSection[] = "ChronoSync";
}  // namespace

// Both files live in the program folder itself, joined with a forward slash.
std::string ConfigIniPath() { return GetAppDirNoSep() + "/config.ini"; }
std::string ChronoDatPath() { return GetAppDirNoSep() + "/Chrono.dat"; }

ChronoSettings ReadChronoSettings(const std::string& iniPath) {
  ChronoSettings s;
  s.autoStartBySys = GetPrivateProfileInt(kSection, "AutoStartBySys", 0, iniPath.c_str());
  s.autoSyn = GetPrivateProfileInt(kSection, "AutoSyn", 0, iniPath.c_str());
  // A missing key reads as 0, which becomes 1; 99999 becomes 35791.
  s.synTimeEscape = std::clamp(GetPrivateProfileInt(kSection, "SynTimeEscape", 0, iniPath.c_str()), 1, kMaxSyncMinutes);
  return s;
}

void WriteChronoSettings(const std::string& iniPath, const ChronoSettings& s) {
  // Each value is written as decimal text, so for example an interval of 15 is stored as "15".
  WritePrivateProfileString(kSection, "AutoStartBySys", std::to_string(s.autoStartBySys).c_str(), iniPath.c_str());
  WritePrivateProfileString(kSection, "AutoSyn", std::to_string(s.autoSyn).c_str(), iniPath.c_str());
  WritePrivateProfileString(kSection, "SynTimeEscape", std::to_string(s.synTimeEscape).c_str(), iniPath.c_str());
}

// Passes the lookup on to the language pack unchanged.
std::optional<int> LanguageFromIni(const std::string& iniPath) { return lang::LanguageIdFromIni(iniPath); }

}  // namespace vimra::chrono
