#include "DeviceFakes.h"

#include <cstdint>
#include <string>

namespace vimra::test {

namespace {

// The one live FakeVidlink; F() dereferences it, so every table function needs an instance alive.
FakeVidlink* g_current = nullptr;
// Fake handles point into this buffer; only their addresses are used, never the contents.
char g_handleSpace[1024];

FakeVidlink& F() { return *g_current; }

// The client number comes from ClientOf, and arg is 0 for calls that carry none.
void Record(const char* name, OVNET_HANDLE h, intptr_t arg = 0) { F().calls.push_back({name, F().ClientOf(h), arg}); }

// Records a call on a client and answers it: the library's answer when
// forwarding, else the result set for the name.
template <typename Real, typename... Args>
int32_t Answer(const char* name, Real real, OVNET_HANDLE h, intptr_t arg, Args... args) {
  Record(name, h, arg);
  // In forward mode the remaining arguments go to the library unchanged; the recorded arg may
  // repeat one of them, as Ptz records its command and also passes it.
  if (F().forward) return real(h, args...);
  return F().Result(name);
}

OVNET_HANDLE Start(const OVNET_ClientInfo* info) {
  // The start info is stored before the outcome is known, so failed starts are kept too.
  F().starts.push_back(*info);
  // The library's handle in forward mode, null when starts are set to fail, else the next fake
  // handle; a null handle is recorded as client 0.
  OVNET_HANDLE h = F().forward ? OVNET_ClientStart(info) : F().failStarts ? nullptr : F().NewHandle();
  Record("ClientStart", h);
  return h;
}

OVNET_HANDLE StartTrans(const OVNET_ClientInfo* info, const char* host, int32_t port, int32_t channel, const char* user,
                        const char* password, int32_t useRelay) {
  F().starts.push_back(*info);
  // The connection arguments are kept in their own list beside the start info.
  F().transStarts.push_back({host, user, password, port, channel, useRelay});
  OVNET_HANDLE h = F().forward      ? OVNET_ClientStart_Trans(info, host, port, channel, user, password, useRelay)
                   : F().failStarts ? nullptr
                                    : F().NewHandle();
  Record("ClientStart_Trans", h);
  return h;
}

int32_t Stop(OVNET_HANDLE h) { return Answer("ClientStop", &OVNET_ClientStop, h, 0); }
int32_t StartView(OVNET_HANDLE h) { return Answer("ClientStartView", &OVNET_ClientStartView, h, 0); }
int32_t StopView(OVNET_HANDLE h) { return Answer("ClientStopView", &OVNET_ClientStopView, h, 0); }
int32_t SetWnd(OVNET_HANDLE h, OVNET_HWND w) {
  // The window pointer is recorded as the arg so tests can see which window a client was given.
  return Answer("ClientSetWnd", &OVNET_ClientSetWnd, h, reinterpret_cast<intptr_t>(w), w);
}
int32_t StartRecord(OVNET_HANDLE h, const char* path, int32_t s) {
  return Answer("ClientStartRecord", &OVNET_ClientStartRecord, h, s, path, s);
}
int32_t StopRecord(OVNET_HANDLE h) { return Answer("ClientStopRecord", &OVNET_ClientStopRecord, h, 0); }
int32_t StartAlarmRecord(OVNET_HANDLE h, const char* path, int32_t s) {
  return Answer("ClientStartAlarmRecord", &OVNET_ClientStartAlarmRecord, h, s, path, s);
}
int32_t Capture(OVNET_HANDLE h, const char* path) {
  return Answer("ClientCapturePicture", &OVNET_ClientCapturePicture, h, 0, path);
}
int32_t PlayAudio(OVNET_HANDLE h) { return Answer("ClientPlayAudio", &OVNET_ClientPlayAudio, h, 0); }
int32_t StopAudio(OVNET_HANDLE h) { return Answer("ClientStopAudio", &OVNET_ClientStopAudio, h, 0); }
int32_t StartTalk(OVNET_HANDLE h) { return Answer("ClientStartTalk", &OVNET_ClientStartTalk, h, 0); }
// Returns nothing, so no set result is consulted; only the record and the forwarded call happen.
void StopTalk(OVNET_HANDLE h) {
  Record("ClientStopTalk", h);
  if (F().forward) OVNET_ClientStopTalk(h);
}
int32_t ClientParam(OVNET_HANDLE h, OVNET_ClientParam* p) {
  return Answer("GetClientParam", &OVNET_GetClientParam, h, 0, p);
}
int32_t Ptz(OVNET_HANDLE h, int32_t command, int32_t speed) {
  return Answer("ClientPTZCtrl", &OVNET_ClientPTZCtrl, h, command, command, speed);
}
int32_t SetVideo(OVNET_HANDLE h, int32_t a, int32_t b, int32_t c, int32_t kind) {
  return Answer("ClientSetVideoParam", &OVNET_ClientSetVideoParam, h, kind, a, b, c, kind);
}
int32_t GetVideo(OVNET_HANDLE h, uint8_t* a, uint8_t* b, uint8_t* c) {
  return Answer("ClientGetVideoParam", &OVNET_ClientGetVideoParam, h, 0, a, b, c);
}
int32_t Refresh(OVNET_HANDLE h) { return Answer("ClientRefreshWnd", &OVNET_ClientRefreshWnd, h, 0); }
int32_t AlarmOutOn(OVNET_HANDLE h) { return Answer("ClientStartAlarmOut", &OVNET_ClientStartAlarmOut, h, 0); }
int32_t AlarmOutOff(OVNET_HANDLE h) { return Answer("ClientStopAlarmOut", &OVNET_ClientStopAlarmOut, h, 0); }
int32_t State(OVNET_HANDLE h) {
  Record("GetClientState", h);
  if (F().forward) return OVNET_GetClientState(h);
  // Not routed through Answer: a null handle gets its own fixed answer and any fake handle gets
  // clientState, not the per-name result.
  return h ? F().clientState : 0xFFFF;
}

// Aggregate initialisation fills VidlinkCalls positionally, so this order must follow the order of
// its fields.
const VidlinkCalls kFakeCalls{
    &Start,       &StartTrans,  &Stop,       &StartView,        &StopView,
    &SetWnd,      &StartRecord, &StopRecord, &StartAlarmRecord, &Capture,
    &PlayAudio,   &StopAudio,   &StartTalk,  &StopTalk,         &ClientParam,
    &Ptz,         &SetVideo,    &GetVideo,   &Refresh,          &AlarmOutOn,
    &AlarmOutOff, &State,
};

}  // namespace

FakeVidlink::FakeVidlink(bool fwd) : forward(fwd) {
  // g_current is set before the table is installed, so no call through the table finds it null.
  g_current = this;
  SetVidlinkCallsForTest(&kFakeCalls);
}

FakeVidlink::~FakeVidlink() {
  // Undoes the constructor in reverse: the table is withdrawn before the instance pointer is
  // cleared.
  SetVidlinkCallsForTest(nullptr);
  g_current = nullptr;
}

FakeVidlink& FakeVidlink::Current() { return *g_current; }

int32_t FakeVidlink::Result(const std::string& name) const {
  auto it = results_.find(name);
  // Names with no set result answer 1.
  return it == results_.end() ? 1 : it->second;
}

std::vector<FakeVidlink::Call> FakeVidlink::CallsOf(const std::string& name) const {
  std::vector<Call> out;
  for (const Call& c : calls)
    if (c.name == name) out.push_back(c);
  return out;
}

int FakeVidlink::ClientOf(OVNET_HANDLE h) const {
  if (!h) return 0;
  const char* p = static_cast<const char*>(h);
  // Handles from NewHandle start at offset 1, so the strict lower bound excludes none of them; any
  // address outside the buffer, such as a library handle, gives -1.
  if (p > g_handleSpace && p < g_handleSpace + sizeof g_handleSpace) return static_cast<int>(p - g_handleSpace);
  return -1;
}

OVNET_HANDLE FakeVidlink::NewHandle() {
  // handles_ is incremented first, so the first handle is g_handleSpace + 1, client 1.
  ++handles_;
  return g_handleSpace + handles_;
}

// ---- FakeMainFrame

int FakeMainFrame::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) ++n;
  return n;
}

void FakeMainFrame::Add(const std::string& name, CIDevice* device, const std::string& args) {
  // Callers begin args with a blank, giving for example "ReconnectDevice 7 live 1 record 0".
  calls.push_back(name + " " + std::to_string(device->GetID()) + args);
}

void FakeMainFrame::StopLiveView(int screen, CIDevice* device) {
  Add("StopLiveView", device, " screen " + std::to_string(screen));
  // Besides recording, it stops the device's view, so the device's own stop runs and its library
  // calls are recorded.
  device->StopView();
}

void FakeMainFrame::ReconnectDevice(CIDevice* device, int live, int record) {
  Add("ReconnectDevice", device, " live " + std::to_string(live) + " record " + std::to_string(record));
}

void FakeMainFrame::SetDeviceRecord(CIDevice* device, int on, int silent) {
  Add("SetDeviceRecord", device, " on " + std::to_string(on) + " silent " + std::to_string(silent));
}

void FakeMainFrame::SetPopupTitle(uint32_t id, const std::string& name) {
  // Uses the one-argument Add, since only an id and a name are given, not a device.
  Add("SetPopupTitle " + std::to_string(id) + " " + name);
}

void FakeMainFrame::ListUpdateDevice(CIDevice* device, int kind, int value) {
  Add("ListUpdateDevice", device, " " + std::to_string(kind) + " " + std::to_string(value));
}

void FakeMainFrame::RenameGroupMember(uint32_t member, CIDevice* device) {
  Add("RenameGroupMember", device, " member " + std::to_string(member));
}

int FakeMainFrame::RemoveDeviceFromGroups(uint32_t id) {
  Add("RemoveDeviceFromGroups " + std::to_string(id));
  // Always reports 0 after recording the id.
  return 0;
}

}  // namespace vimra::test
