#include "DepotApp.h"

#include <QApplication>

#include "CDepotDlg.h"
#include "DepotStrings.h"
#include "LangPack.h"
#include "Schema.h"

namespace vimra::depot {

int RunDepot(int argc, char** argv) {
  QApplication app(argc, argv);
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
  return app.exec();
}

}  // namespace vimra::depot
