/*
 * The relay host's built-in texts, keyed by the ids of RelayStrings.h and handed with their count
 * to the host program in RunRelay. The %d entries are filled with the port through LangFormat.
 */
#include "RelayStrings.h"

namespace vimra::relay {

const lang::BuiltinString kRelayStrings[] = {
    {IDS_START_FAILED, "Starting the server failed"},
    {IDS_PORT_IN_USE, "The port is in use, choose another port"},
    {IDS_SETTINGS_AFTER_RESTART, "The settings take effect after the service is restarted"},
    {IDS_EXIT_QUESTION, "Exit?"},
    {IDS_COL_DEVICE, "Device name (address)"},
    {IDS_COL_CONNECTIONS, "Connections"},
    {IDS_COL_STREAM, "Stream type"},
    {IDS_MAIN_STREAM, "Main stream"},
    {IDS_SUB_STREAM, "Sub stream"},
    {IDS_PRIVILEGED_PORT,
     "Port %d is a privileged port: only the administrator, or a program given the right to bind such ports "
     "(cap_net_bind_service), may listen on it. Choose a port of 1024 or above."},
    {IDS_NOT_A_PORT, "%d is not a port: choose one from 1 to 65535."},
    {IDS_LISTEN_FAILED, "Listening on port %d failed."},
    {IDS_PORT_NUMBER, "Port: %d"},
    {IDS_SETTINGS_UNREADABLE, "The [Castline] settings cannot be read"},
};
// Computed from the array, so adding or removing an entry keeps the count right.
const size_t kRelayStringCount = sizeof kRelayStrings / sizeof kRelayStrings[0];

}  // namespace vimra::relay
