/*
 * Turns the add dialog's values into a stored device, and sets one record schedule across the
 * store. BuildNewDevice holds everything in unique_ptrs, so a failure part way through frees what
 * was built. AddNewDevice turns each failure into a message box and hands ownership to the store
 * only after InsertDevice accepts the device.
 */
#include "DevConfigRules.h"

#include <new>

#include "AppMessage.h"
#include "LangPack.h"
#include "Util.h"

namespace vimra {

NewDevice BuildNewDevice(const AddDevValues& values, DeviceStore& store) {
  NewDevice out;
  std::unique_ptr<CIDevice> device;
  int channels = 0;
  if (values.type == kTypeDvs) {
    device = std::make_unique<CDVS>();
    // Counts out of range are pulled in: 6 gives 4 channels and -2 gives none.
    channels = std::clamp(values.channelCount, 0, 4);
  } else if (values.type == kTypeIpCamera) {
    device = std::make_unique<CIPCamera>();
  } else {
    return out;
  }
  const uint32_t id = store.TakeDeviceId();
  // An ID of 0 means the counter has none left; the empty result frees the server.
  if (id == 0) return out;
  device->SetID(id);
  const auto rtspPort = static_cast<int32_t>(values.rtspPort);
  device->SetRtspPort(rtspPort);
  device->DeriveHttpPort(rtspPort);
  device->SetUser(values.user.c_str());
  device->SetPassword(values.password.c_str());
  device->SetName(values.name.c_str());
  const HostFields& h = values.host;
  device->SetHostType(h.hostKind);
  device->SetTransSvrHostType(h.relayHostKind);
  device->SetTransType(h.relayOn ? 1 : 0);
  device->SetTransSvrPort(static_cast<int32_t>(values.relayPort));
  device->SetHost(HostText(h.hostKind, h.ip, h.domain).c_str());
  device->SetTransSvrHost(HostText(h.relayHostKind, h.relayIp, h.relayDomain).c_str());

  for (int i = 0; i < channels; ++i) {
    auto channel = std::make_unique<CChannel>();
    // A server named "Cam" with 3 channels gets "Cam Channel 1" to "Cam Channel 3", while their
    // channel numbers run from 0 to 2.
    channel->SetName((values.name + " Channel " + std::to_string(i + 1)).c_str());
    const uint32_t channelId = store.TakeDeviceId();
    // The empty result frees the server and the channels made so far.
    if (channelId == 0) return {};
    channel->SetID(channelId);
    channel->SetChannelNum(i);
    channel->SetParent(device.get());
    device->AddChannel(channel.get(), i);
    out.channels.push_back(std::move(channel));
  }
  out.device = std::move(device);
  return out;
}

CIDevice* AddNewDevice(const AddDevValues& values, DeviceStore& store) {
  NewDevice made;
  try {
    made = BuildNewDevice(values, store);
  } catch (const std::bad_alloc&) {
    AppMessageBox(lang::GetLangString(280));
    return nullptr;
  }
  if (!made.device) {
    // For either known type, an empty result can only come from the ID counter; any other type
    // returns without a message.
    if (values.type == kTypeDvs || values.type == kTypeIpCamera) AppMessageBox("databse failed!");
    return nullptr;
  }
  if (!store.InsertDevice(made.device.get())) {
    AppMessageBox("databse failed!");
    return nullptr;  // the objects go with `made`
  }
  // The store's map owns them now.
  for (auto& channel : made.channels) channel.release();
  return made.device.release();
}

void ApplyBatchSchedule(DeviceStore& store, int32_t scheduleId) {
  for (const auto& [id, device] : store.Devices()) {
    // Null entries and video servers are passed over.
    if (!device || (device->GetType() != kTypeChannel && device->GetType() != kTypeIpCamera)) continue;
    device->SetChangeMask(0);
    device->SetRecScheduleID(scheduleId);
    store.UpdateDevice(device.get());
  }
}

}  // namespace vimra
