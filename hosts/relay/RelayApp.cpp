/*
 * Runs the relay host: the shared host program start-up, then the system database, then the
 * transmit library around the main window.
 */
#include "RelayApp.h"

#include <QApplication>
#include <QMessageBox>

#include "CRelayDlg.h"
#include "Castline.h"
#include "HostProgram.h"
#include "RelayDatabase.h"
#include "RelayStrings.h"
#include "ServiceHostDialog.h"

namespace vimra::relay {

int RunRelay(int argc, char** argv) {
  static const hosts::HostProgram kProgram{"Relay",           "CRelayDlg", "Relay",     kRelayStrings,
                                           kRelayStringCount, "Relay.ini", "relay.lock"};
  return hosts::RunHostProgram(argc, argv, kProgram, [](QApplication& app) {
    // A failed open is written to the failure log and shown, and the program returns 1 before the
    // library is set up.
    if (!OpenRelayDatabase([](const std::string& text) {
          const QString program = QString::fromLatin1(kProgram.title);
          hosts::WriteFailure(program, QString::fromStdString(text));
          QMessageBox::critical(nullptr, program, QString::fromStdString(text));
        }))
      return 1;
    castline::OVTransmitLibSetup();
    int result = 0;
    {
      CRelayDlg dialog;
      result = hosts::RunHostWindow(app, dialog, kProgram);
    }
    castline::OVTransmitLibClose();
    return result;
  });
}

}  // namespace vimra::relay
