#include "DepotApp.h"

#include <QApplication>
#include <QPointer>

#include "CDepotDlg.h"
#include "DepotStrings.h"
#include "Ipc.h"
#include "LangPack.h"
#include "Schema.h"

namespace vimra::depot {

namespace {

constexpr char kAppName[] = "Depot";
constexpr char kWindowClass[] = "CDepotDlg";
constexpr char kWindowTitle[] = "Depot";

// Other programs of the suite find the window by its title and bring it to
// the front, also from behind the notification icon.
std::unique_ptr<ipc::WindowRegistration> RegisterDepotWindow(CDepotDlg& dialog) {
  QPointer<CDepotDlg> target(&dialog);
  ipc::WindowHandlers handlers;
  // Runs on the registry's thread: only hands the request to the GUI thread.
  handlers.raise = [target](bool) {
    QMetaObject::invokeMethod(
        target.data(),
        [target] {
          if (target) target->BringToFront();
        },
        Qt::QueuedConnection);
  };
  return ipc::RegisterWindow(kWindowClass, kWindowTitle, std::move(handlers));
}

}  // namespace

int RunDepot(int argc, char** argv) {
  // One instance per user; a second start ends at once, silently. When the
  // lock cannot be used at all the host still runs.
  ipc::SingleInstance instance;
  if (instance.Acquire(kAppName) == ipc::SingleInstance::Result::kRunning) return 0;

  QApplication app(argc, argv);
  app.setApplicationName(kAppName);
  // The window hides behind its icon; only the exit command ends the run.
  app.setQuitOnLastWindowClosed(false);
  lang::SetBuiltinStrings(kDepotStrings, kDepotStringCount);
  lang::SetToolIni("Depot.ini");
  lang::LoadLanguage();
  // On a machine where the server host runs before the client ever did.
  db::CreateMissingDatabases();

  CDepotDlg dialog;
  QObject::connect(&dialog, &QDialog::finished, &app, [&app] { app.exit(0); });
  dialog.InitDialog();
  dialog.show();
  const auto registration = RegisterDepotWindow(dialog);
  return app.exec();
}

}  // namespace vimra::depot
