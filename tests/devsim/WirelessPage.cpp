/*
 * Simulates a device's Wi-Fi settings page and its restart page, with PercentDecode reading the
 * values a set sends. WirelessPage keeps its settings, set count, scan body, set reply and status
 * under one mutex, so the test thread's getters and setters can run while requests are being
 * handled. Handle answers search, get and set from those fields, and any status other than "200
 * OK" replaces every answer. MaintenancePage only counts restart requests.
 */
#include "WirelessPage.h"

#include <cstdlib>

namespace vimra::devsim {

// Example: "My%20Net" gives "My Net". "%G1" and a trailing "%4" are copied unchanged, because a
// '%' converts only when two hex digits follow it.
std::string PercentDecode(const std::string& text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

WebReply WirelessPage::Handle(const WebRequest& request) {
  // The parameter is read before the lock is taken; only the member fields need the mutex.
  const std::string cmd = request.Param("cmd");
  std::lock_guard<std::mutex> lock(mutex_);
  // A status other than "200 OK" answers with no body, whatever the command, so a test can make
  // the page fail through SetStatus alone.
  if (status_ != "200 OK") return WebReply{status_, {}};
  if (cmd == "search") return WebReply{status_, {scanBody_}};
  if (cmd == "get") {
    const WirelessSettings& s = settings_;
    return WebReply{status_,
                    {"enable=" + std::to_string(s.enable) + "\r\nssid=" + s.ssid +
                     "\r\nauthentication=" + std::to_string(s.authentication) +
                     "\r\nkeyindex=" + std::to_string(s.keyIndex) + "\r\nkey=" + s.key + "\r\n"}};
  }
  if (cmd == "set") {
    // atoi turns a missing or non-numeric parameter into 0, so a set that omits a number stores 0.
    auto number = [&request](const char* key) { return std::atoi(request.Param(key).c_str()); };
    settings_ = WirelessSettings{number("enable"), PercentDecode(request.Param("ssid")), number("authentication"),
                                 number("keyindex"), PercentDecode(request.Param("key"))};
    ++sets_;
    return WebReply{status_, {setReply_}};
  }
  // A missing or unknown cmd gets 400 even when the status is OK.
  return WebReply{"400 Bad Request", {}};
}

WirelessSettings WirelessPage::Settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

void WirelessPage::SetSettings(const WirelessSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
}

int WirelessPage::Sets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sets_;
}

void WirelessPage::SetScanBody(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  scanBody_ = body;
}

void WirelessPage::SetSetReply(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  setReply_ = body;
}

void WirelessPage::SetStatus(const std::string& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

WebReply MaintenancePage::Handle(const WebRequest& request) {
  // Both parameters must match; any other request is refused and leaves the count unchanged.
  if (request.Param("cmd") != "set" || request.Param("restart") != "yes") return WebReply{"400 Bad Request", {}};
  std::lock_guard<std::mutex> lock(mutex_);
  ++restarts_;
  return WebReply{};
}

int MaintenancePage::Restarts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return restarts_;
}

}  // namespace vimra::devsim
