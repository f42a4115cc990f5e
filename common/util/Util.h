// Small helpers of the client and the tools: the program folder, IPv4 text,
// Base64, name checks, the daily text log, folder deletion and auto-start.
// Everything here may be called from any thread; WriteLog takes no lock and
// relies on each entry being one append.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vimra {

// The folder of the running program, ending in '/'. VIMRA_HOME, when set,
// names the folder instead (tests and side-by-side installs).
std::string GetAppDir();
// The same folder without the trailing separator (the time tool's form).
std::string GetAppDirNoSep();

// "%d.%d.%d.%d" of bits 31-24 down to 7-0.
std::string IpToString(uint32_t address);
// Four dot-separated decimal parts, each keeping its low 8 bits, the first in
// bits 31-24. Text that is not a dotted quad gives some value, no error.
uint32_t StringToIp(const char* text);

// Standard Base64 with '=' padding: 4 characters per started group of 3
// bytes, no terminator (the caller zero-fills dst).
void Base64Encode(char* dst, const uint8_t* src, size_t count);
std::string Base64Encode(const void* src, size_t count);

// The characters that names of devices, users and groups may not contain.
inline constexpr char kInvalidNameChars[] = "/?:\\%#'*<>|\"";
// The first forbidden character of `name` from the left, 0 when none.
char FindInvalidNameChar(const char* name);

// The program folder's Data/ (databases, device passwords), Log/ and Record/
// are the suite's user's only: each is created 0700, and an existing one
// loses its group and other rights, as do the plain files directly in Data/
// and Log/. Start-up reaches it through InitLogDir and the databases'
// first-run step.
void SecureAppFolders();

// The daily text log: Log/ under the program folder, one file a day named
// "Y-M-D.log" without leading zeros.
void InitLogDir();                       // sets Log/ under GetAppDir, SecureAppFolders
void SetLogDir(const std::string& dir);  // another folder (tests)
std::string GetLogDir();
// Appends "Time:h:m:s\nMessage:<text>\n" to today's file (created 0600, never
// through a link). The message is cut to 2047 bytes and its CR and LF become
// blanks, so that it stays one line; a folder or file that cannot be written
// is ignored.
void WriteLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Deletes the folder with all its files and subfolders. A symbolic link inside
// is removed, never followed; a link given as `folder` is left alone with
// what it points to (0). A file that a writer holds locked (flock) is left
// in place, as Windows refuses to delete an open record. Returns 1 when the
// folder itself was removed, else 0.
int DeleteDirectory(const std::string& folder);
// Deletes one file unless another open file holds a flock on it (errno is
// then EBUSY).
bool DeleteFileUnlessLocked(const std::string& path);

// Auto-start at desktop login: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop, a new one 0600 in folders made
// 0700) that runs this program with `args`, each quoted and escaped by the
// desktop entry rules. Neither reports a result.
void SetAutoRun(const std::string& name = "Surveillance", const std::vector<std::string>& args = {});
void RemoveAutoRun(const std::string& name = "Surveillance");
// Where SetAutoRun writes the entry.
std::string AutoRunEntryPath(const std::string& name = "Surveillance");

}  // namespace vimra
