// A configuration import takes effect at the next start: the import left
// its files under temp/ and listed them in temp/import.ini; start-up moves
// them into the program folder before anything opens them.
#pragma once

#include <functional>
#include <string>

namespace vimra {

// 1: every listed file is in place (the list and the flag are cleared).
// -1: [FILECOUNT] "count" is missing.
// -2: an old file cannot be replaced for a reason other than being in use.
// -3: a file cannot be moved out of temp/.
// -4: the list entry of a moved file cannot be cleared.
// -5: a file is in use by another program; language text 303 was shown and
//     the rest stays listed for the next start.
// -6: a listed name is not one that a configuration package may carry
//     (ConfigPackageNames.h: an absolute path, "..", any other file);
//     nothing was applied and the import is dropped.
int ApplyPendingImport(const std::function<void(const std::string&)>& show);

// True when another process has the file open.
bool IsFileInUseElsewhere(const std::string& path);

}  // namespace vimra
