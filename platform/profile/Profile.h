// Ini files with the semantics of the Windows profile functions, over UTF-8
// text files:
//  - file, section and key names match regardless of case (the file name
//    only in its last component: "Config.INI" finds "config.ini");
//  - values lose surrounding blanks, and one pair of matching quotes;
//  - a value longer than the caller's buffer is cut to size - 1 characters;
//  - writing a key rewrites that one line and keeps every other line, comment
//    and blank of the file as it was; a new key goes to the end of its
//    section, a new section to the end of the file.
// All calls are serialised by one process-wide lock and a rewrite replaces
// the file in one rename, so readers never see a half-written file. A new
// file is its owner's only (0600); a rewrite keeps the file's mode. Writes
// holding a line break (CR or LF) are refused, as are keys that start with
// "[" or hold "=" and sections that hold "]" (they would read back under
// other names), and a file that is a symbolic link: the file then stays as
// it was.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vimra {

// Copies the value of [section] key into out (size bytes including the
// terminator) and returns the number of bytes copied without the terminator.
// A missing file, section or key gives `def` (nullptr: empty).
// section == nullptr lists the section names, key == nullptr the keys of the
// section, each terminated by '\0' and the list by a further '\0'; a list cut
// to fit returns size - 2.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* out, uint32_t size,
                                 const char* file);

// The value's leading decimal integer ("-12abc" gives -12, "abc" gives 0);
// `def` when the key is missing. Values beyond the int range are clamped.
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Sets [section] key = value, creating the file and section as needed.
// value == nullptr deletes the key, key == nullptr deletes the whole section.
// Returns false when the file cannot be written, a name or the value holds
// a line break, or a name would read back as another (see above).
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Convenience forms for new code.
std::string ProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def = std::string());
std::vector<std::string> ProfileSectionNames(const std::string& file);
std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section);

// The way the profile functions write, for other small settings files too:
// the whole text goes to a new file made beside `path` (O_EXCL), reaches the
// disk (fsync) and replaces `path` in one rename. A new file gets `mode`; an
// existing one keeps its own when `keepExistingMode`. False, with `path`
// untouched, when `path` is a symbolic link or anything but a plain file, or
// the text cannot be written.
bool SaveFileAtomically(const std::string& path, std::string_view text, mode_t mode, bool keepExistingMode);

// The path of an existing file whose name matches `path` regardless of case
// in its last component; `path` itself when nothing matches.
std::string ResolveFileNoCase(const std::string& path);
// `relative` ('/'-separated) under `root`, each component matched
// regardless of case as ResolveFileNoCase does.
std::string ResolvePathNoCase(const std::string& root, const std::string& relative);

}  // namespace vimra
