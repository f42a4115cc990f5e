/*
 * Talks to one device's wireless settings over HTTP and parses its replies. Scan, Get and Save
 * each build one request line and send it through Exchange and Request. They then update the SSID
 * rows or the form that the Wi-Fi page shows, and Save may follow with Restart. Request repeats
 * the exchange while the device answers 401 and the user enters a new login, remembering that
 * login per address for later requests. The parsers are free functions over the reply body, so
 * they need no connection.
 */
#include "WifiSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "DeviceText.h"
#include "Util.h"

namespace vimra::search {

// The index in this table is the authentication number sent to and read from the device.
const char* const kSecurityModes[kSecurityModeCount] = {
    "NONE", "WEP/Shared", "WEP/Open", "WPA PSK TKIP", "WPA PSK AES", "WPA2 PSK TKIP", "WPA2 PSK AES",
};

namespace {

// The longest request line BuildSetRequestLine accepts; a longer one is refused.
constexpr size_t kMaxRequestLine = 1023;
// Text in a save reply that makes Save offer a restart.
constexpr char kRebootMarker[] = "Successful Need Reboot";
constexpr char kRebootQuestion[] =
    "Save successful! Changes configuration will take effect on next reboot.\r\n\r\nAre you sure want to reboot the "
    "device now?";
constexpr char kScanFailed[] = "Get SSID failed!";
constexpr char kSetFailed[] = "Set Wifi failed!";

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The integer at the start of a text, as atoi reads it.
int IntOf(const std::string& s) { return std::atoi(s.c_str()); }

// A status line "HTTP/1.x 401 ...": the device wants another login.
bool IsLoginRefused(const std::string& piece) {
  // Example: HTTP/1.1 401 Unauthorized is a refusal; HTTP/1.1 200 OK, or a piece not starting with
  // HTTP/, is not.
  if (piece.compare(0, 5, "HTTP/") != 0) return false;
  const size_t blank = piece.find(' ');
  return blank != std::string::npos && piece.compare(blank + 1, 4, "401 ") == 0;
}

}  // namespace

std::vector<SsidRow> ParseScanBody(const std::string& body) {
  std::vector<SsidRow> rows;
  bool secondLine = false;
  size_t start = 0;
  // Each line ended by a line feed is read; text after the last line feed is ignored.
  for (size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = body.substr(start, end - start);
    // The value is what follows the line's last '='.
    const size_t eq = line.rfind('=');
    if (eq == std::string::npos) continue;  // no value: not one of the pair
    const std::string value = line.substr(eq + 1);
    // Lines with a value alternate: the first of each pair gives the row's number, the second its
    // SSID, signal and security.
    if (!secondLine) {
      // Once kMaxSsidRows rows are read, the rest of the body is dropped.
      if (rows.size() == kMaxSsidRows) break;
      rows.push_back(SsidRow{value, {}, {}, {}, 0});
      secondLine = true;
      continue;
    }
    secondLine = false;
    SsidRow& row = rows.back();
    // "NAME(SIGNAL) SECURITY". An SSID may hold blanks and parentheses of
    // its own, so the signal is the last parenthesised part and the
    // security text what follows it after one blank.
    const size_t close = value.rfind(')');
    // Example: Cafe (2)(78) WPA2PSK/AES gives the SSID Cafe (2), the signal 78 and the security
    // WPA2PSK/AES.
    const size_t open = close == std::string::npos ? std::string::npos : value.rfind('(', close);
    if (open != std::string::npos) {
      row.ssid = value.substr(0, open);
      row.signal = value.substr(open + 1, close - open - 1);
      const size_t blank = value.find(' ', close);
      row.security = blank == std::string::npos ? std::string() : value.substr(blank + 1);
      // atoi reads the leading integer, which is 0 when the signal text has none.
      row.signalValue = IntOf(row.signal);
    } else {
      // Without parentheses the SSID ends at the first blank, and the signal stays empty with
      // value 0.
      const size_t blank = value.find(' ');
      row.ssid = value.substr(0, blank);
      row.security = blank == std::string::npos ? std::string() : value.substr(blank + 1);
    }
  }
  // A trailing number line without its second line still yields a row with empty fields.
  return rows;
}

namespace {

// The value of the first "name" from `from` on: after the next "=", up to
// the next CR LF (or the end). *valueEnd is where that CR LF starts.
std::optional<std::string> GetValue(const std::string& body, const char* name, size_t from,
                                    size_t* valueEnd = nullptr) {
  // The name may match inside a longer name or a value; the first occurrence wins.
  const size_t at = body.find(name, from);
  if (at == std::string::npos) return std::nullopt;
  const size_t eq = body.find('=', at);
  if (eq == std::string::npos) return std::nullopt;
  size_t end = body.find("\r\n", eq + 1);
  // A value on the body's last line runs to the end.
  if (end == std::string::npos) end = body.size();
  if (valueEnd) *valueEnd = end;
  return body.substr(eq + 1, end - eq - 1);
}

}  // namespace

WifiSettings ParseGetBody(const std::string& body) {
  // Each field stays empty when its name is missing, so Get leaves that form field as it is.
  WifiSettings s;
  if (auto v = GetValue(body, "enable", 0)) s.enable = IntOf(*v);
  s.ssid = GetValue(body, "ssid", 0);
  if (auto v = GetValue(body, "authentication", 0)) s.authentication = IntOf(*v);
  // "key" also occurs inside "keyindex": its search starts behind the line
  // that ends the key index value.
  size_t keyFrom = 0;
  size_t indexEnd = 0;
  if (auto v = GetValue(body, "keyindex", 0, &indexEnd)) {
    s.keyIndex = IntOf(*v);
    // Example: keyindex=1, then CR LF, then key=abc starts the key search at key=abc; min keeps
    // the start inside the body when the value ran to the end.
    keyFrom = std::min(indexEnd + 2, body.size());
  }
  s.key = GetValue(body, "key", keyFrom);
  return s;
}

std::optional<int> ModeFromSecurity(const std::string& security) {
  static const struct {
    const char* text;
    int mode;
  } kTable[] = {
      {"WPA1PSKWPA2PSK/TKIPAES", 4},
      {"WPA1PSKWPA2PSK/AES", 4},
      {"WPAPSK/TKIPAES", 4},
      {"WPAPSK/AES", 4},
      {"WPAPSK/TKIP", 3},
      {"WPA2PSK/TKIPAES", 6},
      {"WPA2PSK/AES", 6},
      {"WPA2PSK/TKIP", 5},
      {"WEP", 2},
      {"NONE", 0},
  };
  // Substring match in table order, so longer texts come before texts they contain:
  // WPA2PSK/TKIPAES gives 6 before WPA2PSK/TKIP could give 5, and WPA1PSKWPA2PSK/AES gives 4
  // before WPA2PSK/AES could give 6.
  for (const auto& entry : kTable) {
    if (security.find(entry.text) != std::string::npos) return entry.mode;
  }
  return std::nullopt;
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Unreserved URL characters pass unchanged; every other byte, including each byte of a
    // multibyte character, becomes %XX. For example, a blank becomes %20 (high nibble 2, low
    // nibble 0).
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> BuildSetRequestLine(const WifiForm& form) {
  // A line break would end the value inside the device's own settings file.
  if (HasLineBreak(form.ssid) || HasLineBreak(form.key)) return std::nullopt;
  // Example: enabled, SSID my net, mode 6, key index 0 and key k give GET
  // /goform/wireless?cmd=set&enable=1&ssid=my%20net&authentication=6&keyindex=0&key=k HTTP/1.1.
  std::string line = "GET /goform/wireless?cmd=set&enable=" + std::to_string(form.enable ? 1 : 0) +
                     "&ssid=" + PercentEncode(form.ssid) + "&authentication=" + std::to_string(form.mode) +
                     "&keyindex=" + std::to_string(form.keyIndex) + "&key=" + PercentEncode(form.key) + " HTTP/1.1";
  if (line.size() > kMaxRequestLine) return std::nullopt;
  return line;
}

// ---- WifiSetup ------------------------------------------------------------------

struct WifiSetup::Reply {
  bool ok = false;
  std::string body;  // UTF-8
};

struct WifiSetup::Answer {
  bool headless = false;                  // no head could be built: nothing was sent
  web::Status status = web::Status::kOk;  // the step that failed
  std::string piece;                      // the status piece
};

// A login entered for this address replaces the configured credential for every later request to
// it.
const std::string& WifiSetup::CredentialFor(const std::string& address) const {
  const auto given = logins_.find(address);
  return given == logins_.end() ? credential_ : given->second;
}

WifiSetup::Answer WifiSetup::Request(web::Exchange& connection, web::HeadKind kind, const WifiTarget& target,
                                     const std::string& requestLine, Prompter& prompter) {
  Answer answer;
  // Each pass rebuilds the head with the address's current credential; the loop ends on a failure,
  // on a reply that is not 401, or on a declined login prompt.
  for (;;) {
    const std::optional<std::string> head =
        web::BuildRequestHead(kind, requestLine, target.address, CredentialFor(target.address));
    if (!head) {
      answer.headless = true;
      return answer;
    }
    // Only a device's own address is contacted, never a name its reply
    // might carry.
    if (!web::IsDottedAddress(target.address)) {
      answer.status = web::Status::kConnect;
      return answer;
    }
    answer.piece.clear();
    answer.status = connection.Connect(StringToIp(target.address.c_str()), IntOf(target.httpPort), timeouts_);
    if (answer.status == web::Status::kOk) answer.status = connection.Send(*head);
    if (answer.status == web::Status::kOk) answer.status = connection.Receive(&answer.piece);
    if (answer.status != web::Status::kOk || !IsLoginRefused(answer.piece)) return answer;
    const std::optional<DeviceLogin> login = prompter.AskLogin(target.address);
    // When the user cancels, the 401 answer goes back to the caller, and Exchange then reports it
    // as not OK.
    if (!login) return answer;
    logins_[target.address] = web::DeviceCredential(login->user, login->password);
  }
}

WifiSetup::Reply WifiSetup::Exchange(const WifiTarget& target, const std::string& requestLine, const char* notOkMessage,
                                     Prompter& prompter) {
  Reply reply;
  // A null message means the caller wants failures to stay silent, as Get does.
  const auto fail = [&prompter](const char* message) {
    if (message) prompter.Message(message);
  };
  web::Exchange connection;
  const Answer answer = Request(connection, web::HeadKind::kStandard, target, requestLine, prompter);
  if (answer.headless) {
    fail(notOkMessage);
    return reply;
  }
  // A device that closed without a word answered no "200 OK".
  if (answer.status != web::Status::kOk && answer.status != web::Status::kClosed) {
    fail(web::StatusMessage(answer.status));
    return reply;
  }
  // The status piece is checked before the body is read; any status other than OK shows
  // notOkMessage.
  if (!web::IsOkReply(answer.piece)) {
    fail(notOkMessage);
    return reply;
  }
  std::string body;
  const web::Status status = connection.ReceiveBody(answer.piece, &body);
  // Only a receive failure counts; other statuses from ReceiveBody keep what arrived.
  if (status == web::Status::kReceive) {
    fail(web::StatusMessage(status));
    return reply;
  }
  reply.ok = true;
  // Converted from the device's text to UTF-8 before any parser sees it.
  reply.body = DeviceTextToUtf8(body);
  return reply;
}

void WifiSetup::Scan(const std::optional<WifiTarget>& target, Prompter& prompter) {
  if (!target) return;
  const Reply reply = Exchange(*target, "GET /goform/wireless?cmd=search HTTP/1.1", kScanFailed, prompter);
  if (!reply.ok) return;
  // A successful scan replaces all rows; a failed one keeps the previous list.
  rows_ = ParseScanBody(reply.body);
}

bool WifiSetup::Get(const std::optional<WifiTarget>& target, Prompter& prompter) {
  if (!target) return false;
  const Reply reply = Exchange(*target, "GET /goform/wireless?cmd=get HTTP/1.1", nullptr, prompter);
  if (!reply.ok) return false;
  const WifiSettings s = ParseGetBody(reply.body);
  // Only settings present in the reply overwrite the form.
  if (s.enable) form_.enable = *s.enable != 0;
  if (s.ssid) form_.ssid = *s.ssid;
  if (s.authentication) {
    const int mode = *s.authentication;
    // An authentication number outside the modes becomes -1, which leaves the combo box with no
    // selection; the key index flag still follows the raw number.
    form_.mode = (mode >= 0 && mode < kSecurityModeCount) ? mode : -1;
    form_.keyIndexShown = KeyIndexShown(mode);
  }
  if (s.keyIndex) form_.keyIndex = (*s.keyIndex >= 0 && *s.keyIndex < kKeyIndexCount) ? *s.keyIndex : -1;
  if (s.key) form_.key = *s.key;
  return true;
}

void WifiSetup::Save(const std::optional<WifiTarget>& target, Prompter& prompter) {
  if (!target) return;
  const std::optional<std::string> line = BuildSetRequestLine(form_);
  if (!line) {
    prompter.Message(kSetFailed);
    return;
  }
  const Reply reply = Exchange(*target, *line, kSetFailed, prompter);
  // A restart is offered only when the reply body carries the reboot marker.
  if (!reply.ok || reply.body.find(kRebootMarker) == std::string::npos) return;
  if (prompter.Confirm(kRebootQuestion)) Restart(*target, prompter);
}

void WifiSetup::Restart(const WifiTarget& target, Prompter& prompter) {
  web::Exchange connection;
  const Answer answer = Request(connection, web::HeadKind::kRestart, target,
                                "GET /goform/maintenance?cmd=set&restart=yes HTTP/1.1", prompter);
  // A head that could not be built is reported like a failed connection.
  const web::Status status = answer.headless ? web::Status::kConnect : answer.status;
  if (status == web::Status::kOk || status == web::Status::kClosed) {
    // A completed or closed exchange gets a success or failure message from its status piece. For
    // other statuses StatusMessage may give none, and then nothing is shown.
    prompter.Message(web::IsOkReply(answer.piece) ? "Success to reboot the device!" : "Fail to reboot the device!");
  } else if (const char* message = web::StatusMessage(status)) {
    prompter.Message(message);
  }
}

void WifiSetup::Select(size_t row) {
  if (row >= rows_.size()) return;
  form_.ssid = rows_[row].ssid;
  // The mode changes only when the security text is recognised; mode 2 shows the WEP key index and
  // resets it to the first key.
  if (const std::optional<int> mode = ModeFromSecurity(rows_[row].security)) {
    form_.mode = *mode;
    form_.keyIndexShown = *mode == 2;
    if (*mode == 2) form_.keyIndex = 0;
  }
}

void WifiSetup::Delete(size_t row) {
  // Out-of-range rows are ignored.
  if (row < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

void WifiSetup::ModeChanged(int mode) {
  form_.mode = mode;
  form_.keyIndexShown = KeyIndexShown(mode);
  // Whenever a mode change shows the key index, it restarts at the first key.
  if (form_.keyIndexShown) form_.keyIndex = 0;
}

void WifiSetup::SortBySignal() {
  const bool strongestFirst = strongestFirstNext_;
  // stable_sort keeps rows with equal signal in their scan order. The direction flips on each
  // call, so repeated clicks alternate between strongest first and weakest first.
  std::stable_sort(rows_.begin(), rows_.end(), [strongestFirst](const SsidRow& a, const SsidRow& b) {
    return strongestFirst ? a.signalValue > b.signalValue : a.signalValue < b.signalValue;
  });
  strongestFirstNext_ = !strongestFirst;
}

}  // namespace vimra::search
