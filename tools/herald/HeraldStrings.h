// The broadcast tool's language texts: ids and the built-in English texts
// (a language file, "Broadcast.ini" maps them, may replace any of them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "LangPack.h"

namespace vimra::herald {

enum HeraldText : uint32_t {
  kTextDeviceList = 141,
  kTextBroadcastList = 142,
  kTextBroadcastDevices = 143,
  kTextDoorOpen = 144,
  kTextDoorClosed = 145,
  kTextDoorStateFailed = 146,
  kTextUnlocked = 147,
  kTextUnlockFailed = 148,
  kTextCloseDoorFirst = 149,
  kTextLocked = 150,
  kTextLockFailed = 151,
  kTextSwitchedOn = 152,
  kTextSwitchOnFailed = 153,
  kTextSwitchedOff = 154,
  kTextSwitchOffFailed = 155,
  kTextAskAddAll = 156,
  kTextTip = 157,
  kTextAskRemoveAll = 158,
  kTextAddADevice = 159,
  kTextStopBroadcast = 160,
  kTextStartBroadcast = 161,
  kTextInfraredAlarm = 162,
  kTextEmergencyAlarm = 163,
};

extern const lang::BuiltinString kHeraldStrings[];
extern const size_t kHeraldStringCount;

}  // namespace vimra::herald
