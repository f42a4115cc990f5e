/*
 * Starts the record file server host through the shared host program runner, handing it the
 * program's names, its built-in texts and its file names, and runs the depot window inside it.
 */
#include "DepotApp.h"

#include <QApplication>

#include "CDepotDlg.h"
#include "DepotStrings.h"
#include "HostProgram.h"

namespace vimra::depot {

int RunDepot(int argc, char** argv) {
  static const hosts::HostProgram kProgram{"Depot",           "CDepotDlg", "Depot",     kDepotStrings,
                                           kDepotStringCount, "Depot.ini", "depot.lock"};
  return hosts::RunHostProgram(argc, argv, kProgram, [](QApplication& app) {
    CDepotDlg dialog;
    return hosts::RunHostWindow(app, dialog, kProgram);
  });
}

}  // namespace vimra::depot
