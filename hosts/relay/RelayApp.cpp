#include "RelayApp.h"

#include <QApplication>
#include <QMessageBox>

#include "CRelayDlg.h"
#include "Castline.h"
#include "HostProgram.h"
#include "RelayDatabase.h"
#include "RelayStrings.h"

namespace vimra::relay {

int RunRelay(int argc, char** argv) {
  static const hosts::HostProgram kProgram{"Relay",           "CRelayDlg", "Relay",     kRelayStrings,
                                           kRelayStringCount, "Relay.ini", "relay.lock"};
  return hosts::RunHostProgram(argc, argv, kProgram, [](QApplication& app) {
    if (!OpenRelayDatabase([](const std::string& text) {
          QMessageBox::critical(nullptr, QString::fromLatin1(kProgram.title), QString::fromStdString(text));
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
