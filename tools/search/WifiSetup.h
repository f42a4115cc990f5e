// The Wi-Fi page's rules, without widgets: the page's fields, the list of
// networks a device sees, and the requests on "/goform/wireless" (scan, get,
// set) and "/goform/maintenance" (restart) with their replies. Each request
// is one TCP connection with the device request head; a device answers its
// status and its body in separate pieces.
//
// User-interface thread: each request blocks it for at most its time-outs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WebRequest.h"

namespace vimra::search {

// A device's user name and password, as the user typed them.
struct DeviceLogin {
  std::string user;
  std::string password;
};

// Where messages and questions go (message boxes in the program).
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual void Message(const std::string& text) = 0;
  // An OK/Cancel question; true for OK.
  virtual bool Confirm(const std::string& text) = 0;
  // The device at `address` refused the login: the user's login for it,
  // nothing when the user cancels.
  virtual std::optional<DeviceLogin> AskLogin(const std::string& address) = 0;
};

inline constexpr size_t kMaxSsidRows = 300;
inline constexpr int kSecurityModeCount = 7;
// The security modes by their "authentication" value.
extern const char* const kSecurityModes[kSecurityModeCount];
inline constexpr int kKeyIndexCount = 4;  // "WEP Key 1" .. "WEP Key 4"

// One network of a scan: the columns No., SSID, signal and security mode,
// and the signal as a number (the sort key).
struct SsidRow {
  std::string number;
  std::string ssid;
  std::string signal;
  std::string security;
  int signalValue = 0;
};

// The body of a scan: lines in pairs ("no=1", then "ssid=NAME(SIGNAL)
// SECURITY"), the value of a line after its last "="; at most 300 rows.
std::vector<SsidRow> ParseScanBody(const std::string& body);

// The fields of a get body that it holds.
struct WifiSettings {
  std::optional<int> enable;
  std::optional<std::string> ssid;
  std::optional<int> authentication;
  std::optional<int> keyIndex;
  std::optional<std::string> key;
};
WifiSettings ParseGetBody(const std::string& body);

// The mode a scan row's security text stands for; nothing when none matches.
std::optional<int> ModeFromSecurity(const std::string& security);
// The key index controls are shown for the two WEP modes only.
inline bool KeyIndexShown(int mode) { return mode == 1 || mode == 2; }

// The page's fields; -1 is "nothing selected" in the two lists.
struct WifiForm {
  bool enable = false;
  std::string ssid;
  int mode = -1;
  int keyIndex = -1;
  std::string key;
  bool keyIndexShown = false;
};

// The set request line; SSID and key percent-encoded. Nothing when either
// holds CR or LF, or the line passes 1023 bytes.
std::optional<std::string> BuildSetRequestLine(const WifiForm& form);
// Every byte but A-Z a-z 0-9 - _ . ~ as %XX.
std::string PercentEncode(const std::string& text);

// The device a request goes to: the address text and the HTTP port text of
// its device-list row.
struct WifiTarget {
  std::string address;
  std::string httpPort;
};

// Every request carries the tool's credential setting. A device that
// refuses it (401) is asked again with the login the user gives for it,
// until the user cancels; that login serves the device's later requests
// while the tool runs and is never written down.
class WifiSetup {
 public:
  // `credential`: Base64 of "user:password" for the Basic authorisation.
  WifiSetup(std::string credential, web::Timeouts timeouts) : credential_(std::move(credential)), timeouts_(timeouts) {}

  WifiForm& Form() { return form_; }
  const WifiForm& Form() const { return form_; }
  const std::vector<SsidRow>& Rows() const { return rows_; }
  void SetCredential(std::string credential) { credential_ = std::move(credential); }

  // Scan button: the networks the device sees replace the list.
  void Scan(const std::optional<WifiTarget>& target, Prompter& prompter);
  // The Wi-Fi tab: the device's settings into the form. True when the form
  // changed.
  bool Get(const std::optional<WifiTarget>& target, Prompter& prompter);
  // Save button: the form to the device; a restart when the device asks
  // for one and the user agrees.
  void Save(const std::optional<WifiTarget>& target, Prompter& prompter);

  // Select button: the row's SSID and its security mode into the form.
  void Select(size_t row);
  // Delete button: the row leaves the list (the device is not told).
  void Delete(size_t row);
  // The mode list changed: WEP modes show the key index and pick key 1.
  void ModeChanged(int mode);
  // A click on the signal header: strongest first, then the other way on
  // each further click.
  void SortBySignal();

 private:
  struct Reply;
  struct Answer;
  // Connects, sends the head and reads the status piece, asking for a login
  // while the device refuses one.
  Answer Request(web::Exchange& connection, web::HeadKind kind, const WifiTarget& target,
                 const std::string& requestLine, Prompter& prompter);
  Reply Exchange(const WifiTarget& target, const std::string& requestLine, const char* notOkMessage,
                 Prompter& prompter);
  void Restart(const WifiTarget& target, Prompter& prompter);
  const std::string& CredentialFor(const std::string& address) const;

  std::string credential_;
  std::map<std::string, std::string> logins_;  // address text to credential
  web::Timeouts timeouts_;
  WifiForm form_;
  std::vector<SsidRow> rows_;
  bool strongestFirstNext_ = true;  // the order of the next signal sort
};

}  // namespace vimra::search
