// The record file server host's settings: one row of [Depot] in the system
// database (the last row read wins), and the addresses it may listen on.
// User-interface thread (the system database connection is used there).
#pragma once

#include <string>
#include <vector>

#include "HostAddresses.h"
#include "HostSettings.h"

namespace vimra::depot {

using hosts::ListenAddressFor;
using hosts::SettingsRead;

struct DepotSettings {
  std::string listenIp;
  int listenPort = 0;
};

SettingsRead ReadDepotSettings(DepotSettings* settings);
// Updates every row. False when the database refuses.
bool WriteDepotSettings(const DepotSettings& settings);

}  // namespace vimra::depot
