#include "ChronoApp.h"

#include <QApplication>
#include <QMessageBox>

#include "COV_ChronoDlg.h"
#include "ChronoSettings.h"
#include "Database.h"

namespace vimra::chrono {

const lang::BuiltinString kChronoStrings[] = {
    {101, "About OV_Chrono(&A)..."},
    {103, "Device name"},
    {105, "Result"},
};
const size_t kChronoStringCount = sizeof kChronoStrings / sizeof kChronoStrings[0];

namespace {
constexpr int kDbAttempts = 10;
}  // namespace

void LoadChronoLanguage() {
  lang::SetBuiltinStrings(kChronoStrings, kChronoStringCount);
  lang::SetToolIni("Chrono.ini");
  if (const std::optional<int> id = LanguageFromIni(ConfigIniPath()))
    lang::SelectLanguage(*id);
  else
    lang::LoadLanguage();
}

int RunChrono(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("Chrono");
  // The window only hides when closed; the program ends from its menu.
  app.setQuitOnLastWindowClosed(false);
  LoadChronoLanguage();

  bool open = false;
  for (int i = 0; i < kDbAttempts && !open; ++i) open = db::OpenSystemDb() == 1;
  if (!open) {
    QMessageBox::critical(nullptr, "Chrono", "Connect system mdb failed!");
    return 1;
  }
  int status = 0;
  {
    COV_ChronoDlg dialog;
    dialog.InitDialog();
    status = app.exec();
  }
  db::CloseSystemDb();
  return status;
}

}  // namespace vimra::chrono
