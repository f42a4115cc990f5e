// The stream library calls that device objects make, gathered in one table
// so that tests can see the arguments and stand in for the library where a
// request needs more of a device than the simulator offers. In the program
// the table holds the library's own functions.
//
// Threads: the table is read on the user-interface thread; a test swaps it
// only while no device operation runs.
#pragma once

#include "Vidlink.h"

namespace vimra {

struct VidlinkCalls {
  decltype(&OVNET_ClientStart) ClientStart;
  decltype(&OVNET_ClientStart_Trans) ClientStart_Trans;
  decltype(&OVNET_ClientStop) ClientStop;
  decltype(&OVNET_ClientStartView) ClientStartView;
  decltype(&OVNET_ClientStopView) ClientStopView;
  decltype(&OVNET_ClientSetWnd) ClientSetWnd;
  decltype(&OVNET_ClientStartRecord) ClientStartRecord;
  decltype(&OVNET_ClientStopRecord) ClientStopRecord;
  decltype(&OVNET_ClientStartAlarmRecord) ClientStartAlarmRecord;
  decltype(&OVNET_ClientCapturePicture) ClientCapturePicture;
  decltype(&OVNET_ClientPlayAudio) ClientPlayAudio;
  decltype(&OVNET_ClientStopAudio) ClientStopAudio;
  decltype(&OVNET_ClientStartTalk) ClientStartTalk;
  decltype(&OVNET_ClientStopTalk) ClientStopTalk;
  decltype(&OVNET_GetClientParam) GetClientParam;
  decltype(&OVNET_ClientPTZCtrl) ClientPTZCtrl;
  decltype(&OVNET_ClientSetVideoParam) ClientSetVideoParam;
  decltype(&OVNET_ClientGetVideoParam) ClientGetVideoParam;
  decltype(&OVNET_ClientRefreshWnd) ClientRefreshWnd;
  decltype(&OVNET_ClientStartAlarmOut) ClientStartAlarmOut;
  decltype(&OVNET_ClientStopAlarmOut) ClientStopAlarmOut;
  decltype(&OVNET_GetClientState) GetClientState;
};

// The library's own functions.
const VidlinkCalls& LibraryVidlinkCalls();
// The table in force.
const VidlinkCalls& Vidlink();
// Tests: puts another table in force; nullptr restores the library's.
void SetVidlinkCallsForTest(const VidlinkCalls* calls);

}  // namespace vimra
