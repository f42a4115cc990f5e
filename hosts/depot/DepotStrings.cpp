/*
 * Holds the built-in English texts for the record file server host's language ids, with the entry
 * count derived from the table's size.
 */
#include "DepotStrings.h"

namespace vimra::depot {

const lang::BuiltinString kDepotStrings[] = {
    {IDS_SETTINGS_AFTER_RESTART, "The settings take effect after the service is restarted"},
    {IDS_EXIT_QUESTION, "Exit?"},
    {IDS_START_FAILED, "Starting the service failed, check the address or the port"},
    {IDS_COL_CLIENT, "Client information"},
    {IDS_RECORD_SEARCH, "Record search"},
    {IDS_RECORD_DOWNLOAD, "Record download"},
    {IDS_COL_OPERATION, "Operation"},
    {IDS_COL_DETAILS, "Details"},
    {IDS_LOGOUT, "Logout"},
    {IDS_COL_TIME, "Date and time"},
    {IDS_SETTINGS_UNREADABLE, "The [Depot] settings cannot be read"},
};
// Counted from the array itself, so adding an entry needs no change here.
const size_t kDepotStringCount = sizeof kDepotStrings / sizeof kDepotStrings[0];

}  // namespace vimra::depot
