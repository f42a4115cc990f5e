/*
 * Built-in English texts for code that every program shares, looked up after the program's own
 * table; both entries take one "%s" argument.
 */
#include "LangPack.h"

namespace vimra::lang {

const BuiltinString kSharedStrings[] = {
    {kTextNoSystemDb,
     "There is no system database (Data/system data.mdb) in the program folder %s. Start the client once: it "
     "creates the databases."},
    {kTextSystemDbUnopenable,
     "The system database %s does not open: the database password does not match it, it cannot be read, or it is "
     "damaged."},
};
const size_t kSharedStringCount = sizeof kSharedStrings / sizeof kSharedStrings[0];

}  // namespace vimra::lang
