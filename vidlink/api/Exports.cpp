// The exported C interface. Exports run on the caller's threads; a client's
// handle is the address of its ClientContext and is checked for NULL only.
// Start builds the pipeline (conduits, source, sound) and starts the sound
// thread, then the source thread; Stop ends them in the reverse order:
// talk, conduits woken, source stopped and cleaned up, sound stopped, then
// everything freed.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "CAVDisplay.h"
#include "CAVSound.h"
#include "CAVSource.h"
#include "CAVSource_File.h"
#include "CBufferConduit.h"
#include "CDDrawRenderer.h"
#include "CTalk2VS.h"
#include "Clock.h"
#include "ClientContext.h"
#include "ControlRequests.h"
#include "Library.h"
#include "DrawOverlay.h"
#include "Notify.h"
#include "RelayQuery.h"
#include "RtspText.h"
#include "VideoDecoders.h"
#include "Vidlink.h"
#include "Window.h"

using namespace vimra;
using namespace vimra::vidlink;

namespace {

// Capacity handed to Create for a live client's audio conduit; OVNET_OpenFile passes the much
// smaller replay size below instead, through StartPipeline's audioConduitSize.
constexpr int32_t kAudioConduitSize = 128 * 1024;
constexpr int32_t kReplayAudioConduitSize = 2048;
// Third argument of Create for both the video and the audio conduit, whatever their sizes.
constexpr int32_t kConduitThreshold = 8192;

// StartPipeline returns the context's own address as the handle, so this cast recovers it; callers
// test only for NULL before using it.
ClientContext* Ctx(OVNET_HANDLE h) { return static_cast<ClientContext*>(h); }

// Copies a caller's text into a context field; false when it does not fit,
// as a cut host, user or password would name something else.
template <size_t N>
bool CopyText(char (&dst)[N], const char* src) {
  // Null text fails like overlong text, and nothing is written to dst on failure.
  if (!src) return false;
  // strnlen reads at most N bytes, so len == N means no terminator fits: with N = 4, "abc" gives 3
  // and is copied with its terminator, while "abcd" gives 4 and is refused.
  const size_t len = strnlen(src, N);
  if (len >= N) return false;
  std::memcpy(dst, src, len);
  dst[len] = '\0';
  return true;
}

// Ends every thread of a client and frees it. Also the undo of a start that
// failed half way: every part is optional.
void DestroyClient(ClientContext* ctx) {
  // Stop steps run talk, conduits, source, sound; each part is tested because a start that failed
  // part way may have left it unset.
  if (ctx->talk) ctx->talk->Stop();
  if (ctx->audioConduit) ctx->audioConduit->Wake();
  if (ctx->videoConduit) ctx->videoConduit->Wake();
  if (ctx->source) {
    ctx->source->Stop();
    ctx->source->Cleanup();
  }
  if (ctx->sound) {
    ctx->sound->Stop();
    ctx->sound->FreeBuffers();
  }
  // Source and sound are freed before the conduits, since the sound player was built with
  // audioConduitView and must not outlive the conduit it points into.
  ctx->source.reset();
  ctx->sound.reset();
  ctx->videoConduit.reset();
  ctx->audioConduit.reset();
  ctx->talk.reset();
  // The unique_ptr released in StartPipeline leaves this delete as the context's only owner.
  delete ctx;
}

// Assembles the conduits, the source and the sound player of a prepared
// context, then starts the sound thread and the source thread. On any
// failure everything is undone and NULL returned.
OVNET_HANDLE StartPipeline(std::unique_ptr<ClientContext> owner, int32_t audioConduitSize,
                           std::unique_ptr<CAVSource> (*makeSource)(ClientContext*)) {
  // From here the context is a raw pointer, and every failure below undoes through DestroyClient,
  // which also deletes it.
  ClientContext* ctx = owner.release();
  ctx->videoConduit = std::make_unique<CBufferConduit>();
  ctx->audioConduit = std::make_unique<CBufferConduit>();
  // Raw views kept beside the owners; OVNET_ClientStopAudio resets the audio conduit through its
  // view.
  ctx->videoConduitView = ctx->videoConduit.get();
  ctx->audioConduitView = ctx->audioConduit.get();
  // The && skips creating the audio conduit when the video one fails; both objects exist either
  // way, so DestroyClient frees them.
  bool ok = ctx->videoConduit->Create(kVideoConduitSize, 0, kConduitThreshold, 1) &&
            ctx->audioConduit->Create(audioConduitSize, 0, kConduitThreshold, 0);
  if (ok) {
    // makeSource may yield NULL, which the next test turns into a failure before PrepareBuffers or
    // Start is reached.
    ctx->source = makeSource(ctx);
    ctx->sound = std::make_unique<CAVSound>(ctx, ctx->audioConduitView);
    ok = ctx->source && ctx->sound->PrepareBuffers() && ctx->source->Start();
  }
  // StartThread reports success as 0; the sound thread starts before the source thread.
  if (ok) ok = ctx->sound->StartThread() == 0;
  // When the source thread fails, the sound thread already running is stopped before the undo.
  if (ok && ctx->source->StartThread() != 0) {
    ctx->sound->Stop();
    ok = false;
  }
  if (!ok) {
    DestroyClient(ctx);
    return nullptr;
  }
  return ctx;
}

// Replay source maker that OVNET_OpenFile passes to StartPipeline.
std::unique_ptr<CAVSource> CreateFileSource(ClientContext* ctx) { return std::make_unique<CAVSource_File>(ctx); }

// The relay fields of OVNET_ClientStart_Trans.
struct RelayArgs {
  // These point into the caller's strings and are read only during StartLiveClient; CopyText puts
  // copies into the context.
  const char* deviceHost;
  int32_t devicePort;
  int32_t deviceChannel;
  const char* user;
  const char* password;
  int32_t useRelay;
};

OVNET_HANDLE StartLiveClient(const OVNET_ClientInfo* info, const RelayArgs* relay) {
  if (!info) return nullptr;
  // Only codes 0, 1 and 2 pass this range test.
  if (info->transport < OVNET_TRANSPORT_RTSP_UDP || info->transport > OVNET_TRANSPORT_UDP_PUSH) return nullptr;

  // Early returns below need no undo: owner still frees the context and no thread exists yet.
  std::unique_ptr<ClientContext> owner(new (std::nothrow) ClientContext);
  if (!owner) return nullptr;
  ClientContext* ctx = owner.get();
  ctx->info = *info;
  // The caller's arrays may lack a terminator, so the last byte is forced to 0: host[161] keeps at
  // most 160 characters.
  ctx->info.host[sizeof ctx->info.host - 1] = '\0';
  ctx->info.user[sizeof ctx->info.user - 1] = '\0';
  ctx->info.password[sizeof ctx->info.password - 1] = '\0';
  // These go into RTSP request lines and quoted Digest values.
  if (!IsSafeHeaderText(ctx->info.host) || !IsSafeHeaderText(ctx->info.user) || !IsSafeHeaderText(ctx->info.password))
    return nullptr;
  // Splits "host" or "host:port" into the context's host and port; a field it cannot split fails
  // the start.
  if (!SplitHostField(ctx->info.host, ctx->host, &ctx->port)) return nullptr;

  // Only OVNET_ClientStart_Trans passes relay arguments; OVNET_ClientStart passes NULL.
  if (relay) {
    // And these into the lines of the relay query.
    if (!IsSafeHeaderText(relay->deviceHost) || !IsSafeHeaderText(relay->user) || !IsSafeHeaderText(relay->password))
      return nullptr;
    // Overlong relay texts fail the start instead of being cut.
    if (!CopyText(ctx->deviceHost, relay->deviceHost) || !CopyText(ctx->deviceUser, relay->user) ||
        !CopyText(ctx->devicePassword, relay->password))
      return nullptr;
    ctx->devicePort = relay->devicePort;
    ctx->deviceChannel = relay->deviceChannel;
    ctx->useRelay = relay->useRelay;
  }
  ctx->self = ctx;
  return StartPipeline(std::move(owner), kAudioConduitSize, &CreateLiveSource);
}

// 1 when a client was stopped and freed; the handle must not be used afterwards.
int32_t StopClient(OVNET_HANDLE h) {
  if (!h) return 0;
  DestroyClient(Ctx(h));
  return 1;
}

// Nonpositive seconds give 0; the product is taken in 64 bits and capped, so 4,294,968 s
// (4,294,968,000 ms) becomes 4,294,967,295.
uint32_t SecondsToMs(int32_t seconds) {
  if (seconds <= 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(static_cast<int64_t>(seconds) * 1000, UINT32_MAX));
}

bool IsPushClient(ClientContext* ctx) { return ctx->Transport() == OVNET_TRANSPORT_UDP_PUSH; }

// One step of the replay speed (-4..4); 0 when it is at that end already.
int32_t StepReplaySpeed(ClientContext* ctx, int32_t step) {
  // compare_exchange_weak reloads speed on each failed try, so the bounds are checked again
  // against the value another thread wrote: at 4, step +1 returns 0 unchanged; at -3, step -1
  // moves to -4.
  int32_t speed = ctx->replaySpeed;
  do {
    if (speed + step < -4 || speed + step > 4) return 0;
  } while (!ctx->replaySpeed.compare_exchange_weak(speed, speed + step));
  return 1;
}

// The display of a client, when its source has one.
CAVDisplay* DisplayOf(ClientContext* ctx) { return ctx->source ? ctx->source->Display() : nullptr; }

// Notifications posted to the caller's notify window go through the
// platform's window layer.
void PostToWindow(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // OVNET_Startup installs this as the window post function for notifications.
  vimra::PostWindowMessage(reinterpret_cast<vimra::WindowHandle>(window), msg, wParam, lParam);
}

}  // namespace

extern "C" {

// The three reserved arguments are ignored and the result is 1 in every case; the callback is
// process-wide, shared by every client.
OVNET_API int32_t OVNET_Startup(uintptr_t, uintptr_t, OVNET_NotifyCallback callback, uintptr_t) {
  LibraryState& lib = Library();
  lib.notifyCallback = callback;
  lib.h264DecoderLock.Create();
  lib.jpegDecoderLock.Create();
  lib.codecLibraryLock.Create();
  ReleaseCodecLibrary();
  SetWindowPostFunc(&PostToWindow);
  InitMpeg4Library();
  RouteCodecLogs();
  return 1;
}

// Releases library-wide tools only; running clients are not stopped here.
OVNET_API void OVNET_Cleanup(void) {
  ReleaseOverlayTools();
  ReleaseCodecLibrary();
}

// Values go through unchecked; the result is 1 in every case.
OVNET_API int32_t OVNET_SetWaitTime(int32_t connectSeconds, int32_t attempts, int32_t waitSeconds) {
  SetWaitTime(connectSeconds, attempts, waitSeconds);
  return 1;
}

// Returns the callback just installed, not the one it replaces.
OVNET_API OVNET_DrawCallback OVNET_SetDrawCallback(OVNET_DrawCallback callback) {
  Library().drawCallback = callback;
  return callback;
}

// The AV callback is not stored; the argument is returned unchanged.
OVNET_API void* OVNET_SetAVCallback(void* callback) { return callback; }

// Log calls are accepted and discarded.
OVNET_API void OVNET_Log(const char*, ...) {}

OVNET_API int32_t OVNET_ClientShowcallback(uintptr_t, uintptr_t, uintptr_t) { return 1; }

OVNET_API OVNET_HANDLE OVNET_ClientStart(const OVNET_ClientInfo* info) { return StartLiveClient(info, nullptr); }

OVNET_API OVNET_HANDLE OVNET_ClientStart_Trans(const OVNET_ClientInfo* info, const char* deviceHost, int32_t devicePort,
                                               int32_t deviceChannel, const char* user, const char* password,
                                               int32_t useRelay) {
  // Stack record whose strings are copied into the context during the call.
  const RelayArgs relay{deviceHost, devicePort, deviceChannel, user, password, useRelay};
  return StartLiveClient(info, &relay);
}

OVNET_API OVNET_HANDLE OVNET_OpenFile(const char* path, OVNET_HWND videoWnd, int32_t startPaused) {
  // NULL and empty paths both fail before anything is allocated.
  if (!path || !*path) return nullptr;
  std::unique_ptr<ClientContext> owner(new (std::nothrow) ClientContext);
  if (!owner) return nullptr;
  ClientContext* ctx = owner.get();
  // A path too long for replayFilePath fails instead of opening a cut name.
  if (!CopyText(ctx->replayFilePath, path)) return nullptr;
  ctx->fileMode = 1;
  ctx->SetView(1);
  ctx->SetEnhanceMode(1);
  ctx->SetVideoWnd(videoWnd);
  ctx->audioOn = 1;
  // Defaults a replay client starts with; OVNET_GetClientParam reports width, height,
  // frameRateSetting and bitRateSetting from them.
  ctx->width = 1600;
  ctx->height = 1200;
  ctx->frameRateSetting = 30;
  ctx->bitRateSetting = 2048;
  ctx->vertBlank = 10;
  ctx->clientState = kStatePlaying;  // a replay client's state word stays 0
  // Before the display starts with the source.
  if (startPaused) ctx->replayMode = 1;
  ctx->self = ctx;
  return StartPipeline(std::move(owner), kReplayAudioConduitSize, &CreateFileSource);
}

// Live and replay clients share the same stop path.
OVNET_API int32_t OVNET_ClientStop(OVNET_HANDLE h) { return StopClient(h); }

OVNET_API int32_t OVNET_CloseFile(OVNET_HANDLE h) { return StopClient(h); }

OVNET_API int32_t OVNET_ClientStartView(OVNET_HANDLE h) {
  if (!h) return 0;
  Ctx(h)->SetView(1);
  return 1;
}

OVNET_API int32_t OVNET_ClientStopView(OVNET_HANDLE h) {
  if (!h) return 0;
  ClientContext* ctx = Ctx(h);
  // After the view flag drops, the call polls drawingBusy every 10 ms, so a drawing still in
  // progress has ended when it returns; the caller stays blocked while the flag is nonzero.
  ctx->SetView(0);
  while (ctx->drawingBusy.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 1;
}

OVNET_API int32_t OVNET_ClientSetWnd(OVNET_HANDLE h, OVNET_HWND videoWnd) {
  // Unlike its neighbours, a NULL handle answers 1 here.
  if (!h) return 1;
  // With a display the window goes to it at once; otherwise the context keeps it.
  if (CAVDisplay* display = DisplayOf(Ctx(h)))
    display->SetWindow(videoWnd);
  else
    Ctx(h)->SetVideoWnd(videoWnd);
  return 1;
}

OVNET_API int32_t OVNET_ClientRefreshWnd(OVNET_HANDLE h) {
  if (!h) return 0;
  CAVDisplay* display = DisplayOf(Ctx(h));
  // 0 when there is no display, else the display's own Refresh result.
  return display ? display->Refresh() : 0;
}

OVNET_API void OVNET_VideoEnhanceMode(OVNET_HANDLE h, int32_t mode) {
  if (!h) return;
  if (CAVDisplay* display = DisplayOf(Ctx(h)))
    display->SetEnhanceMode(static_cast<uint8_t>(mode));
  else
    Ctx(h)->SetEnhanceMode(static_cast<uint8_t>(mode));
}

OVNET_API OVNET_HANDLE OVNET_ClientRotate180(OVNET_HANDLE h, int32_t value) {
  // These setters hand the handle back, so NULL comes back NULL and nothing is stored.
  if (h) Ctx(h)->rotate180 = value;
  return h;
}

OVNET_API OVNET_HANDLE OVNET_ClientVerticalFlip(OVNET_HANDLE h, int32_t value) {
  if (h) Ctx(h)->verticalFlip = value;
  return h;
}

OVNET_API OVNET_HANDLE OVNET_SetVertBlank(OVNET_HANDLE h, int32_t value) {
  if (h) Ctx(h)->vertBlank = value;
  return h;
}

OVNET_API OVNET_HANDLE OVNET_SetRestoreFrame(OVNET_HANDLE h, int32_t value) {
  if (h) Ctx(h)->restoreFrame = value;
  return h;
}

OVNET_API int32_t OVNET_ClientShowMDRegion(OVNET_HANDLE h, int32_t bits) {
  if (!h) return 0;
  Ctx(h)->regionDisplayBits = bits;
  return 1;
}

OVNET_API int32_t OVNET_GetClientState(OVNET_HANDLE h) {
  // 0xFFFF marks a NULL handle, apart from the state values a client reports.
  if (!h) return 0xFFFF;
  return Ctx(h)->clientState;
}

OVNET_API int32_t OVNET_GetClientParam(OVNET_HANDLE h, OVNET_ClientParam* param) {
  if (!h || !param) return 0;
  ClientContext* ctx = Ctx(h);
  // Narrowed to 16 bits: 1600 fits, but a width above 32767 would wrap negative.
  param->width = static_cast<int16_t>(ctx->width.load());
  param->height = static_cast<int16_t>(ctx->height.load());
  param->frameRate = static_cast<int16_t>(ctx->frameRateSetting.load());
  param->videoPayloadType = ctx->videoPayloadType;
  param->audioCodec = ctx->audioCodec;
  param->bitRate = static_cast<uint32_t>(ctx->bitRateSetting.load());
  return 1;
}

OVNET_API int32_t OVNET_GetBitStreamInfo(OVNET_HANDLE h, int32_t* bitRate, int32_t* frameRate) {
  if (!h) return 0;
  // Either output pointer may be NULL and is then skipped.
  if (bitRate) *bitRate = Ctx(h)->bitRate.load();
  if (frameRate) *frameRate = Ctx(h)->frameRate.load();
  return 1;
}

OVNET_API int32_t OVNET_ClientStartRecord(OVNET_HANDLE h, const char* path, int32_t seconds) {
  if (!h) return 0;
  ClientContext* ctx = Ctx(h);
  if (!ctx->source) return 0;
  // An ongoing record answers 1 without changing its path or limit.
  if (ctx->source->IsRecording()) return 1;
  if (!path || !*path || !CopyText(ctx->recordPath, path)) return 0;
  // Start tick and limit are set before StartRecord so the record begins with them in place.
  ctx->recordStartTick = TickMs();
  ctx->recordLimitMs = SecondsToMs(seconds);
  return ctx->source->StartRecord();
}

OVNET_API int32_t OVNET_ClientStopRecord(OVNET_HANDLE h) {
  if (!h) return 0;
  ClientContext* ctx = Ctx(h);
  // Stopping when nothing records counts as success.
  if (!ctx->source || !ctx->source->IsRecording()) return 1;
  return ctx->source->StopRecord();
}

OVNET_API int32_t OVNET_ClientStartAlarmRecord(OVNET_HANDLE h, const char* path, int32_t seconds) {
  if (!h) return 0;
  ClientContext* ctx = Ctx(h);
  if (!ctx->source) return 0;
  // A running alarm record is extended rather than restarted: started 20,000 ms ago with seconds =
  // 30, the limit becomes 50,000 ms, capped at kAlarmRecordLimitMaxMs.
  if (ctx->source->IsAlarmRecording()) {
    // Summed in 64 bits so the cap applies before the narrowing to 32 bits.
    const uint64_t limit = static_cast<uint64_t>(TickSince(ctx->alarmRecordStartTick)) + SecondsToMs(seconds);
    ctx->alarmRecordLimitMs = static_cast<uint32_t>(std::min<uint64_t>(limit, kAlarmRecordLimitMaxMs));
    return 1;
  }
  if (!path || !*path || !CopyText(ctx->alarmRecordPath, path)) return 0;
  ctx->alarmRecordStartTick = TickMs();
  ctx->alarmRecordLimitMs = std::min(SecondsToMs(seconds), kAlarmRecordLimitMaxMs);
  return ctx->source->StartAlarmRecord();
}

OVNET_API int32_t OVNET_ClientStopAlarmRecord(OVNET_HANDLE h) {
  if (!h) return 0;
  ClientContext* ctx = Ctx(h);
  if (!ctx->source || !ctx->source->IsAlarmRecording()) return 1;
  return ctx->source->StopAlarmRecord();
}

OVNET_API int32_t OVNET_ClientCapturePicture(OVNET_HANDLE h, const char* path) {
  if (!h || !path || !*path) return 0;
  CAVDisplay* display = DisplayOf(Ctx(h));
  // 1 only when a display exists and accepts the snapshot request.
  return display && display->RequestSnapshot(path) ? 1 : 0;
}

OVNET_API int32_t OVNET_ClientPlayAudio(OVNET_HANDLE h) {
  if (!h) return 0;
  Ctx(h)->audioOn = 1;
  return 1;
}

OVNET_API int32_t OVNET_ClientStopAudio(OVNET_HANDLE h) {
  if (!h) return 0;
  ClientContext* ctx = Ctx(h);
  ctx->audioOn = 0;
  // Turning audio off also resets the audio conduit through its view.
  if (ctx->audioConduitView) ctx->audioConduitView->Reset();
  return 1;
}

OVNET_API int32_t OVNET_ClientStartTalk(OVNET_HANDLE h) {
  if (!h) return 0;
  ClientContext* ctx = Ctx(h);
  // Push clients refuse talk.
  if (IsPushClient(ctx)) return 0;
  // An existing talk is stopped and replaced, never run twice; a failed start leaves the client
  // with no talk object.
  if (ctx->talk) {
    ctx->talk->Stop();
    ctx->talk.reset();
  }
  ctx->talk = std::make_unique<CTalk2VS>(ctx);
  if (ctx->talk->Start()) return 1;
  ctx->talk.reset();
  return 0;
}

OVNET_API void OVNET_ClientStopTalk(OVNET_HANDLE h) {
  if (!h) return;
  ClientContext* ctx = Ctx(h);
  if (!ctx->talk) return;
  ctx->talk->Stop();
  ctx->talk.reset();
}

OVNET_API int32_t OVNET_ClientStartAlarmOut(OVNET_HANDLE h) {
  if (!h || !Ctx(h)->source) return 0;
  CAVSource* source = Ctx(h)->source.get();
  // Starting twice is harmless: the mark is set only when not already out, and the answer is 1
  // either way.
  if (!source->IsAlarmOut()) source->StartAlarmOut();
  return 1;
}

OVNET_API int32_t OVNET_ClientStopAlarmOut(OVNET_HANDLE h) {
  if (!h || !Ctx(h)->source) return 0;
  CAVSource* source = Ctx(h)->source.get();
  if (source->IsAlarmOut()) source->StopAlarmOut();
  return 1;
}

OVNET_API int32_t OVNET_ClientStopAlarm(OVNET_HANDLE h, int32_t alarmNumber) {
  // The device control calls pass straight through to the Mc functions; NULL handles give 0.
  return h ? McStopAlarm(Ctx(h), alarmNumber) : 0;
}

OVNET_API int32_t OVNET_ClientStartMD(OVNET_HANDLE h) { return h ? McStartMD(Ctx(h)) : 0; }

OVNET_API int32_t OVNET_ClientStopMD(OVNET_HANDLE h) { return h ? McStopMD(Ctx(h)) : 0; }

OVNET_API int32_t OVNET_ClientSaveMDInfo(OVNET_HANDLE h, const OVNET_MDInfo* info) {
  return h ? McSaveMDInfo(Ctx(h), info) : 0;
}

OVNET_API int32_t OVNET_ClientGetMDInfo(OVNET_HANDLE h, OVNET_MDInfo* info) {
  return h ? McGetMDInfo(Ctx(h), info) : 0;
}

OVNET_API int32_t OVNET_ClientPTZCtrl(OVNET_HANDLE h, int32_t command, int32_t speed) {
  return h ? McPTZCtrl(Ctx(h), command, speed) : 0;
}

OVNET_API int32_t OVNET_ClientGetVideoParam(OVNET_HANDLE h, uint8_t* value1, uint8_t* value2, uint8_t* value3) {
  return h ? McGetVideoParam(Ctx(h), value1, value2, value3) : 0;
}

OVNET_API int32_t OVNET_ClientSetVideoParam(OVNET_HANDLE h, int32_t value1, int32_t value2, int32_t value3,
                                            int32_t kind) {
  return h ? McSetVideoParam(Ctx(h), value1, value2, value3, kind) : 0;
}

OVNET_API int32_t OVNET_QueryServerChannel(const char* relayHost, int32_t relayPort, const char* deviceHost,
                                           int32_t devicePort, int32_t channel, const char* user,
                                           const char* password) {
  // Needs no client handle; the result is the relay channel or a negative code.
  return QueryRelayChannel(relayHost, relayPort, deviceHost, devicePort, channel, user, password);
}

OVNET_API int32_t OVNET_ReplaySeek(OVNET_HANDLE h, int32_t second) {
  if (!h) return 0;
  ClientContext* ctx = Ctx(h);
  const int32_t total = ctx->totalSeconds;
  // A total of 0 fails the seek.
  if (total == 0) return 0;
  // With 120 seconds in total, 500 becomes 120 and -5 becomes 0.
  const int32_t target = std::clamp(second, 0, total);
  ctx->seekTarget = target;
  ctx->currentSecond = target;
  // The request flag is raised after target and current second are written; when paused (mode 1),
  // one frame is asked for so the picture shows the new place.
  ctx->seekRequest = 1;
  if (ctx->replayMode == 1) ctx->showOneFrameRequest = 1;
  return 1;
}

OVNET_API int32_t OVNET_ReplayCurTime(OVNET_HANDLE h) {
  if (!h) return 0;
  // Never reports more than the total.
  return std::min(Ctx(h)->currentSecond.load(), Ctx(h)->totalSeconds.load());
}

OVNET_API int32_t OVNET_ReplayTotalTime(OVNET_HANDLE h) { return h ? Ctx(h)->totalSeconds.load() : 0; }

OVNET_API int32_t OVNET_SpeedSlow(OVNET_HANDLE h) { return h ? StepReplaySpeed(Ctx(h), -1) : 0; }

// Resets the speed straight to 0 whatever it was, with no bounds step.
OVNET_API int32_t OVNET_SpeedNormal(OVNET_HANDLE h) {
  if (!h) return 0;
  Ctx(h)->replaySpeed = 0;
  return 1;
}

OVNET_API int32_t OVNET_SpeedFast(OVNET_HANDLE h) { return h ? StepReplaySpeed(Ctx(h), 1) : 0; }

OVNET_API int32_t OVNET_ReplayStepByStep(OVNET_HANDLE h) {
  if (!h) return 0;
  // replayMode holds 0 playing on, 1 paused, 2 stepping; each step call also raises stepRequest.
  Ctx(h)->replayMode = 2;
  Ctx(h)->stepRequest = 1;
  return 1;
}

OVNET_API int32_t OVNET_ReplayContinue(OVNET_HANDLE h) {
  if (!h) return 0;
  Ctx(h)->replayMode = 0;
  return 1;
}

OVNET_API int32_t OVNET_ReplayPause(OVNET_HANDLE h) {
  if (!h) return 0;
  Ctx(h)->replayMode = 1;
  return 1;
}

}  // extern "C"
