/*
 * Decides how a companion program is reached. It reads the window title from the program's
 * config.ini section and only raises a running window with that title. Otherwise it reads the file
 * name from the same section and starts it with at most one argument. StartProgramFile measures
 * the whole command line before starting the file detached in the program folder.
 */
#include "CompanionLauncher.h"

#include <QProcess>
#include <QStringList>

#include "Ipc.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

LaunchResult LaunchCompanion(const CompanionProgram& program, const std::optional<std::string>& argument) {
  const std::string ini = GetAppDir() + "config.ini";
  char buffer[255];
  std::string title = program.defaultTitle;
  // Only a count above zero replaces the default, so an empty "window text" keeps the title from
  // the table.
  if (GetPrivateProfileString(program.section, "window text", "", buffer, sizeof buffer, ini.c_str()) > 0)
    title = buffer;
  if (auto window = ipc::FindWindow(std::nullopt, title)) {
    // Brought to the front as it is: a minimised window stays so.
    ipc::RaiseWindow(*window, false);
    return LaunchResult::kRaised;
  }
  // The buffer is reused; a missing "app name" leaves it empty through the "" default, and
  // StartProgramFile then refuses.
  GetPrivateProfileString(program.section, "app name", "", buffer, sizeof buffer, ini.c_str());
  std::vector<std::string> arguments;
  // A given argument wins over "-Soft"; kChronoTool without one starts with no arguments at all.
  if (argument)
    arguments.push_back(*argument);
  else if (program.softArgument)
    arguments.push_back("-Soft");
  return StartProgramFile(buffer, arguments) ? LaunchResult::kStarted : LaunchResult::kNothing;
}

bool StartProgramFile(const std::string& file, const std::vector<std::string>& arguments, size_t maxCommandLine) {
  if (file.empty()) return false;
  const std::string path = GetAppDir() + file;
  // The path plus one blank and the text of each argument: a 40-byte path with "-Soft" counts 46.
  size_t length = path.size();
  QStringList args;
  for (const std::string& a : arguments) {
    length += 1 + a.size();
    args << QString::fromStdString(a);
  }
  if (length > maxCommandLine) return false;
  return QProcess::startDetached(QString::fromStdString(path), args, QString::fromStdString(GetAppDir()));
}

}  // namespace vimra
