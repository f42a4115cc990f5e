// SearchDeviceRecord: one device that the search tool hands to the client,
// 112 bytes on the wire, little-endian, records back to back.
//
//   0   4  IPv4 address, first octet in the most significant byte
//   4   4  RTSP port
//   8   1  device type, signed: 1 video server, 3 IP camera
//   9   1  channel count, signed
//  10 100  name, ending at the first zero byte
// 110   1  1: the name is made from the device's MAC address
// 111   1  not read
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vimra {

inline constexpr size_t kSearchDeviceRecordSize = 112;
inline constexpr size_t kMaxHandoverRecords = 300;
inline constexpr size_t kMaxHandoverBytes = kSearchDeviceRecordSize * kMaxHandoverRecords;  // 33,600

struct SearchDeviceRecord {
  uint32_t address = 0;
  int32_t rtspPort = 0;
  int8_t type = 0;
  int8_t channelCount = 0;
  std::string name;  // UTF-8
  uint8_t macFlag = 0;
};

// Reads one record from 112 bytes.
SearchDeviceRecord DecodeSearchDeviceRecord(const uint8_t* bytes);
// The whole records of a hand-over; a trailing partial record is ignored.
std::vector<SearchDeviceRecord> DecodeSearchDeviceRecords(const uint8_t* data, size_t size);

// A name as a device or another program wrote it: UTF-8 when it is (a
// character cut at the end of the field is dropped), else GBK.
std::string DeviceNameText(std::string_view bytes);

}  // namespace vimra
