#include "DepotSettings.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>

#include "Database.h"

namespace vimra::depot {

std::vector<std::string> LocalIpv4Addresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
  }
  freeifaddrs(list);
  return addresses;
}

std::string ListenAddressFor(const std::string& listenIp) {
  const std::vector<std::string> own = LocalIpv4Addresses();
  return std::find(own.begin(), own.end(), listenIp) != own.end() ? listenIp : std::string();
}

SettingsRead ReadDepotSettings(DepotSettings* settings) {
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [ListenIP], [ListenPort] FROM [Depot]"))
    return SettingsRead::Unreadable;
  if (rs.IsEOF()) return SettingsRead::Empty;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    settings->listenIp = rs.Text("ListenIP");
    settings->listenPort = rs.Int("ListenPort");
  }
  return SettingsRead::Ok;
}

bool WriteDepotSettings(const DepotSettings& settings) {
  return db::ExecSql(db::SystemDb(), "UPDATE [Depot] SET [ListenIP] = ?, [ListenPort] = ?",
                     {settings.listenIp, settings.listenPort}) != 0;
}

}  // namespace vimra::depot
