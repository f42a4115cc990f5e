// Device stream operations: a device's two links to the stream library,
// which link shows the live picture and which records, and the requests
// forwarded to the right client; and the status callback.
//
// Threads: every CIDevice operation here runs on the user-interface thread.
// DeviceStatusCallback runs on the library's threads: it reads the link's
// owner and index and the owner's ID (fixed while the client runs), the
// owner's atomic talk number and the main window handle (set once before
// any client starts), sets the link's atomic refusal mark, and posts.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "CIDevice.h"
#include "DeviceText.h"
#include "IMainFrame.h"
#include "Util.h"
#include "VidlinkCalls.h"

namespace vimra {

namespace {

// The library's connection states (class 1 notifications and state word)
// that the refusal mark follows.
constexpr int32_t kLibraryPlaying = 0;
constexpr int32_t kLibraryRefused = 6;
// The class 6 value of a normal record that stopped, whoever stopped it.
constexpr int32_t kLibraryRecordStopped = 1;

std::atomic<WindowHandle> g_hMainWnd{0};
IMainFrame* g_mainFrame = nullptr;                 // user-interface thread only
void (*g_clientStopHook)(OVNET_HANDLE) = nullptr;  // user-interface thread only

// Requests queued elsewhere for the client end before the client does.
int32_t StopClient(OVNET_HANDLE client) {
  if (g_clientStopHook) g_clientStopHook(client);
  return Vidlink().ClientStop(client);
}

bool FitsLibraryPath(const std::string& path) { return Utf8Chars(path) <= 1022 && path.size() <= 1023; }

// A path as the library takes it: empty when it is too long, so that the
// library refuses the request instead of acting on a cut path.
std::string LibraryPath(const std::string& path) { return FitsLibraryPath(path) ? path : std::string(); }

// Copies a text into a field of the start record, or leaves the field
// empty when the text does not fit with its terminator.
template <size_t N>
void FillField(char (&field)[N], const std::string& text) {
  if (text.size() >= N) return;
  std::memcpy(field, text.c_str(), text.size() + 1);
}

std::string HostAndPort(const std::string& host, int32_t port) {
  char buf[32];
  std::snprintf(buf, sizeof buf, ":%u", static_cast<unsigned>(port));
  return host + buf;
}

OVNET_HWND LibraryWnd(WindowHandle window) { return reinterpret_cast<OVNET_HWND>(window); }

}  // namespace

int32_t DeviceStateOf(int32_t libraryState) {
  switch (libraryState) {
    case 0: return kStatePlaying;
    case 1: return kStateConnecting;
    case 2:
    case 3:
    case 4: return kStateLost;
    case 5: return kStateGaveUp;
    case 6: return kStateRefused;
    default: return kStateNoClient;
  }
}

int DeviceStatusCallback(OVNET_HANDLE, int32_t evtClass, int32_t value, uintptr_t userValue) {
  if (!userValue) return 0;
  StreamLink* link = reinterpret_cast<StreamLink*>(userValue);
  // Marked before the message goes: whoever handles it reads the link's
  // state with the refusal in it.
  if (evtClass == OVNET_EVT_STATE && value == kLibraryRefused) link->refused.store(1);
  if (evtClass == OVNET_EVT_STATE && value == kLibraryPlaying) link->refused.store(0);
  if (evtClass == OVNET_EVT_RECORD && value == kLibraryRecordStopped) link->recordEnded.store(1);
  // Posted, never sent: the library's thread must not wait for the
  // user-interface thread, which may be stopping this very client.
  // A talk notice names its talk: the talk that posts it runs, so the
  // device's number is still that talk's.
  const intptr_t param = evtClass == OVNET_EVT_TALK ? static_cast<intptr_t>(link->owner->TalkNumber()) : link->index;
  PostWindowMessage(g_hMainWnd.load(), DeviceStatusMessage(link->owner->StatusId()),
                    DeviceStatusWParam(evtClass, value), param);
  return 0;
}

void CIDevice::InitShared(WindowHandle mainWnd, IMainFrame* frame) {
  g_hMainWnd.store(mainWnd);
  g_mainFrame = frame;
}

void CIDevice::SetClientStopHook(void (*hook)(OVNET_HANDLE)) { g_clientStopHook = hook; }

void CIDevice::SendViewState(int state) {
  if (g_mainFrame) g_mainFrame->SendDeviceViewState(this, state);
}

StreamLink* CIDevice::LinkOfMode(int32_t mode) {
  if (mode == 0 || mode == 1) return &links_[mode];
  return nullptr;
}

OVNET_HANDLE CIDevice::FirstClient() const { return links_[0].handle ? links_[0].handle : links_[1].handle; }

int CIDevice::Connect(int link) {
  if (link != 0 && link != 1) return 0;
  StreamLink& l = links_[link];
  // A second client on one link would run on unseen and unstoppable.
  if (l.handle) return 1;

  OVNET_ClientInfo info;
  std::memset(&info, 0, sizeof info);
  info.view = 0;
  info.videoWnd = nullptr;
  info.userValue = reinterpret_cast<uintptr_t>(&l);
  if (GetTransType() == 0) {
    info.transport = static_cast<int16_t>(GetProtocol());
    info.channel = GetChannelNum() + 4 * link;
    FillField(info.host, HostAndPort(GetHost(), GetRtspPort()));
    FillField(info.user, GetUser());
    FillField(info.password, GetPassword());
    l.handle = Vidlink().ClientStart(&info);
  } else {
    // The relay server is the RTSP peer; it is told the device's address
    // and account and answers with the channel to ask it for.
    info.transport = OVNET_TRANSPORT_RTSP_TCP;
    info.channel = GetRelayChannel();
    FillField(info.host, HostAndPort(GetTransSvrHost(), GetTransSvrPort()));
    char user[33] = {};
    char password[65] = {};
    char deviceHost[256] = {};
    FillField(user, GetUser());
    FillField(password, GetPassword());
    FillField(deviceHost, GetHost());
    l.handle =
        Vidlink().ClientStart_Trans(&info, deviceHost, GetRtspPort(), GetChannelNum() + 4 * link, user, password, 1);
  }
  return l.handle ? 1 : 0;
}

int CIDevice::Disconnect(int link) {
  if (link != 0 && link != 1) return 1;
  StreamLink& l = links_[link];
  if (!l.handle) return 1;
  if (StopClient(l.handle))
    WriteLog("DisConnect  device:%s", GetName().c_str());
  else
    WriteLog("DisConnect  failed! device:%s", GetName().c_str());
  l.Clear();
  if (recordLink_ == &l) recordLink_ = nullptr;
  if (viewLink_ == &l) viewLink_ = nullptr;
  return 1;
}

int CIDevice::PrepareRecordLink() {
  StreamLink* link = LinkOfMode(GetRecStreamMode());
  if (!link) {
    WriteLog("Invalida stream mode!");
    return 0;
  }
  if (link->recording) return 1;
  if (!link->handle) Connect(link->index);
  if (!link->handle) return 0;
  recordLink_ = link;
  return 1;
}

int CIDevice::DisconnectRecordLink() {
  if (recordLink_) Disconnect(recordLink_->index);
  return 0;
}

int CIDevice::ReleaseRecordLink() {
  DisconnectRecordLink();
  return 1;
}

int CIDevice::StartView(WindowHandle window, int paneCount) {
  if (!PrepareRecordLink()) return 0;
  StreamLink* live = LinkOfMode(GetPlayStreamMode());
  if (!live) return 0;
  const VidlinkCalls& lib = Vidlink();
  if (viewLink_) {
    lib.ClientStartView(viewLink_->handle);
    lib.ClientSetWnd(viewLink_->handle, LibraryWnd(window));
    viewLink_->view = 1;
  }
  if (!live->handle) Connect(live->index);
  viewLink_ = live;

  if (paneCount == 1 || paneCount == 4) {
    // Single and quad layouts show the recording stream's picture.
    if (recordLink_ && recordLink_->handle) {
      lib.ClientStartView(recordLink_->handle);
      lib.ClientSetWnd(recordLink_->handle, LibraryWnd(window));
      recordLink_->view = 1;
      SendViewState(kViewStarted);
    }
  } else {
    if (!live->handle) return 0;
    lib.ClientStartView(live->handle);
    lib.ClientSetWnd(live->handle, LibraryWnd(window));
    live->view = 1;
    SendViewState(kViewStarted);
  }
  return live->handle ? 1 : 0;
}

int CIDevice::StopView() {
  const VidlinkCalls& lib = Vidlink();
  if (recordLink_ && !recordLink_->recording) {
    const bool wasView = recordLink_ == viewLink_;
    Disconnect(recordLink_->index);
    if (wasView) {
      SendViewState(kViewStopped);
      return 1;
    }
  }
  if (!viewLink_ || !viewLink_->handle) return 1;
  lib.ClientStopView(viewLink_->handle);
  viewLink_->view = 0;
  if (recordLink_) {
    if (recordLink_->view) {
      lib.ClientStopView(recordLink_->handle);
      recordLink_->view = 0;
    }
    if (viewLink_ == recordLink_ && recordLink_->recording) {
      // The connection stays for the recording.
      viewLink_ = nullptr;
      SendViewState(kViewStopped);
      return 1;
    }
  }
  if (StopClient(viewLink_->handle))
    WriteLog("DisConnect  live view device:%s", GetName().c_str());
  else
    WriteLog("DisConnect  live view failed! device:%s", GetName().c_str());
  viewLink_->Clear();
  viewLink_ = nullptr;
  SendViewState(kViewStopped);
  return 1;
}

void CIDevice::SwitchStream(WindowHandle) {}

// A null window stops the link's drawing, any other moves it there.
void CIDevice::SetLinkWnd(StreamLink* link, WindowHandle window) {
  const VidlinkCalls& lib = Vidlink();
  link->view = window ? 1 : 0;
  if (!link->handle) return;
  lib.ClientSetWnd(link->handle, LibraryWnd(window));
  if (window)
    lib.ClientStartView(link->handle);
  else
    lib.ClientStopView(link->handle);
}

int CIDevice::SetViewWnd(WindowHandle window) {
  if (viewLink_) SetLinkWnd(viewLink_, window);
  return 1;
}

int CIDevice::SetRecordWnd(WindowHandle window) {
  if (recordLink_) SetLinkWnd(recordLink_, window);
  return 0;
}

int32_t CIDevice::StartRecord(const std::string& path, int32_t seconds) {
  if (!FitsLibraryPath(path)) return 0;
  StreamLink* link = LinkOfMode(GetRecStreamMode());
  if (!link) {
    WriteLog("Invalidate stream mode!");
    return 0;
  }
  if (link->recording) {
    WriteLog("Recording!");
    return 1;
  }
  if (!link->handle) Connect(link->index);
  // Before the start: the end of the record that starts now can only be
  // reported after it.
  link->recordEnded.store(0);
  if (link->handle) link->recording = Vidlink().ClientStartRecord(link->handle, path.c_str(), seconds);
  if (link->recording) recordLink_ = link;
  return link->recording;
}

int CIDevice::StopRecord() {
  if (!recordLink_ || !recordLink_->handle) return 0;
  if (!Vidlink().ClientStopRecord(recordLink_->handle)) WriteLog("StopRecord failed ! device:%s", GetName().c_str());
  recordLink_->recording = 0;
  if (viewLink_ && viewLink_->handle) {
    SendViewState(kViewRecordStopped);
    return 1;
  }
  DisconnectRecordLink();
  return 1;
}

int32_t CIDevice::StartAlarmRecord(const std::string& path, int32_t seconds) {
  OVNET_HANDLE client = FirstClient();
  if (!client) return 0;
  return Vidlink().ClientStartAlarmRecord(client, LibraryPath(path).c_str(), seconds);
}

int32_t CIDevice::Snapshot(const std::string& path) {
  StreamLink* showing = nullptr;
  if (viewLink_ && viewLink_->handle && viewLink_->view)
    showing = viewLink_;
  else if (recordLink_ && recordLink_->handle && recordLink_->view)
    showing = recordLink_;
  if (!showing) {
    WriteLog("why Snapshot with null???????????\n");
    return 0;
  }
  return Vidlink().ClientCapturePicture(showing->handle, LibraryPath(path).c_str());
}

int32_t CIDevice::OpenAudio(int on) {
  if (!viewLink_ || !viewLink_->handle) {
    WriteLog("why OpenAudio with null???????????\n");
    return 0;
  }
  if (on) {
    viewLink_->audio = Vidlink().ClientPlayAudio(viewLink_->handle);
    return viewLink_->audio;
  }
  Vidlink().ClientStopAudio(viewLink_->handle);
  viewLink_->audio = 0;
  return 1;
}

int32_t CIDevice::OpenTalk(int on) {
  if (!viewLink_ || !viewLink_->handle) return 0;
  if (on) {
    // The running talk ends before the number moves on: its last notices,
    // still on their way, keep its number and are known as late.
    if (viewLink_->talk) Vidlink().ClientStopTalk(viewLink_->handle);
    talkNumber_.fetch_add(1);
    viewLink_->talk = Vidlink().ClientStartTalk(viewLink_->handle);
    return viewLink_->talk;
  }
  Vidlink().ClientStopTalk(viewLink_->handle);
  viewLink_->talk = 0;
  return 1;
}

int32_t CIDevice::GetClientParam(OVNET_ClientParam* param) {
  StreamLink* live = LinkOfMode(GetPlayStreamMode());
  if (!live) return 0;
  if (GetState(live->index) != kStatePlaying) return 0;
  return Vidlink().GetClientParam(live->handle, param);
}

int CIDevice::PTZCommand(int32_t command, int32_t speed) {
  OVNET_HANDLE client = FirstClient();
  if (!client) {
    WriteLog("why PTZCommand with null???????????\n");
    return 0;
  }
  if (!Vidlink().ClientPTZCtrl(client, command, speed)) return 0;
  NotePTZSent(command);
  return 1;
}

void CIDevice::NotePTZSent(int32_t command) {
  if (viewLink_) viewLink_->ptz = command == 18 ? 1 : 0;
}

int32_t CIDevice::SetShowParam(int32_t brightness, int32_t contrast, int32_t saturation, int32_t kind) {
  OVNET_HANDLE client = FirstClient();
  if (!client) {
    WriteLog("why SetShowParam with null???????????\n");
    return 0;
  }
  return Vidlink().ClientSetVideoParam(client, brightness, contrast, saturation, kind);
}

int32_t CIDevice::GetShowParam(uint8_t* brightness, uint8_t* contrast, uint8_t* saturation) {
  OVNET_HANDLE client = FirstClient();
  if (!client) {
    WriteLog("why GetShowParam with null???????????\n");
    return 0;
  }
  return Vidlink().ClientGetVideoParam(client, brightness, contrast, saturation);
}

int32_t CIDevice::RefreshWnd() {
  if (!viewLink_ || !viewLink_->handle) return 0;
  return Vidlink().ClientRefreshWnd(viewLink_->handle);
}

void CIDevice::SetScheduleRecord(int32_t flag) { scheduleRecord_ = flag; }

void CIDevice::MarkAlarmOut(int32_t (*call)(OVNET_HANDLE)) {
  // Both calls when one link is both: the mark is a flag, not a count.
  if (viewLink_ && viewLink_->handle) call(viewLink_->handle);
  if (recordLink_ && recordLink_->handle) call(recordLink_->handle);
}

void CIDevice::StartAlarmOut() { MarkAlarmOut(Vidlink().ClientStartAlarmOut); }
void CIDevice::StopAlarmOut() { MarkAlarmOut(Vidlink().ClientStopAlarmOut); }

int32_t CIDevice::GetState(int link) {
  if (link != 0 && link != 1) return kStateNoClient;
  const StreamLink& l = links_[link];
  const int32_t library = Vidlink().GetClientState(l.handle);
  // The library's state word says only "connecting" or "retrying" between
  // the attempts after a refusal; the refusal stands until the link plays.
  if (l.handle && l.refused.load() && library != kLibraryPlaying) return kStateRefused;
  return DeviceStateOf(library);
}

int32_t CIDevice::IsViewing() const { return viewLink_ ? viewLink_->view : 0; }
int CIDevice::IsViewOpen() const { return viewLink_ ? 1 : 0; }
int32_t CIDevice::IsRecording() const { return recordLink_ ? recordLink_->recording : 0; }
int32_t CIDevice::IsRecordEnded() const {
  return recordLink_ && recordLink_->recording && recordLink_->recordEnded.load() ? 1 : 0;
}
int32_t CIDevice::IsAudioOn() const { return viewLink_ ? viewLink_->audio : 0; }
int32_t CIDevice::IsTalking() const { return viewLink_ ? viewLink_->talk : 0; }
int32_t CIDevice::GetPTZState() const { return viewLink_ ? viewLink_->ptz : 0; }
int32_t CIDevice::IsScheduleRecord() const { return scheduleRecord_; }

}  // namespace vimra
