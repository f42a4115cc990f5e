// What the service host programs share at start-up: the descriptor limit
// raised as far as the system allows, one instance per program folder, the
// application that only the exit command ends, the host's language texts,
// the databases of a new installation, and the run of the window.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <functional>

#include "LangPack.h"

class QApplication;

namespace vimra::hosts {

class ServiceHostDialog;

struct HostProgram {
  const char* name;         // the application's
  const char* windowClass;  // the window as the suite's programs find it
  const char* title;
  const lang::BuiltinString* strings;
  size_t stringCount;
  const char* languageFile;  // the language pack's tool file
  const char* lockFile;      // its lock in the program folder's Data/
};

// One host per program folder, whatever the runtime folder: a second start
// on the same folder ends at once, silently (0), before it touches the
// databases; when the lock cannot be used at all the host still runs.
// `run`'s result is the program's.
int RunHostProgram(int argc, char** argv, const HostProgram& program, const std::function<int(QApplication& app)>& run);

// Sets the window up, shows it, lets the suite's programs find it by its
// title, and runs until the user exits.
int RunHostWindow(QApplication& app, ServiceHostDialog& dialog, const HostProgram& program);

}  // namespace vimra::hosts
