// The launch rule of the suite's companion programs: a program whose main
// window (found by its exact title) already runs is only brought to the
// front, restored when minimised (a maximised one stays maximised);
// otherwise it is started from the program folder. What to look for
// and what to start come from the program's section of config.ini:
// "window text" (the title; the program's default when missing or empty)
// and "app name" (the file in the program folder; nothing starts when it
// is missing). A program that does not start is named in a message box.
//
// Programs are started with an argument list, never through a shell, and
// are not waited for. User-interface thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vimra {

struct CompanionProgram {
  const char* section;
  const char* defaultTitle;
};

// The six programs of the frame's commands (the leading blanks of the first
// three default titles are their own). The broadcast tool's section keeps
// its stored spelling.
inline constexpr CompanionProgram kBroadcastProgram{"BRAODCAST", " Broadcast"};
inline constexpr CompanionProgram kRecordPlayerProgram{"Replay", " OV_Replay"};
inline constexpr CompanionProgram kSearchProgram{"Search", " OV_Search"};
inline constexpr CompanionProgram kRelayProgram{"Relay", "Relay"};
inline constexpr CompanionProgram kDepotProgram{"Depot", "Depot"};
inline constexpr CompanionProgram kChronoProgram{"Chrono", "Chrono"};

enum class LaunchResult { kRaised, kStarted, kNotStarted };

// The window title to look for: "window text", else the default.
std::string CompanionWindowTitle(const CompanionProgram& program);
LaunchResult LaunchCompanion(const CompanionProgram& program, const std::vector<std::string>& args);

// The record player for a device: "-Soft-" and the device's name travel as
// one argument, whatever the name holds. A running player is only brought
// to the front (restored when minimised) and does not learn the name.
LaunchResult LaunchRecordPlayer(const std::string& deviceName);

// The longest command line (program path, blanks and arguments) that
// LaunchCompanion starts.
inline constexpr size_t kMaxCompanionCommandLine = 511;

// Starts `file` of the program folder with the arguments, detached and
// without a shell. False when the name is empty, the command line is longer
// than `maxCommandLine` bytes, or the start failed.
bool StartProgramFile(const std::string& file, const std::vector<std::string>& args, size_t maxCommandLine);

}  // namespace vimra
