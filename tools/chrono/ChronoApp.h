// Start-up of the time tool: the language, the system database, the dialog
// in the notification area, the event loop.
#pragma once

#include <cstddef>

#include "LangPack.h"

namespace vimra::chrono {

// The tool's own texts (English; a language file may replace them).
extern const lang::BuiltinString kChronoStrings[];
extern const size_t kChronoStringCount;

// Installs the tool's texts and selects its language: [LANG] "plang" and
// "slang" of config.ini when both are there, else the suite's usual choice;
// the language files are mapped in "Chrono.ini".
void LoadChronoLanguage();

// The whole program; returns its exit status.
int RunChrono(int argc, char** argv);

}  // namespace vimra::chrono
