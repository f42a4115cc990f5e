#include "ChronoApp.h"

#include <QApplication>
#include <QMessageBox>

#include "COV_ChronoDlg.h"
#include "ChronoSettings.h"
#include "Database.h"
#include "Util.h"
#include "WindowFront.h"

namespace vimra::chrono {

const lang::BuiltinString kChronoStrings[] = {
    {101, "About OV_Chrono(&A)..."},
    {103, "Device name"},
    {105, "Result"},
    {COV_ChronoDlg::kVersionText, "Version 1.0"},
};
const size_t kChronoStringCount = sizeof kChronoStrings / sizeof kChronoStrings[0];

namespace {
constexpr int kDbAttempts = 10;
constexpr char kAppName[] = "Chrono";
constexpr char kWindowClass[] = "COV_ChronoDlg";
constexpr char kWindowTitle[] = "Chrono";
}  // namespace

std::unique_ptr<ipc::WindowRegistration> RegisterChronoWindow(COV_ChronoDlg& dialog) {
  ipc::WindowHandlers handlers;
  handlers.raise = QueuedRaise(&dialog);
  return ipc::RegisterWindow(kWindowClass, kWindowTitle, std::move(handlers));
}

bool RaiseRunningChrono() { return ipc::RaiseFileInstance(ipc::ProgramFolderLockFile(GetAppDir(), kLockFile), true); }

void LoadChronoLanguage() {
  lang::SetBuiltinStrings(kChronoStrings, kChronoStringCount);
  lang::SetToolIni("Chrono.ini");
  if (const std::optional<int> id = LanguageFromIni(ConfigIniPath()))
    lang::SelectLanguage(*id);
  else
    lang::LoadLanguage();
}

int RunChrono(int argc, char** argv) {
  // One instance per program folder, whatever the runtime folder: a second
  // start shows the first one's window. When the lock cannot be used at all
  // the tool still runs.
  ipc::SingleInstance instance;
  if (instance.AcquireProgramFolder(GetAppDir(), kLockFile) == ipc::SingleInstance::Result::kRunning) {
    RaiseRunningChrono();
    return 0;
  }
  QApplication app(argc, argv);
  app.setApplicationName(kAppName);
  // The window only hides when closed; the program ends from its menu.
  app.setQuitOnLastWindowClosed(false);
  LoadChronoLanguage();

  if (!db::OpenSystemDbForTool(kDbAttempts, "Connect system mdb failed!", [](const std::string& text) {
        QMessageBox::critical(nullptr, "Chrono", QString::fromStdString(text));
      }))
    return 1;
  int status = 0;
  {
    COV_ChronoDlg dialog;
    dialog.InitDialog();
    const auto registration = RegisterChronoWindow(dialog);
    if (registration) instance.Publish(*registration);
    status = app.exec();
  }
  db::CloseSystemDb();
  return status;
}

}  // namespace vimra::chrono
