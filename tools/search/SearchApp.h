// Start-up of the search tool: the language, the "-Soft" flag, the dialog
// and its entry in the window registry, the modal run. There is no
// single-instance check: a second start opens a second dialog.
#pragma once

#include <cstddef>
#include <memory>

#include "Ipc.h"
#include "LangPack.h"

namespace vimra::search {

class COV_ScanfDlg;

// The tool's own texts (English; a language file may replace them).
extern const lang::BuiltinString kSearchStrings[];
extern const size_t kSearchStringCount;

// Installs the tool's texts and selects its language through "Search.ini".
void LoadSearchLanguage();

// True when the whole command line is exactly "-Soft" (the client's start).
bool IsSoftCommandLine(int argc, char** argv);

// The dialog in the window registry (class "COV_ScanfDlg", its title):
// another program may bring it to the front or post it WM_SEARCH_CLOSE.
std::unique_ptr<ipc::WindowRegistration> RegisterSearchWindow(COV_ScanfDlg& dialog);

// The whole program; returns its exit status.
int RunSearch(int argc, char** argv);

}  // namespace vimra::search
