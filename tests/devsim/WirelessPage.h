// "/goform/wireless" and "/goform/maintenance": the device's Wi-Fi settings
// and its restart. "cmd=search" answers the networks the device sees (the
// scan body as set), "cmd=get" the settings as "enable=..\r\nssid=..\r\n
// authentication=..\r\nkeyindex=..\r\nkey=..\r\n", "cmd=set" keeps the
// values it was given (percent-decoded) and answers the set reply. Each body
// is written after the status, in a write of its own. The restart page
// counts "cmd=set&restart=yes".
#pragma once

#include <mutex>
#include <string>

#include "WebEndpoint.h"

namespace vimra::devsim {

struct WirelessSettings {
  int enable = 1;
  std::string ssid = "Office";
  int authentication = 6;
  int keyIndex = 0;
  std::string key = "secret123";
};

class WirelessPage : public WebPage {
 public:
  std::string Path() const override { return "/goform/wireless"; }
  WebReply Handle(const WebRequest& request) override;

  WirelessSettings Settings() const;
  void SetSettings(const WirelessSettings& settings);
  int Sets() const;
  // The body of a scan; default two networks.
  void SetScanBody(const std::string& body);
  // The body after a set; default "Successful Need Reboot".
  void SetSetReply(const std::string& body);
  // The status of every answer; default "200 OK".
  void SetStatus(const std::string& status);

 private:
  mutable std::mutex mutex_;
  WirelessSettings settings_;
  int sets_ = 0;
  std::string scanBody_ = "no=1\nssid=Office(72) WPA2PSK/AES\nno=2\nssid=Lobby(40) NONE\n";
  std::string setReply_ = "Successful Need Reboot";
  std::string status_ = "200 OK";
};

class MaintenancePage : public WebPage {
 public:
  std::string Path() const override { return "/goform/maintenance"; }
  WebReply Handle(const WebRequest& request) override;
  int Restarts() const;

 private:
  mutable std::mutex mutex_;
  int restarts_ = 0;
};

// "%XX" sequences as bytes; everything else as it stands.
std::string PercentDecode(const std::string& text);

}  // namespace vimra::devsim
