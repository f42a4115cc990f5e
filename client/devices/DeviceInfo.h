// The stored settings of one device: one row of table Device, plus four
// trigger slots and a relay channel that have no column. A plain value,
// copied as a whole. Texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vimra {

// Device types (DeviceInfo::Type).
inline constexpr int32_t kTypeDvs = 1;      // video server: channels, no stream of its own
inline constexpr int32_t kTypeChannel = 2;  // a video server's channel
inline constexpr int32_t kTypeIpCamera = 3;

// Alarm kinds that index DeviceInfo::TriggerID; only these two are stored.
inline constexpr int kAlarmKindMotion = 0;
inline constexpr int kAlarmKindInput = 1;
inline constexpr int kTriggerSlots = 6;

struct DeviceInfo {
  int32_t Type = kTypeChannel;
  uint32_t ID = 0;           // a multiple of 10
  uint32_t ParentID = 0;     // a channel's video server, else 0
  int32_t ChannelNum = 0;    // stream path number; the second stream is ChannelNum + 4
  int32_t ChannelCount = 0;  // video server: at most 4
  int32_t ParentRegionID = 0;
  int32_t HostType = 1;  // 1 IPv4 address text, 2 domain name
  std::string Host;
  int32_t Protocol = 1;  // library transport: 0 RTP over UDP, 1 interleaved TCP, 2 UDP push
  int32_t HttpPort = 80;
  int32_t RtspPort = 554;
  std::string Name;
  std::string Describe;
  std::string User;
  std::string Password;
  int32_t PlayStreamMode = 0;  // link of live view: 0 first, 1 second stream
  int32_t RecStreamMode = 0;   // link of recording
  int32_t BackgroundRecord = 0;
  int32_t RecScheduleID = 0;                       // 0 none
  std::array<int32_t, kTriggerSlots> TriggerID{};  // per alarm kind; 0 none
  int32_t ParentGroupID = 0;
  int32_t GroupSeq = -1;
  int32_t TransSvrHostType = 1;
  int32_t TransType = 0;  // 0 direct, anything else through the relay server
  std::string TransSvrHost;
  int32_t TransSvrPort = 554;
  int32_t RelayChannel = 0;  // no column; set only by a whole-record copy

  bool operator==(const DeviceInfo&) const = default;
};

// ChangeMask bits: what a device's setters changed since an editor last
// cleared the mask. The device store's UpdateDevice reads them.
namespace change {
inline constexpr uint32_t kGeneral = 0x1;  // type, id, region, schedule, description, record flag
inline constexpr uint32_t kHost = 0x2;     // host or its kind
inline constexpr uint32_t kName = 0x4;
inline constexpr uint32_t kHttpPort = 0x8;
inline constexpr uint32_t kRtspPort = 0x10;
inline constexpr uint32_t kDescribe = 0x20;
inline constexpr uint32_t kUser = 0x40;
inline constexpr uint32_t kPassword = 0x80;
inline constexpr uint32_t kPlayStreamMode = 0x100;
inline constexpr uint32_t kRecStreamMode = 0x200;
inline constexpr uint32_t kProtocol = 0x400;
inline constexpr uint32_t kChannelNum = 0x800;
inline constexpr uint32_t kTriggerMotion = 0x1000;
inline constexpr uint32_t kTriggerInput = 0x2000;
inline constexpr uint32_t kRelayHost = 0x4000;  // relay host or its kind
inline constexpr uint32_t kRelayPort = 0x8000;
inline constexpr uint32_t kTransType = 0x10000;
inline constexpr uint32_t kRelayChannel = 0x20000;
inline constexpr uint32_t kParentGroup = 0x40000;
inline constexpr uint32_t kGroupSeq = 0x80000;
}  // namespace change

}  // namespace vimra
