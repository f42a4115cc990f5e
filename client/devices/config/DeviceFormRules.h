// The rules that the add-device dialog and the device pages share, without
// widgets: field limits, reading the number fields, the name rules, the
// host and relay fields with their enabling, and the choice lists of
// schedules, linkages and streams.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ScheduleStore.h"
#include "UserAccounts.h"  // TrimName

namespace vimra {

// Characters a field takes.
inline constexpr size_t kDeviceNameChars = 31;
inline constexpr size_t kChannelNameChars = 63;
inline constexpr size_t kDomainChars = 127;
inline constexpr size_t kUserChars = 31;
inline constexpr size_t kPasswordChars = 63;
inline constexpr size_t kDescribeChars = 127;
// Characters of a field's text that a refusal selects.
inline constexpr int kSelectOnFault = 100;

inline constexpr int kHostIp = 1;
inline constexpr int kHostDomain = 2;

// The fields a refusal may point at.
enum class Field {
  kNone,
  kName,
  kUser,
  kPassword,
  kDomain,
  kRtspPort,
  kRelayDomain,
  kRelayPort,
  kChannelNum,
  kDescribe,
};

// Why a dialog refused its fields: the message it shows and the field that
// takes the focus (with its text selected) when `focus` is set.
struct FieldFault {
  std::string message;
  Field field = Field::kNone;
  bool focus = false;
  bool operator==(const FieldFault&) const = default;
};
using Refusal = std::optional<FieldFault>;

// Who else may have a name: true when no device has exactly this one.
using NameFree = std::function<bool(const std::string& name)>;

// Reading a number field: an unsigned number of up to 32 bits, blanks
// around it allowed; nullopt when the text is none.
std::optional<uint32_t> ParseUnsigned(const std::string& text);
// The framework's messages for a field that is not an unsigned number and
// for a relay port outside 0..65535.
std::string NotUnsignedMessage();
std::string RelayPortRangeMessage();
// A text longer than its field takes (a stored text may be).
std::string TooLongMessage(size_t limit);
// A text longer than its field takes is refused; the focus goes to the
// field.
Refusal CheckLength(const std::string& text, size_t limit, Field field);

// The text that reports a forbidden character of a name, user or password.
std::string InvalidCharMessage(char c);
// The first character of a domain name that could make it more than a
// host where it is put into an address (rtsp://, http://), 0 when none:
// anything but letters, digits, '-', '.', '_' and non-ASCII letters.
char FindInvalidHostChar(const std::string& domain);

// The host fields of a device: the host and the relay server, each an IPv4
// address or a domain name chosen by a radio, and the relay check box.
struct HostFields {
  int hostKind = kHostIp;
  uint32_t ip = 0;
  std::string domain;
  bool relayOn = false;
  int relayHostKind = kHostIp;
  uint32_t relayIp = 0;
  std::string relayDomain;
  bool operator==(const HostFields&) const = default;
};

// Which host and relay controls take input. The relay check box turns all
// five relay controls on or off; a relay radio then switches between its
// two fields.
struct HostEnabling {
  bool ip = true;
  bool domain = false;
  bool relayRadios = false;
  bool relayIp = false;
  bool relayDomain = false;
  bool relayPort = false;
  bool operator==(const HostEnabling&) const = default;
};

void ClickHostRadio(HostFields& f, HostEnabling& e, int kind);
void ClickRelayRadio(HostFields& f, HostEnabling& e, int kind);
void ClickRelayCheck(HostFields& f, HostEnabling& e, bool on);
// How a shown device's host fields are enabled.
HostEnabling EnablingOf(const HostFields& f);

// The host text to store: the address as dotted text, or the domain.
std::string HostText(int kind, uint32_t ip, const std::string& domain);
// A domain in force that could escape its place in an address: refused with
// the invalid-character text; the focus goes to the field.
Refusal CheckHostDomains(const HostFields& f);

// One entry of a choice list and the value it stands for.
struct Choice {
  std::string text;
  int32_t value = 0;
  bool operator==(const Choice&) const = default;
};
using ChoiceList = std::vector<Choice>;

// "Select Schedule" (0), then the schedules in table order.
ChoiceList ScheduleChoices(const std::vector<ScheduleInfo>& schedules);
// "Select Linkage" (0), then the triggers in ascending ID.
ChoiceList TriggerChoices(const TriggerMap& triggers);
// "Main Stream", "Sub Stream": the entry's index is the value.
ChoiceList StreamChoices();
// The entry holding the value, -1 when none does.
int IndexOfValue(const ChoiceList& list, int32_t value);

}  // namespace vimra
