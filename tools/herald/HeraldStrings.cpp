/*
 * Pairs each HeraldText id with its built-in English text, the text used when no language file
 * replaces it. The header declares the array without a bound, so the count is exported beside it.
 */
#include "HeraldStrings.h"

namespace vimra::herald {

// The ids need not run in order here. Each entry stands on its own pair, so an id left out of the
// table has no built-in text.
const lang::BuiltinString kHeraldStrings[] = {
    {kTextDeviceList, "Device list"},
    {kTextBroadcastList, "Broadcast list"},
    {kTextBroadcastDevices, "Voice broadcast devices"},
    {kTextDoorOpen, "Open"},
    {kTextDoorClosed, "Closed"},
    {kTextDoorStateFailed, "Getting the door state failed!"},
    {kTextUnlocked, "Unlocked!"},
    {kTextUnlockFailed, "Unlock failed!"},
    {kTextCloseDoorFirst, "Make sure the door is closed before locking!"},
    {kTextLocked, "Locked!"},
    {kTextLockFailed, "Lock failed!"},
    {kTextSwitchedOn, "Switched on!"},
    {kTextSwitchOnFailed, "Switching on failed!"},
    {kTextSwitchedOff, "Switched off!"},
    {kTextSwitchOffFailed, "Switching off failed!"},
    {kTextAskAddAll, "Are you sure add all devices to broadcast list?"},
    {kTextTip, "Tip"},
    {kTextAskRemoveAll, "Are you sure remove all devices from broadcast list?"},
    {kTextAddADevice, "Please add a device to broadcast list!"},
    {kTextStopBroadcast, "Stop Broadcast"},
    {kTextStartBroadcast, "Start Broadcast"},
    {kTextInfraredAlarm, "Infrared alarm present"},
    {kTextEmergencyAlarm, "Emergency alarm present"},
};
// The count must be computed here, where the array's size is known. Adding or removing an entry
// changes the count with no other edit.
const size_t kHeraldStringCount = sizeof kHeraldStrings / sizeof kHeraldStrings[0];

}  // namespace vimra::herald
