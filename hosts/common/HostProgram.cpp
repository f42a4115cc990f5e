#include "HostProgram.h"

#include <QApplication>

#include "Ipc.h"
#include "Schema.h"
#include "ServerLimits.h"
#include "ServiceHostDialog.h"
#include "Util.h"

namespace vimra::hosts {

int RunHostProgram(int argc, char** argv, const HostProgram& program,
                   const std::function<int(QApplication& app)>& run) {
  // The servers' connection limits follow from the descriptors the process
  // may hold: all the system gives it.
  serving::RaiseDescriptorLimit();
  // The lock lies in the program folder, so that a start with another
  // runtime folder cannot run a second host on the same databases.
  ipc::SingleInstance instance;
  if (instance.AcquireProgramFolder(GetAppDir(), program.lockFile) == ipc::SingleInstance::Result::kRunning) return 0;

  QApplication app(argc, argv);
  app.setApplicationName(program.name);
  // The window hides behind its icon; only the exit command ends the run.
  app.setQuitOnLastWindowClosed(false);
  lang::SetBuiltinStrings(program.strings, program.stringCount);
  lang::SetToolIni(program.languageFile);
  lang::LoadLanguage();
  // On a machine where the host runs before the client ever did.
  db::CreateMissingDatabases();
  return run(app);
}

int RunHostWindow(QApplication& app, ServiceHostDialog& dialog, const HostProgram& program) {
  QObject::connect(&dialog, &QDialog::finished, &app, [&app] { app.exit(0); });
  dialog.InitDialog();
  dialog.show();
  const auto registration = RegisterHostWindow(dialog, program.windowClass, program.title);
  return app.exec();
}

}  // namespace vimra::hosts
