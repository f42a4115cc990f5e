// The time tool's settings: config.ini [ChronoSync] in the program folder,
// and the language it was asked to use ([LANG]).
#pragma once

#include <optional>
#include <string>

namespace vimra::chrono {

// The longest interval whose milliseconds still fit a timer.
inline constexpr int kMaxSyncMinutes = 35791;

struct ChronoSettings {
  int autoStartBySys = 0;  // the auto-start entry exists (check box 1019)
  int autoSyn = 0;         // automatic synchronisation (check box 1020)
  int synTimeEscape = 1;   // minutes between automatic synchronisations (1018)
};

// "<program folder>/config.ini" and "<program folder>/Chrono.dat".
std::string ConfigIniPath();
std::string ChronoDatPath();

// An interval of 0 (or less) is read as 1 minute, one beyond a timer's
// range as the longest.
ChronoSettings ReadChronoSettings(const std::string& iniPath);
void WriteChronoSettings(const std::string& iniPath, const ChronoSettings& settings);

// The language id that [LANG] "plang" and "slang" name together,
// ((slang & 0x3F) << 10) | plang; nothing unless both are there.
std::optional<int> LanguageFromIni(const std::string& iniPath);

}  // namespace vimra::chrono
