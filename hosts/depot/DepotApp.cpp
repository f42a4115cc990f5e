#include "DepotApp.h"

#include <QApplication>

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
  const auto registration = hosts::RegisterHostWindow(dialog, kWindowClass, kWindowTitle);
  return app.exec();
}

}  // namespace vimra::depot
