// The fifteen operation rights of a user (table USER, column OPERATE) and
// the check every guarded command makes before it runs.
#pragma once

#include <cstdint>

namespace vimra {

enum UserRight : uint32_t {
  RightScheduleConfig = 0x1,
  RightLinkageConfig = 0x2,
  RightLocalConfig = 0x4,
  RightDeviceConfig = 0x8,
  RightUserManage = 0x10,
  RightLogManage = 0x20,
  RightClearAlarm = 0x40,
  RightClearLog = 0x80,
  RightExit = 0x100,
  RightRecord = 0x200,
  RightStopVideo = 0x400,
  RightSnapshot = 0x800,
  RightAudioTalk = 0x1000,
  RightLayout = 0x2000,
  RightWindowState = 0x4000,
};
inline constexpr uint32_t kAllRights = 0x7FFF;

// 1 when the logged-in user (theApp.m_strCurUser) holds a right of `right`,
// read from the database at this call; else 0. With showMessage set a
// refusal is shown to the user. User-interface thread only.
int CheckUserRight(uint32_t right, int showMessage);

}  // namespace vimra
