#include "CompanionLaunch.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "AppMessage.h"
#include "Ipc.h"
#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace {

// The buffers the settings are read into.
constexpr uint32_t kSettingChars = 255;
// "... could not be started ..." with the program's path and its section.
constexpr uint32_t kTextNotStarted = 1710;

std::string ReadSetting(const CompanionProgram& program, const char* key) {
  char value[kSettingChars] = {};
  GetPrivateProfileString(program.section, key, "", value, sizeof value, (GetAppDir() + "config.ini").c_str());
  return value;
}

}  // namespace

std::string CompanionWindowTitle(const CompanionProgram& program) {
  std::string title = ReadSetting(program, "window text");
  return title.empty() ? program.defaultTitle : title;
}

LaunchResult LaunchCompanion(const CompanionProgram& program, const std::vector<std::string>& args) {
  if (auto window = ipc::FindWindow(std::nullopt, CompanionWindowTitle(program))) {
    // The user asked for the program: a minimised window comes back as it
    // was before, a maximised one stays maximised.
    ipc::RaiseWindow(*window, true);
    return LaunchResult::kRaised;
  }
  const std::string file = ReadSetting(program, "app name");
  if (StartProgramFile(file, args, kMaxCompanionCommandLine)) return LaunchResult::kStarted;
  // Said, so that a menu item does not seem to do nothing.
  AppMessageBox(lang::LangFormat(kTextNotStarted, "%s%s", (GetAppDir() + file).c_str(), program.section));
  return LaunchResult::kNotStarted;
}

bool StartProgramFile(const std::string& file, const std::vector<std::string>& args, size_t maxCommandLine) {
  // Without a file name the command would name the program folder itself.
  if (file.empty()) return false;
  const std::string path = GetAppDir() + file;
  size_t length = path.size();
  QStringList arguments;
  for (const std::string& a : args) {
    length += 1 + a.size();
    arguments << QString::fromStdString(a);
  }
  if (length > maxCommandLine) return false;
  return QProcess::startDetached(QString::fromStdString(path), arguments, QString::fromStdString(GetAppDir()));
}

LaunchResult LaunchRecordPlayer(const std::string& deviceName) {
  return LaunchCompanion(kRecordPlayerProgram, {"-Soft-" + deviceName});
}

}  // namespace vimra
