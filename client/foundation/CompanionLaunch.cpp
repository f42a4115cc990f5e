#include "CompanionLaunch.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "Ipc.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace {

// The buffers the settings are read into.
constexpr uint32_t kSettingChars = 255;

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
    // Brought forward as it is: a minimised window stays minimised.
    ipc::RaiseWindow(*window, false);
    return LaunchResult::kRaised;
  }
  // Without a file name the command would name the program folder itself.
  const std::string app = ReadSetting(program, "app name");
  if (app.empty()) return LaunchResult::kNotStarted;
  QStringList arguments;
  for (const std::string& a : args) arguments << QString::fromStdString(a);
  const QString folder = QString::fromStdString(GetAppDir());
  return QProcess::startDetached(folder + QString::fromStdString(app), arguments, folder) ? LaunchResult::kStarted
                                                                                          : LaunchResult::kNotStarted;
}

LaunchResult LaunchRecordPlayer(const std::string& deviceName) {
  return LaunchCompanion(kRecordPlayerProgram, {"-Soft-" + deviceName});
}

}  // namespace vimra
