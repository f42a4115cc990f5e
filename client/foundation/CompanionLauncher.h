// The suite's companion programs as the client starts them: each has a
// section of config.ini with the title of its main window ("window text")
// and its file in the program folder ("app name"). A running program whose
// window has that title is brought to the front; otherwise the file is
// started with its argument list, never through a shell, so names with
// blanks or shell characters stay one argument. Every call reads config.ini
// again. User-interface thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vimra {

struct CompanionProgram {
  const char* section;       // section of config.ini
  const char* defaultTitle;  // when "window text" is missing or empty
  bool softArgument;         // started with "-Soft"
};

inline constexpr CompanionProgram kBroadcastTool{"BRAODCAST", " Broadcast", true};
inline constexpr CompanionProgram kReplayTool{"Replay", " OV_Replay", true};
inline constexpr CompanionProgram kSearchTool{"Search", " OV_Search", true};
inline constexpr CompanionProgram kRelayServer{"Relay", "Relay", true};
inline constexpr CompanionProgram kDepotServer{"Depot", "Depot", true};
inline constexpr CompanionProgram kChronoTool{"Chrono", "Chrono", false};

enum class LaunchResult {
  kRaised,   // its window was brought to the front
  kStarted,  // the program was started
  kNothing,  // no file to start, or it could not be started
};

// The launch rule. `argument`, when given, replaces "-Soft" (the record
// player is given "-Soft-" and a device's name).
LaunchResult LaunchCompanion(const CompanionProgram& program,
                             const std::optional<std::string>& argument = std::nullopt);

// Starts `file` of the program folder with the arguments, detached and
// without a shell. False when the name is empty, the command line (path,
// blanks and arguments) is longer than `maxCommandLine` bytes, or the start
// failed.
bool StartProgramFile(const std::string& file, const std::vector<std::string>& arguments, size_t maxCommandLine = 511);

}  // namespace vimra
