// One device of the broadcast tool: a video server (type 1) or IP camera
// (type 3) of the [Device] table. The device list's row owns it; a row of
// the broadcast list points to the same record.
#pragma once

#include <cstdint>
#include <string>

#include "DoorCommands.h"
#include "OVAudio.h"

namespace vimra::herald {

// Alarm marks an outside controller sends (AlarmCopyData).
inline constexpr uint16_t kInfraredAlarm = 2;
inline constexpr uint16_t kEmergencyAlarm = 4;

struct BroadcastDevice {
  std::string key;  // the decimal device id, by which alarm marks and custom.ini find it
  std::string host;
  std::string name;
  uint16_t rtspPort = 0;
  uint16_t alarmMarks = 0;
  uint32_t id = 0;
  bool inBroadcast = false;
  size_t row = 0;  // in the device list
  int doorState = kDoorUnknown;
  OVAudioHandle stream = 0;  // the running broadcast stream, 0 for none
};

}  // namespace vimra::herald
