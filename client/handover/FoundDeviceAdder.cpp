/*
 * Turns found devices into stored ones: the three entry points (a hand-over record, a packed
 * message word, a relay camera) each fill a NewDevice and pass it to Create, which builds the
 * device, and for a video server its channels, and inserts them into the store. AddSearchedDevice
 * and AddFoundDevice first ask IsKnown, which logs the skip; AddAutoCamera does not ask. The
 * account is read once, at construction, and the random names come from a generator seeded per
 * adder.
 */
#include "FoundDeviceAdder.h"

#include <cstdio>
#include <memory>

#include "Database.h"
#include "LangPack.h"
#include "Util.h"

namespace vimra {

namespace {
// The log pane's words for a device that was not added.
constexpr uint32_t kTextNotAdded = 1713;
// Appended after the address in the kTextNotAdded log entry.
constexpr uint32_t kTextAlreadyStored = 1714;
}  // namespace

std::string AutoAddAccountPath() { return GetAppDir() + "Data/auto-account"; }

AutoAddAccount LoadAutoAddAccount() {
  AutoAddAccount account;
  const std::optional<std::string> text = db::ReadPrivateSetting(AutoAddAccountPath());
  // Without a readable setting both fields keep their defaults.
  if (!text) return account;
  const size_t eol = text->find('\n');
  account.user = text->substr(0, eol);
  // Without a newline the whole text is the user and the password is empty.
  account.password = eol == std::string::npos ? std::string() : text->substr(eol + 1);
  // Each field ends at its first CR or LF: "admin\r\npw\r\n" gives "admin" and "pw".
  for (std::string* s : {&account.user, &account.password}) {
    const size_t end = s->find_first_of("\r\n");
    if (end != std::string::npos) s->resize(end);
  }
  return account;
}

FoundDeviceAdder::FoundDeviceAdder(DeviceStore& store) : FoundDeviceAdder(store, LoadAutoAddAccount()) {}

FoundDeviceAdder::FoundDeviceAdder(DeviceStore& store, AutoAddAccount account)
    : store_(store), account_(std::move(account)), random_(std::random_device{}()) {}

bool FoundDeviceAdder::IsKnown(uint32_t address, int32_t rtspPort, const std::string& name) {
  // One address may serve several devices behind one router, each on its
  // own RTSP port. Devices known by a domain name are not compared.
  for (const auto& [id, device] : store_.Devices()) {
    if (device->GetHostType() == 1 && StringToIp(device->GetHost().c_str()) == address &&
        device->GetRtspPort() == rtspPort) {
      std::string what = IpToString(address) + ":" + std::to_string(rtspPort);
      if (!name.empty()) what = name + " " + what;
      store_.LogOperation(kTextNotAdded, what + ": " + lang::GetLangString(kTextAlreadyStored));
      return true;
    }
  }
  return false;
}

std::string FoundDeviceAdder::RandomName(uint32_t address) {
  std::uniform_int_distribution<int> number(0, 32767);
  const int a = number(random_);
  const int b = number(random_);
  char text[64];
  std::snprintf(text, sizeof text, "%s-%04X-%02X", IpToString(address).c_str(), a, b);
  return text;
}

void FoundDeviceAdder::Create(const NewDevice& spec) {
  DeviceInfo info;
  std::unique_ptr<CIDevice> device;
  // Any other type returns before a device ID is taken.
  if (spec.type == kTypeDvs) {
    // The channel count goes into info before CDVS is built from it.
    info.ChannelCount = spec.channels;
    device = std::make_unique<CDVS>(info);
  } else if (spec.type == kTypeIpCamera) {
    device = std::make_unique<CIPCamera>(info);
  } else {
    return;
  }
  const uint32_t id = store_.TakeDeviceId();
  // An ID of 0 stops the creation; nothing has been stored yet.
  if (id == 0) return;
  device->SetHostType(1);
  device->SetTransSvrHostType(1);
  device->SetProtocol(1);
  device->SetRtspPort(spec.rtspPort);
  device->DeriveHttpPort(spec.rtspPort);
  device->SetHost(IpToString(spec.address).c_str());
  device->SetID(id);
  device->SetName(spec.name.c_str());
  device->SetUser(account_.user.c_str());
  device->SetPassword(account_.password.c_str());
  if (spec.liveStreamMode) device->SetPlayStreamMode(1);
  // Relay devices get the relay as transfer-server host and transfer type 1.
  if (spec.viaRelay) {
    device->SetTransSvrHost(IpToString(spec.relayAddress).c_str());
    device->SetTransType(1);
  }

  // A server and its channels take consecutive IDs.
  std::vector<std::unique_ptr<CChannel>> channels;
  if (spec.type == kTypeDvs) {
    for (int i = 0; i < spec.channels; ++i) {
      const uint32_t channelId = store_.TakeDeviceId();
      // Returning here drops the device and the channels built so far through their unique_ptrs.
      if (channelId == 0) return;
      auto channel = std::make_unique<CChannel>();
      channel->SetName((spec.name + " Channel " + std::to_string(i + 1)).c_str());
      channel->SetChannelNum(i);
      channel->SetID(channelId);
      channel->SetParent(device.get());
      if (spec.liveStreamMode) channel->SetPlayStreamMode(1);
      // The device keeps a raw pointer; the vector keeps ownership until the store accepts them.
      device->AddChannel(channel.get(), i);
      channels.push_back(std::move(channel));
    }
  }
  // The store takes them all, or none and we drop them.
  if (!store_.InsertDevice(device.get())) return;
  // Accepted: the store owns the device and its channels, so the pointers are released, not
  // deleted.
  device.release();
  for (auto& channel : channels) channel.release();
}

void FoundDeviceAdder::AddSearchedDevice(const SearchDeviceRecord& record) {
  if (IsKnown(record.address, record.rtspPort, record.name)) return;
  NewDevice spec;
  spec.type = record.type;
  // A server's count outside 0 to 4 is taken as 1.
  spec.channels = (record.channelCount < 0 || record.channelCount > 4) ? 1 : record.channelCount;
  spec.rtspPort = record.rtspPort;
  spec.address = record.address;
  spec.name = record.macFlag == 1 ? IpToString(record.address) + "_" + record.name : record.name;
  spec.liveStreamMode = true;
  Create(spec);
}

void FoundDeviceAdder::AddHandedOver(const std::vector<SearchDeviceRecord>& records) {
  for (const SearchDeviceRecord& record : records) {
    AddSearchedDevice(record);
    // Logged whether the record was added or skipped.
    WriteLog("%s", record.name.c_str());
  }
}

void FoundDeviceAdder::AddFoundDevice(uint32_t address, uint32_t packed) {
  // Arithmetic shift of the signed word: packed 0x00022A13 gives port 0x22A = 554, type 1 and 3
  // channels.
  const int32_t rtspPort = static_cast<int32_t>(packed) >> 8;
  if (IsKnown(address, rtspPort, {})) return;
  NewDevice spec;
  spec.type = static_cast<int>((packed >> 4) & 0xF);
  const int count = static_cast<int>(packed & 0xF);
  // The four bits allow 0 to 15; above 4 becomes 1.
  spec.channels = count > 4 ? 1 : count;
  spec.rtspPort = rtspPort;
  spec.address = address;
  spec.name = RandomName(address);
  Create(spec);
}

void FoundDeviceAdder::AddAutoCamera(uint32_t cameraAddress, uint32_t relayAddress) {
  NewDevice spec;
  spec.type = kTypeIpCamera;
  // A relay camera is always taken on RTSP port 554.
  spec.rtspPort = 554;
  spec.address = cameraAddress;
  spec.name = RandomName(cameraAddress);
  spec.liveStreamMode = true;
  spec.viaRelay = true;
  spec.relayAddress = relayAddress;
  Create(spec);
}

bool FoundDeviceAdder::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The values are 32-bit words wherever they come from.
  const auto w = static_cast<uint32_t>(wParam);
  // Through uintptr_t the conversion keeps the low 32 bits of lParam's bit pattern.
  const auto l = static_cast<uint32_t>(static_cast<uintptr_t>(lParam));
  if (msg == WM_ADD_SEARCHED_DEVICE) {
    AddFoundDevice(w, l);
    return true;
  }
  if (msg == WM_AUTO_ADD_CAMERA) {
    AddAutoCamera(w, l);
    return true;
  }
  return false;
}

}  // namespace vimra
