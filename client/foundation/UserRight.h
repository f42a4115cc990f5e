// The fifteen operation rights of a user (table USER, column OPERATE) and
// the check every guarded command makes before it runs.
#pragma once

#include <cstddef>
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

// The rights in the order the user manager's tree shows them, with the
// language text of each caption. RightExit stands last although its bit
// lies between RightClearLog and RightRecord.
struct RightItem {
  uint32_t bit;
  int captionText;
};
inline constexpr RightItem kRightTree[] = {
    {RightScheduleConfig, 217}, {RightLinkageConfig, 218}, {RightLocalConfig, 219}, {RightDeviceConfig, 228},
    {RightUserManage, 221},     {RightLogManage, 222},     {RightClearAlarm, 223},  {RightClearLog, 224},
    {RightRecord, 307},         {RightStopVideo, 308},     {RightSnapshot, 309},    {RightAudioTalk, 310},
    {RightLayout, 311},         {RightWindowState, 312},   {RightExit, 225},
};
inline constexpr size_t kRightCount = sizeof(kRightTree) / sizeof(kRightTree[0]);

// 1 when the logged-in user (theApp.m_strCurUser) holds a right of `right`,
// read from the database at this call, for the super user as for anyone;
// else 0. A query that cannot be run shows "Reading the database failed"
// whatever showMessage says; a missing row refuses silently; a refused
// right shows "No access right" only with showMessage set.
// User-interface thread only.
int CheckUserRight(uint32_t right, int showMessage);

}  // namespace vimra
