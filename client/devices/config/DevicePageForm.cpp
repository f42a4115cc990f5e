/*
 * Keeps one page's fields as text and list indices, apart from the widgets. Show copies a device
 * in and remembers only its ID. Save looks the device up again through PageHost and checks the
 * fields, the name and the domains. On success, Write copies the fields back by kind before the
 * host stores the device. Both Show and a successful Save clear the save flag.
 */
#include "DevicePageForm.h"

#include "CIDevice.h"
#include "DeviceText.h"
#include "LangPack.h"
#include "Util.h"

namespace vimra {

namespace {

// The entry of a list whose index is the value (protocols, streams).
int IndexEntry(int32_t value, const ChoiceList& list) {
  // Protocol 1 in a two-entry list selects index 1; 2 or -1 selects nothing.
  return value >= 0 && value < static_cast<int32_t>(list.size()) ? value : -1;
}

// The value of a list's selection; a list without one keeps what the device
// has, so that nothing stores -1.
template <typename Setter>
void StoreSelection(const ChoiceList& list, int selected, Setter set) {
  // Only a real selection is written: index -1, or one past the list, leaves the device's value as
  // it is.
  if (selected >= 0 && selected < static_cast<int>(list.size())) set(list[static_cast<size_t>(selected)].value);
}

// Cast to unsigned, a stored -1 shows as "4294967295", which parses back and casts to -1 again
// when saved.
std::string Number(int32_t value) { return std::to_string(static_cast<uint32_t>(value)); }

}  // namespace

DevicePageForm::DevicePageForm(PageKind kind, ChoiceList schedules, ChoiceList triggers)
    : kind_(kind), schedules_(std::move(schedules)), triggers_(std::move(triggers)), streams_(StreamChoices()) {
  // Video servers list "UDP" and "TCP", other kinds the RTSP names; in both lists the index is the
  // stored value.
  if (kind == PageKind::kDvs)
    protocols_ = {{"UDP", 0}, {"TCP", 1}};
  else
    protocols_ = {{"RTSP-UDP", 0}, {"RTSP-TCP", 1}};
}

int DevicePageForm::NameLimit() const {
  return static_cast<int>(kind_ == PageKind::kChannel ? kChannelNameChars : kDeviceNameChars);
}

void DevicePageForm::Show(CIDevice* device) {
  // Null keeps the previous device's ID and fields.
  if (!device) return;
  deviceId_ = device->GetID();
  // The device's change mask starts at 0 each time it is shown.
  device->SetChangeMask(0);
  saveEnabled_ = false;

  PageFields f;
  f.name = device->GetName();
  HostFields& h = f.host;
  h.hostKind = device->GetHostType();
  // Only the field that matches the kind is filled; the other keeps its default of 0 or empty.
  if (h.hostKind == kHostIp)
    h.ip = StringToIp(device->GetHost().c_str());
  else
    h.domain = device->GetHost();
  // Any nonzero transfer type counts as relay on.
  h.relayOn = device->GetTransType() != 0;
  h.relayHostKind = device->GetTransSvrHostType();
  if (h.relayHostKind == kHostIp)
    h.relayIp = StringToIp(device->GetTransSvrHost().c_str());
  else
    h.relayDomain = device->GetTransSvrHost();
  f.rtspPort = Number(device->GetRtspPort());
  f.relayPort = Number(device->GetTransSvrPort());
  f.channelNum = Number(device->GetChannelNum());
  f.user = device->GetUser();
  f.password = device->GetPassword();
  f.describe = device->GetDescribe();
  f.protocol = IndexEntry(device->GetProtocol(), protocols_);
  // A trigger that is no longer in the list gives -1, so Save leaves the stored trigger ID in
  // place.
  f.motionTrigger = IndexOfValue(triggers_, device->GetTriggerID(kAlarmKindMotion));
  f.inputTrigger = IndexOfValue(triggers_, device->GetTriggerID(kAlarmKindInput));
  f.schedule = IndexOfValue(schedules_, device->GetRecScheduleID());
  // Only an IP camera is reset, and only in the device object. Other kinds keep -1, and Save then
  // keeps their stored ID.
  if (kind_ == PageKind::kIpCamera && f.schedule < 0) {
    // A schedule deleted since the camera was saved: the camera has none.
    device->SetRecScheduleID(0);
    f.schedule = 0;
  }
  f.playStream = IndexEntry(device->GetPlayStreamMode(), streams_);
  f.recStream = IndexEntry(device->GetRecStreamMode(), streams_);
  const int count = device->GetChannelCount();
  // Counts 1 to 4 map to indices 0 to 3; anything else selects nothing.
  f.channelCount = count >= 1 && count <= 4 ? count - 1 : -1;
  fields = f;
  enabling = EnablingOf(f.host);
}

// The checks run in a fixed order and the first fault is returned; a channel checks only its name,
// description and number. The output numbers are written only when the checks they depend on pass.
Refusal DevicePageForm::ReadFields(uint32_t* rtspPort, uint32_t* relayPort, uint32_t* channelNum) const {
  if (Refusal r = CheckLength(fields.name, static_cast<size_t>(NameLimit()), Field::kName)) return r;
  if (kind_ == PageKind::kChannel) {
    if (Refusal r = CheckLength(fields.describe, kDescribeChars, Field::kDescribe)) return r;
    const std::optional<uint32_t> n = ParseUnsigned(fields.channelNum);
    if (!n) return FieldFault{NotUnsignedMessage(), Field::kChannelNum, true};
    *channelNum = *n;
    return std::nullopt;
  }
  if (Refusal r = CheckLength(fields.host.domain, kDomainChars, Field::kDomain)) return r;
  const std::optional<uint32_t> rtsp = ParseUnsigned(fields.rtspPort);
  if (!rtsp) return FieldFault{NotUnsignedMessage(), Field::kRtspPort, true};
  if (Refusal r = CheckLength(fields.user, kUserChars, Field::kUser)) return r;
  if (Refusal r = CheckLength(fields.password, kPasswordChars, Field::kPassword)) return r;
  if (Refusal r = CheckLength(fields.describe, kDescribeChars, Field::kDescribe)) return r;
  if (Refusal r = CheckLength(fields.host.relayDomain, kDomainChars, Field::kRelayDomain)) return r;
  const std::optional<uint32_t> relay = ParseUnsigned(fields.relayPort);
  if (!relay) return FieldFault{NotUnsignedMessage(), Field::kRelayPort, true};
  // "70000" parses but is refused here; the RTSP port is bounded only by 32 bits.
  if (*relay > 65535) return FieldFault{RelayPortRangeMessage(), Field::kRelayPort, true};
  *rtspPort = *rtsp;
  *relayPort = *relay;
  return std::nullopt;
}

Refusal DevicePageForm::Save(const PageHost& host) {
  // Only the ID is kept, so a device gone from the store since Show makes Save do nothing and
  // report nothing. An ID of 0 means no device was shown.
  CIDevice* device = deviceId_ ? host.lookup(deviceId_) : nullptr;
  if (!device) return std::nullopt;
  uint32_t rtspPort = 0, relayPort = 0, channelNum = 0;
  if (Refusal r = ReadFields(&rtspPort, &relayPort, &channelNum)) return r;

  const std::string name = TrimName(fields.name);
  // A name of blanks only, such as "   ", trims to empty and is refused with string 145.
  if (name.empty()) return FieldFault{lang::GetLangString(145), Field::kName, true};
  // An unchanged name is not checked again, whatever it holds.
  if (name != device->GetName()) {
    // A taken name yields string 143; on a channel page this refusal leaves the focus where it is.
    if (!host.nameFree(name)) return FieldFault{lang::GetLangString(143), Field::kName, kind_ != PageKind::kChannel};
    if (char c = FindInvalidNameChar(name.c_str())) return FieldFault{InvalidCharMessage(c), Field::kName, true};
  }
  // Channel pages have no host fields.
  if (kind_ != PageKind::kChannel)
    if (Refusal r = CheckHostDomains(fields.host)) return r;

  Write(device, name, rtspPort, relayPort, channelNum);
  // The page keeps the trimmed name it stored.
  fields.name = name;
  host.saveDevice(device);
  saveEnabled_ = false;
  return std::nullopt;
}

void DevicePageForm::Write(CIDevice* device, const std::string& name, uint32_t rtspPort, uint32_t relayPort,
                           uint32_t channelNum) const {
  const PageFields& f = fields;
  const HostFields& h = f.host;
  auto setRtspPort = [&] {
    device->SetRtspPort(static_cast<int32_t>(rtspPort));
    // The HTTP port is derived each time the RTSP port is set.
    device->DeriveHttpPort(static_cast<int32_t>(rtspPort));
  };
  auto setHosts = [&] {
    device->SetHost(HostText(h.hostKind, h.ip, h.domain).c_str());
    // The relay host is written even when the relay is off.
    device->SetTransSvrHost(HostText(h.relayHostKind, h.relayIp, h.relayDomain).c_str());
  };
  auto setTriggersAndSchedule = [&] {
    StoreSelection(triggers_, f.motionTrigger, [&](int32_t v) { device->SetTriggerID(kAlarmKindMotion, v); });
    StoreSelection(triggers_, f.inputTrigger, [&](int32_t v) { device->SetTriggerID(kAlarmKindInput, v); });
    StoreSelection(schedules_, f.schedule, [&](int32_t v) { device->SetRecScheduleID(v); });
  };
  auto setProtocol = [&] { StoreSelection(protocols_, f.protocol, [&](int32_t v) { device->SetProtocol(v); }); };
  auto setStreams = [&] {
    StoreSelection(streams_, f.playStream, [&](int32_t v) { device->SetPlayStreamMode(v); });
    StoreSelection(streams_, f.recStream, [&](int32_t v) { device->SetRecStreamMode(v); });
  };

  // An IP camera writes every field. A video server skips triggers, schedule and streams. A
  // channel writes only triggers, schedule, streams, name, description, number and protocol.
  switch (kind_) {
    case PageKind::kIpCamera:
      device->SetName(name.c_str());
      device->SetUser(f.user.c_str());
      device->SetPassword(f.password.c_str());
      device->SetDescribe(f.describe.c_str());
      device->SetHostType(h.hostKind);
      device->SetTransSvrHostType(h.relayHostKind);
      setRtspPort();
      setHosts();
      setTriggersAndSchedule();
      setProtocol();
      setStreams();
      device->SetTransType(h.relayOn ? 1 : 0);
      device->SetTransSvrPort(static_cast<int32_t>(relayPort));
      break;
    case PageKind::kDvs:
      device->SetName(name.c_str());
      device->SetHostType(h.hostKind);
      device->SetTransSvrHostType(h.relayHostKind);
      setRtspPort();
      setProtocol();
      device->SetUser(f.user.c_str());
      device->SetPassword(f.password.c_str());
      device->SetDescribe(f.describe.c_str());
      device->SetTransType(h.relayOn ? 1 : 0);
      device->SetTransSvrPort(static_cast<int32_t>(relayPort));
      setHosts();
      break;
    case PageKind::kChannel:
      setTriggersAndSchedule();
      setStreams();
      device->SetName(name.c_str());
      device->SetDescribe(f.describe.c_str());
      device->SetChannelNum(static_cast<int32_t>(channelNum));
      setProtocol();
      break;
  }
}

}  // namespace vimra
