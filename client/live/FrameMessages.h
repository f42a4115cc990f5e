// The main frame's window messages: their numbers, and the rules of its
// dispatch without any window, over IFrameCalls. The frame's WindowProc
// hands every message here first; the few that concern its own windows
// (pop-out, tab changes) it handles itself.
//
// Order of the checks: a device status message (11024 + device id) of a
// device in the map is decoded; then the two window-state changes are
// refused to users without the window-state right; then the private
// messages; then the default handling.
//
// Messages that named a device by pointer carry its id: the device is looked
// up when the message is handled, and one that went meanwhile is skipped.
// None of these messages reaches the frame from another program.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "CIDevice.h"
#include "DeviceMessages.h"
#include "FrameCalls.h"
#include "LiveViewMessages.h"
#include "Window.h"

namespace vimra {

// System messages that reach the frame from its window's state changes.
inline constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uintptr_t SC_MINIMIZE = 0xF020;
inline constexpr uintptr_t SC_MAXIMIZE = 0xF030;
inline constexpr uintptr_t SC_RESTORE = 0xF120;

// The frame's private messages (wParam, lParam).
inline constexpr uint32_t WM_SCHEDULE_DELETED = WM_USER + 33;  // schedule id, 0
inline constexpr uint32_t WM_TRIGGER_DELETED = WM_USER + 34;   // trigger id, 0
inline constexpr uint32_t WM_ALARM_POPUP = WM_USER + 60;       // device id, 0
inline constexpr uint32_t WM_ALARM_EMAP = WM_USER + 61;        // device id, 0
inline constexpr uint32_t WM_ALARM_RECORD = WM_USER + 62;      // device id, seconds of alarm recording
// WM_TAB_POPOUT, WM_POPPANE_CLOSED and WM_SCREEN_TAB_CHANGED are the live
// view's (LiveViewMessages.h).
// WM_PLAY_DEVICE, WM_DEVICE_CONFIG, WM_DEVICE_SELECTED and WM_DEVICE_RECORD
// are the device windows' (DeviceMessages.h), WM_DEVICE_VIEWSTATE the
// device's (CIDevice.h); all carry a device id.
inline constexpr uint32_t WM_RECORD_INFO = WM_USER + 110;  // packed drive and day, 1 delete else mark

// Play modes of the frame.
inline constexpr int kFreePlay = 1;
inline constexpr int kPatrolPlay = 2;

// Device status classes and the values the frame acts on.
inline constexpr int kStatusConnection = 1;
inline constexpr int kStatusMotion = 2;
inline constexpr int kStatusAlarmInput = 4;
inline constexpr int kStatusRecord = 6;
inline constexpr int kStatusTalk = 8;
inline constexpr int kConnectionGaveUp = 5;
inline constexpr int kRecordStarted = 0;
inline constexpr int kRecordStopped = 1;
inline constexpr int kRecordPacketEnded = 4;

// What the dispatch leaves to the caller.
enum class FrameMessageResult {
  kDefault,  // go on to the default handling
  kRefused,  // dropped; the window procedure answers 0
};

// True for the two window-state changes that need the window-state right:
// a double click on the title bar, and the system commands minimise and
// restore (other system commands are not tested).
bool IsWindowStateChange(uint32_t msg, uintptr_t wParam);

// Decodes one device status notification of a device in the map.
void HandleDeviceStatus(IFrameCalls& frame, CIDevice* device, uintptr_t wParam, intptr_t lParam);

// The dispatch of one message, in the order above.
FrameMessageResult DispatchFrameMessage(IFrameCalls& frame, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// WM_RECORD_INFO's packed value: the drive letter in bits 0-7, the year
// since 1980 in bits 8-15, the month in bits 16-19, the day in bits 20-24.
struct RecordInfoDay {
  char drive = 0;
  std::string section;  // "YYYY-MM-DD"
};
RecordInfoDay DecodeRecordInfo(uintptr_t packed);
// The day's section of the drive's record_info.ini: deleted (flag 1) or
// marked with "delete dir" = "1". Nothing for a drive that is not mapped.
void ApplyRecordInfo(uintptr_t packed, intptr_t flag);

}  // namespace vimra
