// The language pack: every text a program shows has a numeric id and a
// built-in English text in the program's own string table; a language file
// (a UTF-8 ini file in the program folder) can replace any of them, and the
// texts of menus and dialogs (LangTranslate.h).
//
// config.ini:    [Selected Language] Language ID = <id>   (0 or missing: built-in texts)
//                [Language ID to File] <id> = <file name relative to the program folder>
// language file: [Language Info] Language ID (low 16 bits not 0), Font Name, Font Size
//                [String] <id> = <text>
//                [<menu id or name>] <command id> or |<pos>|<pos>... = <item text>
//                [<dialog id or name>] <control id> = <text>   (0 = the caption)
//
// The tools build the same module with an ini file of their own
// (SetToolIni): the selected id comes from config.ini, else from the tool's
// file; the id-to-file map and the remembered selection live in the tool's
// file.
//
// The state is process-wide and guarded by one lock, so any thread may ask
// for a text; selection and translation belong to the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vimra::lang {

struct BuiltinString {
  uint32_t id;
  const char* text;
};

// The client's own string table: the English texts behind every language
// text id the client uses.
extern const BuiltinString kClientStrings[];
extern const size_t kClientStringCount;

// The texts of code that every program shares (common/), after each
// program's own table, under ids that no program's own table uses; each
// program's language file translates them.
extern const BuiltinString kSharedStrings[];
extern const size_t kSharedStringCount;
// The system database a tool or a host opens at its start, and why it does
// not open ("%s": the program folder, or the database file).
inline constexpr uint32_t kTextNoSystemDb = 1768;
inline constexpr uint32_t kTextSystemDbUnopenable = 1769;

// Replaces the program's own string table (a tool's); the table must live
// for the whole run. The client's table is in force until this is called,
// and again after a call with nullptr.
void SetBuiltinStrings(const BuiltinString* table, size_t count);
// The built-in text of an id (the program's table, then the shared one), or
// nullptr.
const char* BuiltinText(uint32_t id);

// Makes this program a tool with its own ini file in the program folder
// ("Search.ini", "Broadcast.ini", "Replayer.ini", "Relay.ini", "Depot.ini").
// An empty name makes it the client again.
void SetToolIni(const std::string& fileName);

// Selects the language recorded in the settings at start-up. Returns the
// selected id, or 0 when the built-in texts stay.
int LoadLanguage();
// The language id that config.ini [LANG] "plang" (primary language) and
// "slang" (sub-language) name together, ((slang & 0x3F) << 10) | plang;
// nothing unless both are there. The tools take it as their thread locale.
std::optional<int> LanguageIdFromIni(const std::string& configIni);
// Switches to a language. 1 on success; 0 when the id has no file or the
// file's [Language Info] is not valid (see the readme for what changes then).
// Qt's own texts (standard buttons, file dialogs) follow the language file
// in use, here and in LoadLanguage.
int SelectLanguage(int id);

int CurrentLanguageId();
// Full path of the language file in use; empty while none.
std::string CurrentLanguageFile();

struct LanguageFont {
  std::string face;   // at most 31 characters
  int pointSize = 0;  // 0: the default size
};
// The font of the current language, when its file names one.
std::optional<LanguageFont> CurrentLanguageFont();

// The text of a string id: the language file's [String] value (at most 1023
// characters), else the built-in text; empty when neither has it.
std::string GetLangString(uint32_t id);

// The text of a string id that the caller uses as a printf format with the
// conversions of `expected` (for example "%s" or "%s%d"). A language file
// text whose conversions take other arguments (or %n, "*" widths, positional
// arguments) is not used: the built-in text is. Empty when no safe text
// exists.
std::string GetLangFormat(uint32_t id, const char* expected);
// Formats the checked text with the arguments; the compiler checks the
// arguments against `expected`.
std::string LangFormat(uint32_t id, const char* expected, ...) __attribute__((format(printf, 2, 3)));
// True when `text` is a format whose conversions take the same arguments,
// in the same order, as those of `expected`.
bool SameConversions(const std::string& text, const char* expected);

// A value of a section of the current language file (menus and dialogs),
// cut to 1023 characters; nullopt without a language file or key.
std::optional<std::string> LangFileValue(const std::string& section, const std::string& key);

// Back to the built-in texts, Qt's English and the client variant (tests).
void ResetLanguageForTest();

}  // namespace vimra::lang
