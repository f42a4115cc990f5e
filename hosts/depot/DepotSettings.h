// The record file server host's settings: one row of [Depot] in the system
// database (the last row read wins), and the addresses it may listen on.
// User-interface thread (the system database connection is used there).
#pragma once

#include <string>
#include <vector>

namespace vimra::depot {

// The settings dialog's first entry, meaning every address.
inline constexpr char kAnyAddress[] = "(0.0.0.0)Any";

// The dotted IPv4 addresses of this host's interfaces, loopback included,
// each once, in interface order.
std::vector<std::string> LocalIpv4Addresses();
// The address the engine listens on for a ListenIP text: the text when it
// is one of this host's addresses, else empty (every address).
std::string ListenAddressFor(const std::string& listenIp);

struct DepotSettings {
  std::string listenIp;
  int listenPort = 0;
};

enum class SettingsRead {
  Ok,
  Unreadable,  // the table cannot be opened
  Empty,       // it holds no row
};
SettingsRead ReadDepotSettings(DepotSettings* settings);
// Updates every row. False when the database refuses.
bool WriteDepotSettings(const DepotSettings& settings);

}  // namespace vimra::depot
