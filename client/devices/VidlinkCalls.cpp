/*
 * Holds the table of the stream library's own functions and a pointer to the table in force;
 * Vidlink() reads that pointer, and tests repoint it.
 */
#include "VidlinkCalls.h"

namespace vimra {

namespace {

// The entries follow the member order of VidlinkCalls because aggregate initialization is
// positional, so a new member needs its function at the same place.
const VidlinkCalls kLibrary{
    &OVNET_ClientStart,          &OVNET_ClientStart_Trans,   &OVNET_ClientStop,
    &OVNET_ClientStartView,      &OVNET_ClientStopView,      &OVNET_ClientSetWnd,
    &OVNET_ClientStartRecord,    &OVNET_ClientStopRecord,    &OVNET_ClientStartAlarmRecord,
    &OVNET_ClientCapturePicture, &OVNET_ClientPlayAudio,     &OVNET_ClientStopAudio,
    &OVNET_ClientStartTalk,      &OVNET_ClientStopTalk,      &OVNET_GetClientParam,
    &OVNET_ClientPTZCtrl,        &OVNET_ClientSetVideoParam, &OVNET_ClientGetVideoParam,
    &OVNET_ClientRefreshWnd,     &OVNET_ClientStartAlarmOut, &OVNET_ClientStopAlarmOut,
    &OVNET_GetClientState,
};

const VidlinkCalls* g_calls = &kLibrary;

}  // namespace

const VidlinkCalls& LibraryVidlinkCalls() { return kLibrary; }
const VidlinkCalls& Vidlink() { return *g_calls; }
// A null table restores kLibrary, so Vidlink() always has a table to return.
void SetVidlinkCallsForTest(const VidlinkCalls* calls) { g_calls = calls ? calls : &kLibrary; }

}  // namespace vimra
