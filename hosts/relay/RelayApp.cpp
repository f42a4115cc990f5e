#include "RelayApp.h"

#include <QApplication>
#include <QMessageBox>

#include "CRelayDlg.h"
#include "Castline.h"
#include "Ipc.h"
#include "LangPack.h"
#include "RelayDatabase.h"
#include "RelayStrings.h"
#include "Schema.h"

namespace vimra::relay {

namespace {
constexpr char kAppName[] = "Relay";
constexpr char kWindowClass[] = "CRelayDlg";
constexpr char kWindowTitle[] = "Relay";
}  // namespace

int RunRelay(int argc, char** argv) {
  // One instance per user; a second start ends at once, silently. When the
  // lock cannot be used at all the host still runs.
  ipc::SingleInstance instance;
  if (instance.Acquire(kAppName) == ipc::SingleInstance::Result::kRunning) return 0;

  QApplication app(argc, argv);
  app.setApplicationName(kAppName);
  // The window hides behind its icon; only the exit command ends the run.
  app.setQuitOnLastWindowClosed(false);
  lang::SetBuiltinStrings(kRelayStrings, kRelayStringCount);
  lang::SetToolIni("Relay.ini");
  lang::LoadLanguage();
  // On a machine where the relay runs before the client ever did.
  db::CreateMissingDatabases();
  if (!OpenRelayDatabase()) {
    QMessageBox::critical(nullptr, QString::fromLatin1(kWindowTitle), QStringLiteral("connect database failed"));
    return 1;
  }

  castline::OVTransmitLibSetup();
  int result = 0;
  {
    CRelayDlg dialog;
    QObject::connect(&dialog, &QDialog::finished, &app, [&app] { app.exit(0); });
    dialog.InitDialog();
    dialog.show();
    const auto registration = hosts::RegisterHostWindow(dialog, kWindowClass, kWindowTitle);
    result = app.exec();
  }
  castline::OVTransmitLibClose();
  return result;
}

}  // namespace vimra::relay
