// The device model: settings, change bits and the family of video servers,
// channels and IP cameras. User-interface thread only.
#include "CIDevice.h"

#include "LangPack.h"

namespace vimra {

namespace {

// An empty string that outlives every call, so CChannel getters without a parent can return a
// reference to it.
const std::string kNoText;

}  // namespace

// The two marks are reset with atomic stores because the status callback writes them from the
// library's threads. The other fields are plain and belong to the user-interface thread.
void StreamLink::Clear() {
  handle = nullptr;
  view = recording = audio = talk = ptz = 0;
  refused.store(0);
  recordEnded.store(0);
}

CIDevice::CIDevice() = default;

CIDevice::CIDevice(const DeviceInfo& info) : info_(info) {}

// Disconnect returns at once for a link without a client. Stopping both clients here ends every
// library thread that holds a link's address as its user value before links_ is destroyed.
CIDevice::~CIDevice() {
  Disconnect(0);
  Disconnect(1);
}

// A value equal to the stored one leaves both the field and the change mask as they are. A bit of
// 0 stores the value but marks nothing.
template <typename T>
void CIDevice::Store(T& field, const T& value, uint32_t bit) {
  if (field == value) return;
  field = value;
  Mark(bit);
}

// A null text is ignored and the field keeps its value. An empty text is stored like any other.
void CIDevice::StoreText(std::string& field, const char* text, uint32_t bit) {
  if (text) Store(field, std::string(text), bit);
}

int32_t CIDevice::GetType() const { return info_.Type; }

// Types outside the range kTypeDvs to kTypeIpCamera are ignored. Unlike Store, this marks kGeneral
// even when the type is unchanged.
void CIDevice::SetType(int32_t type) {
  if (type < kTypeDvs || type > kTypeIpCamera) return;
  info_.Type = type;
  Mark(change::kGeneral);
}

// Every type other than channel and DVS, an IP camera included, gets the third string.
std::string CIDevice::GetTypeName() const {
  switch (GetType()) {
    case kTypeChannel: return lang::GetLangString(150);
    case kTypeDvs: return lang::GetLangString(151);
    default: return lang::GetLangString(239);
  }
}

uint32_t CIDevice::GetID() const { return info_.ID; }

// ID 0 is refused. Any other ID marks kGeneral, even the current one.
void CIDevice::SetID(uint32_t id) {
  if (id == 0) return;
  info_.ID = id;
  Mark(change::kGeneral);
}

uint32_t CIDevice::GetParentID() const { return info_.ParentID; }
const std::string& CIDevice::GetName() const { return info_.Name; }
void CIDevice::SetName(const char* name) { StoreText(info_.Name, name, change::kName); }
int32_t CIDevice::GetHostType() const { return info_.HostType; }

// Only host kinds 1 and 2 are accepted. Any other value leaves the field and the mask unchanged.
void CIDevice::SetHostType(int32_t kind) {
  if (kind == 1 || kind == 2) Store(info_.HostType, kind, change::kHost);
}

int32_t CIDevice::GetParentRegionID() const { return info_.ParentRegionID; }
void CIDevice::SetParentRegionID(int32_t id) { Store(info_.ParentRegionID, id, change::kGeneral); }
const std::string& CIDevice::GetHost() const { return info_.Host; }
void CIDevice::SetHost(const char* host) { StoreText(info_.Host, host, change::kHost); }
int32_t CIDevice::GetRtspPort() const { return info_.RtspPort; }
void CIDevice::SetRtspPort(int32_t port) { Store(info_.RtspPort, port, change::kRtspPort); }
int32_t CIDevice::GetHttpPort() const { return info_.HttpPort; }

// The 554 case marks kHttpPort even when the port is already 80. Any other port is rtspPort -
// 2000: 8554 gives 6554, and 1000 gives -1000 by the unsigned wrap, with no signed overflow.
void CIDevice::DeriveHttpPort(int32_t rtspPort) {
  if (rtspPort == 554) {
    info_.HttpPort = 80;
    Mark(change::kHttpPort);
    return;
  }
  // Wrapping arithmetic: the port comes from a typed field without a range.
  Store(info_.HttpPort, static_cast<int32_t>(static_cast<uint32_t>(rtspPort) - 2000u), change::kHttpPort);
}

int32_t CIDevice::GetPlayStreamMode() const { return info_.PlayStreamMode; }
void CIDevice::SetPlayStreamMode(int32_t mode) { Store(info_.PlayStreamMode, mode, change::kPlayStreamMode); }
int32_t CIDevice::GetRecStreamMode() const { return info_.RecStreamMode; }
void CIDevice::SetRecStreamMode(int32_t mode) { Store(info_.RecStreamMode, mode, change::kRecStreamMode); }
int32_t CIDevice::GetProtocol() const { return info_.Protocol; }
void CIDevice::SetProtocol(int32_t transport) { Store(info_.Protocol, transport, change::kProtocol); }
const std::string& CIDevice::GetDescribe() const { return info_.Describe; }
void CIDevice::SetDescribe(const char* text) { StoreText(info_.Describe, text, change::kDescribe); }
const std::string& CIDevice::GetUser() const { return info_.User; }
void CIDevice::SetUser(const char* user) { StoreText(info_.User, user, change::kUser); }
const std::string& CIDevice::GetPassword() const { return info_.Password; }
void CIDevice::SetPassword(const char* password) { StoreText(info_.Password, password, change::kPassword); }
int32_t CIDevice::GetChannelCount() const { return info_.ChannelCount; }
int32_t CIDevice::GetChannelNum() const { return info_.ChannelNum; }
void CIDevice::SetChannelNum(int32_t number) { Store(info_.ChannelNum, number, change::kChannelNum); }

// An out-of-range kind answers 0, the same as an unset slot.
int32_t CIDevice::GetTriggerID(int kind) const {
  if (kind < 0 || kind >= kTriggerSlots) return 0;
  return info_.TriggerID[kind];
}

// Returns 0 only for an out-of-range kind. Otherwise it returns 1, whether or not the value
// changed.
int CIDevice::SetTriggerID(int kind, int32_t id) {
  if (kind < 0 || kind >= kTriggerSlots) return 0;
  // Only the two stored kinds have a change bit.
  const uint32_t bit = kind == kAlarmKindMotion  ? change::kTriggerMotion
                       : kind == kAlarmKindInput ? change::kTriggerInput
                                                 : 0;
  Store(info_.TriggerID[kind], id, bit);
  return 1;
}

int32_t CIDevice::GetRecScheduleID() const { return info_.RecScheduleID; }
void CIDevice::SetRecScheduleID(int32_t id) { Store(info_.RecScheduleID, id, change::kGeneral); }
int32_t CIDevice::GetTransType() const { return info_.TransType; }
void CIDevice::SetTransType(int32_t value) { Store(info_.TransType, value, change::kTransType); }
const std::string& CIDevice::GetTransSvrHost() const { return info_.TransSvrHost; }
void CIDevice::SetTransSvrHost(const char* host) { StoreText(info_.TransSvrHost, host, change::kRelayHost); }
int32_t CIDevice::GetTransSvrPort() const { return info_.TransSvrPort; }
void CIDevice::SetTransSvrPort(int32_t port) { Store(info_.TransSvrPort, port, change::kRelayPort); }
int32_t CIDevice::GetRelayChannel() const { return info_.RelayChannel; }
void CIDevice::SetRelayChannel(int32_t channel) { Store(info_.RelayChannel, channel, change::kRelayChannel); }
int32_t CIDevice::GetTransSvrHostType() const { return info_.TransSvrHostType; }

// The same rule as SetHostType: only kinds 1 and 2 are stored, and they share the kRelayHost bit
// with SetTransSvrHost.
void CIDevice::SetTransSvrHostType(int32_t kind) {
  if (kind == 1 || kind == 2) Store(info_.TransSvrHostType, kind, change::kRelayHost);
}

int32_t CIDevice::GetParentGroupID() const { return info_.ParentGroupID; }
void CIDevice::SetParentGroupID(int32_t id) { Store(info_.ParentGroupID, id, change::kParentGroup); }
int32_t CIDevice::GetGroupSeq() const { return info_.GroupSeq; }
void CIDevice::SetGroupSeq(int32_t position) { Store(info_.GroupSeq, position, change::kGroupSeq); }
// Reads the same Describe field as GetDescribe. SetDescription, however, marks kGeneral instead of
// kDescribe, so the bit seen depends on which setter an editor used.
const std::string& CIDevice::GetDescription() const { return info_.Describe; }
void CIDevice::SetDescription(const char* text) { StoreText(info_.Describe, text, change::kGeneral); }
void CIDevice::SetBackgroundRecord(int32_t flag) { Store(info_.BackgroundRecord, flag, change::kGeneral); }
int32_t CIDevice::GetBackgroundRecord() const { return info_.BackgroundRecord; }

// Copies the stored record as it is. For a channel, the copy holds the channel's own fields, not
// the parent values its overridden getters return. A null out does nothing.
void CIDevice::GetDeviceInfo(DeviceInfo* out) const {
  if (out) *out = info_;
}

// The view tag lives outside DeviceInfo and has no change bit.
int32_t CIDevice::GetViewTag() const { return viewTag_; }
void CIDevice::SetViewTag(int32_t tag) { viewTag_ = tag; }

// Base answers for a device with no family: no channels, adding one fails with -1, no parent, and
// SetParent refuses with 0.
CIDevice* CIDevice::GetChannel(int) const { return nullptr; }
int CIDevice::AddChannel(CIDevice*, int) { return -1; }
CIDevice* CIDevice::GetParent() const { return nullptr; }
int CIDevice::SetParent(CIDevice*) { return 0; }

// ---- CDVS

CDVS::CDVS() { InitType(kTypeDvs); }
CDVS::CDVS(const DeviceInfo& info) : CIDevice(info) { InitType(kTypeDvs); }

// Slots 0 to 3. A slot never filled answers null.
CIDevice* CDVS::GetChannel(int index) const {
  if (index < 0 || index > 3) return nullptr;
  return channels_[index];
}

// Index -1 appends at channelCount_. Because a replacement also counts, replacing slot 0 of a
// server that has one channel makes the count 2, so the next append lands in slot 2. Once the
// count reaches 4, appends fail even if some slots are still null.
int CDVS::AddChannel(CIDevice* channel, int index) {
  if (index == -1) {
    if (channelCount_ >= 4) return -1;
    index = channelCount_;
  } else if (index < 0 || index > 3) {
    return -1;
  }
  channels_[index] = channel;
  // The count grows even when a place was replaced: it counts additions,
  // as the stored ChannelCount of a server does.
  ++channelCount_;
  // ChannelCount only ever grows here, keeping the larger of the stored value and the additions.
  // No change bit is set.
  if (channelCount_ > info_.ChannelCount) info_.ChannelCount = channelCount_;
  return 0;
}

// ---- CChannel

CChannel::CChannel() { InitType(kTypeChannel); }
CChannel::CChannel(const DeviceInfo& info) : CIDevice(info) { InitType(kTypeChannel); }

// Each value is read live from the parent, so a later change on the server shows at once. Without
// a parent, the answer is 0.
uint32_t CChannel::GetParentID() const { return parent_ ? parent_->GetID() : 0; }
int32_t CChannel::GetHostType() const { return parent_ ? parent_->GetHostType() : 0; }
int32_t CChannel::GetParentRegionID() const { return parent_ ? parent_->GetParentRegionID() : 0; }
const std::string& CChannel::GetHost() const { return parent_ ? parent_->GetHost() : kNoText; }
int32_t CChannel::GetRtspPort() const { return parent_ ? parent_->GetRtspPort() : 0; }
int32_t CChannel::GetHttpPort() const { return parent_ ? parent_->GetHttpPort() : 0; }
const std::string& CChannel::GetUser() const { return parent_ ? parent_->GetUser() : kNoText; }
const std::string& CChannel::GetPassword() const { return parent_ ? parent_->GetPassword() : kNoText; }
int32_t CChannel::GetTransType() const { return parent_ ? parent_->GetTransType() : 0; }
const std::string& CChannel::GetTransSvrHost() const { return parent_ ? parent_->GetTransSvrHost() : kNoText; }
int32_t CChannel::GetTransSvrPort() const { return parent_ ? parent_->GetTransSvrPort() : 0; }
CIDevice* CChannel::GetParent() const { return parent_; }

// The parent can be set only once. A second call, or a null server, returns 0 and keeps the first
// parent. ParentID is copied now, so a later SetID on the server is seen by GetParentID but not by
// GetDeviceInfo.
int CChannel::SetParent(CIDevice* server) {
  if (parent_ || !server) return 0;
  parent_ = server;
  info_.ParentID = server->GetID();
  return 1;
}

// ---- CIPCamera

CIPCamera::CIPCamera() { InitType(kTypeIpCamera); }
CIPCamera::CIPCamera(const DeviceInfo& info) : CIDevice(info) { InitType(kTypeIpCamera); }

}  // namespace vimra
