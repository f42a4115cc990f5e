/*
 * Gives the add-device form its defaults and keeps the type and channel lists and the values in
 * step on each selection. On OK it checks the fields in a fixed order and copies them into the
 * values only when every check passes.
 */
#include "AddDevForm.h"

#include <cstdio>

#include "DeviceText.h"
#include "LangPack.h"
#include "Util.h"

namespace vimra {

namespace {

// Refuses with the message of the first invalid character and moves focus to the field; nullopt
// when the text has none.
Refusal CheckChars(const std::string& text, Field field) {
  if (char c = FindInvalidNameChar(text.c_str())) return FieldFault{InvalidCharMessage(c), field, true};
  return std::nullopt;
}

}  // namespace

AddDevForm::AddDevForm(uint32_t deviceIdCounter) {
  // With counter 7 the proposed name is "devide 7".
  fields.name = "devide " + std::to_string(deviceIdCounter);
  // The relay controls wait for the check box; the IP fields are in force.
  ClickHostRadio(fields.host, enabling, kHostIp);
  ClickRelayCheck(fields.host, enabling, false);
  fields.host.relayHostKind = kHostIp;
}

void AddDevForm::SelectType(int entry) {
  if (entry == 0) {
    values_.type = kTypeDvs;
    fields.channelListEnabled = true;
    fields.channelEntries.clear();
    char text[12];
    // The DVS list always holds four entries " 1" to " 4" (width 2), with the last selected, so
    // switching back to DVS resets the count to 4.
    for (int n = 1; n <= 4; ++n) {
      std::snprintf(text, sizeof text, "%2d", n);
      fields.channelEntries.push_back(text);
    }
    fields.channelEntry = 3;
    values_.channelCount = 4;
  } else if (entry == 1) {
    // The list shows one channel but the count stays as it was: an IP
    // camera has none, and DVS again selects four.
    values_.type = kTypeIpCamera;
    fields.channelEntry = 0;
    fields.channelListEnabled = false;
  } else {
    return;
  }
  fields.typeEntry = entry;
}

void AddDevForm::SelectChannelCount(int index) {
  // An index outside the current entries is ignored; entry i stands for i + 1 channels.
  if (index < 0 || index >= static_cast<int>(fields.channelEntries.size())) return;
  fields.channelEntry = index;
  values_.channelCount = index + 1;
}

void AddDevForm::SelectTransfer(int index) {
  // Any other index leaves the selection as it was.
  if (index == 0 || index == 1) fields.transferEntry = index;
}

Refusal AddDevForm::Accept(const NameFree& nameFree) {
  // The fields in the dialog's order, as its data exchange reads them.
  if (Refusal r = CheckLength(fields.name, kDeviceNameChars, Field::kName)) return r;
  if (Refusal r = CheckLength(fields.user, kUserChars, Field::kUser)) return r;
  if (Refusal r = CheckLength(fields.password, kPasswordChars, Field::kPassword)) return r;
  if (Refusal r = CheckLength(fields.host.domain, kDomainChars, Field::kDomain)) return r;
  const std::optional<uint32_t> rtspPort = ParseUnsigned(fields.rtspPort);
  if (!rtspPort) return FieldFault{NotUnsignedMessage(), Field::kRtspPort, true};
  if (Refusal r = CheckLength(fields.host.relayDomain, kDomainChars, Field::kRelayDomain)) return r;
  const std::optional<uint32_t> relayPort = ParseUnsigned(fields.relayPort);
  if (!relayPort) return FieldFault{NotUnsignedMessage(), Field::kRelayPort, true};

  const std::string name = TrimName(fields.name);
  // An empty trimmed name refuses without moving focus, as a taken name does.
  if (name.empty()) return FieldFault{lang::GetLangString(145), Field::kName, false};
  if (Refusal r = CheckChars(name, Field::kName)) return r;
  if (Refusal r = CheckChars(fields.user, Field::kUser)) return r;
  if (Refusal r = CheckChars(fields.password, Field::kPassword)) return r;
  // nameFree sees only the trimmed name, and only after its characters passed.
  if (!nameFree(name)) return FieldFault{lang::GetLangString(143), Field::kName, false};
  if (Refusal r = CheckHostDomains(fields.host)) return r;

  // Apart from the type and channel count set by the list handlers, values_ changes only here,
  // after every check has passed.
  values_.name = name;
  values_.host = fields.host;
  values_.rtspPort = *rtspPort;
  values_.user = fields.user;
  values_.password = fields.password;
  values_.relayPort = *relayPort;
  return std::nullopt;
}

}  // namespace vimra
