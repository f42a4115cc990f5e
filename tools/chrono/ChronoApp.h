// Start-up of the time tool: one instance per program folder, the
// language, the system database, the dialog in the notification area, the
// event loop.
#pragma once

#include <cstddef>
#include <memory>

#include "Ipc.h"
#include "LangPack.h"

namespace vimra::chrono {

class COV_ChronoDlg;

// The tool's own texts (English; a language file may replace them).
extern const lang::BuiltinString kChronoStrings[];
extern const size_t kChronoStringCount;

// Installs the tool's texts and selects its language: [LANG] "plang" and
// "slang" of config.ini when both are there, else the suite's usual choice;
// the language files are mapped in "Chrono.ini".
void LoadChronoLanguage();

// Its lock in the program folder's Data/: one time tool per folder.
inline constexpr char kLockFile[] = "chrono.lock";

// The dialog in the window registry, titled "Chrono"; the running tool
// names it in its lock, through which a second start brings it to the front.
std::unique_ptr<ipc::WindowRegistration> RegisterChronoWindow(COV_ChronoDlg& dialog);
// Brings the window of the time tool that holds this program folder's lock
// to the front; false when none takes the request.
bool RaiseRunningChrono();

// The whole program; returns its exit status.
int RunChrono(int argc, char** argv);

}  // namespace vimra::chrono
