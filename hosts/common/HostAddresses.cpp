/*
 * Lists this machine's IPv4 interface addresses with getifaddrs and uses that one list both to
 * turn a saved ListenIP text into the address a server binds and to fill the settings dialogs'
 * address list, whose first entry stands for every address.
 */
#include "HostAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QComboBox>
#include <algorithm>

namespace vimra::hosts {

std::vector<std::string> LocalIpv4Addresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  // When the interfaces cannot be read the list is empty, so ListenAddressFor then gives every
  // address and the dialog lists only the first entry.
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    // An address carried by several interfaces is kept once, at its first place.
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
  }
  freeifaddrs(list);
  return addresses;
}

std::string ListenAddressFor(const std::string& listenIp) {
  const std::vector<std::string> own = LocalIpv4Addresses();
  return std::find(own.begin(), own.end(), listenIp) != own.end() ? listenIp : std::string();
}

bool SameListenAddress(const std::string& a, const std::string& b) {
  auto every = [](const std::string& s) { return s.empty() || s == kAnyAddress; };
  return a == b || (every(a) && every(b));
}

void FillAddressList(QComboBox* list, const std::string& current) {
  list->addItem(QString::fromLatin1(kAnyAddress));
  for (const std::string& a : LocalIpv4Addresses()) list->addItem(QString::fromStdString(a));
  const int index = list->findText(QString::fromStdString(current));
  list->setCurrentIndex(index < 0 ? 0 : index);
}

}  // namespace vimra::hosts
