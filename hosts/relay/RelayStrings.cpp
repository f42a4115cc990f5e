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
};
const size_t kRelayStringCount = sizeof kRelayStrings / sizeof kRelayStrings[0];

}  // namespace vimra::relay
