/*
 * Rules on plain strings and structs, with no widgets: parsing and length checks, host-character
 * checks, the host radios and relay state kept together with which controls take input, and the
 * choice lists whose entries map to stored values. Each Click function changes HostFields and
 * HostEnabling in one step, so the widgets only have to show the result.
 */
#include "DeviceFormRules.h"

#include <cctype>
#include <charconv>

#include "DeviceText.h"
#include "LangPack.h"
#include "Util.h"

namespace vimra {

std::optional<uint32_t> ParseUnsigned(const std::string& text) {
  const std::string t = TrimName(text);
  uint32_t value = 0;
  const char* end = t.data() + t.size();
  // from_chars stops at a sign, blank or letter and reports overflow. So " 554 " gives 554 after
  // trimming, while "-1", "55 4" and "4294967296" give nullopt.
  auto [ptr, ec] = std::from_chars(t.data(), end, value);
  if (t.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string NotUnsignedMessage() { return "Please enter a positive integer."; }

std::string RelayPortRangeMessage() { return "Please enter an integer between 0 and 65535."; }

std::string TooLongMessage(size_t limit) {
  return "Please enter no more than " + std::to_string(limit) + " characters.";
}

Refusal CheckLength(const std::string& text, size_t limit, Field field) {
  // Characters are counted with Utf8Chars, not as bytes.
  if (Utf8Chars(text) > limit) return FieldFault{TooLongMessage(limit), field, true};
  return std::nullopt;
}

std::string InvalidCharMessage(char c) { return lang::LangFormat(250, "%c", c); }

char FindInvalidHostChar(const std::string& domain) {
  for (char c : domain) {
    const auto u = static_cast<unsigned char>(c);
    // The cast to unsigned char keeps isalnum defined for bytes above 127. Such bytes pass, so
    // every byte of a UTF-8 letter is accepted, while "cam 1" yields the blank.
    if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '.' || c == '_') continue;
    return c;
  }
  return 0;
}

void ClickHostRadio(HostFields& f, HostEnabling& e, int kind) {
  // Any other kind leaves both structs untouched.
  if (kind != kHostIp && kind != kHostDomain) return;
  f.hostKind = kind;
  e.ip = kind == kHostIp;
  e.domain = kind == kHostDomain;
}

void ClickRelayRadio(HostFields& f, HostEnabling& e, int kind) {
  if (kind != kHostIp && kind != kHostDomain) return;
  f.relayHostKind = kind;
  e.relayIp = kind == kHostIp;
  e.relayDomain = kind == kHostDomain;
}

void ClickRelayCheck(HostFields& f, HostEnabling& e, bool on) {
  f.relayOn = on;
  // Both relay fields follow the check box, whichever radio is checked.
  e.relayRadios = e.relayIp = e.relayDomain = e.relayPort = on;
}

HostEnabling EnablingOf(const HostFields& f) {
  HostEnabling e;
  e.ip = f.hostKind == kHostIp;
  e.domain = f.hostKind == kHostDomain;
  e.relayRadios = e.relayIp = e.relayDomain = e.relayPort = f.relayOn;
  return e;
}

std::string HostText(int kind, uint32_t ip, const std::string& domain) {
  return kind == kHostIp ? IpToString(ip) : domain;
}

Refusal CheckHostDomains(const HostFields& f) {
  // The host domain is checked only while its radio is on, and before the relay, so its fault is
  // the one reported.
  if (f.hostKind == kHostDomain)
    if (char c = FindInvalidHostChar(f.domain)) return FieldFault{InvalidCharMessage(c), Field::kDomain, true};
  // The relay host is stored whether or not the relay is on.
  if (f.relayHostKind == kHostDomain)
    if (char c = FindInvalidHostChar(f.relayDomain))
      return FieldFault{InvalidCharMessage(c), Field::kRelayDomain, true};
  return std::nullopt;
}

ChoiceList ScheduleChoices(const std::vector<ScheduleInfo>& schedules) {
  // The placeholder carries value 0, so a stored ID of 0 selects index 0.
  ChoiceList list{{lang::GetLangString(160), 0}};
  for (const ScheduleInfo& s : schedules) list.push_back({s.Name, s.ID});
  return list;
}

ChoiceList TriggerChoices(const TriggerMap& triggers) {
  ChoiceList list{{lang::GetLangString(161), 0}};
  // Null triggers are left out.
  for (const auto& [id, trigger] : triggers)
    if (trigger) list.push_back({trigger->Name, id});
  return list;
}

ChoiceList StreamChoices() { return {{lang::GetLangString(282), 0}, {lang::GetLangString(283), 1}}; }

int IndexOfValue(const ChoiceList& list, int32_t value) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].value == value) return static_cast<int>(i);
  return -1;
}

}  // namespace vimra
