// The addresses a service host may listen on: "every address" or one of
// this machine's IPv4 addresses (getifaddrs), as the hosts' settings
// dialogs list them.
#pragma once

#include <string>
#include <vector>

class QComboBox;

namespace vimra::hosts {

// The settings dialogs' first entry, meaning every address.
inline constexpr char kAnyAddress[] = "(0.0.0.0)Any";

// The dotted IPv4 addresses of this host's interfaces, loopback included,
// each once, in interface order.
std::vector<std::string> LocalIpv4Addresses();
// The address the engine listens on for a ListenIP text: the text when it
// is one of this host's addresses, else empty (every address).
std::string ListenAddressFor(const std::string& listenIp);
// True when two ListenIP texts choose the same: "(0.0.0.0)Any" and an
// empty text (what ListenAddressFor keeps of any address not this host's)
// both mean every address.
bool SameListenAddress(const std::string& a, const std::string& b);
// "(0.0.0.0)Any" and this host's addresses, `current` chosen when listed,
// else the first entry.
void FillAddressList(QComboBox* list, const std::string& current);

}  // namespace vimra::hosts
