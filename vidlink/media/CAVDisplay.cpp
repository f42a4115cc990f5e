// Threads: the source thread calls InitDecoder, ReleaseDecoder, StartThread
// and Stop; the display thread runs Thread and owns the decoder state while
// it runs; the caller's thread changes the window and the enhancement mode
// and redraws, all through the renderer's lock (the only lock this file
// shares with another thread). The context's view, drawing-busy, restore
// frame and replay words are atomics polled once per pass.
//
// OVNET_ClientStopView clears the view flag and then waits for drawing
// busy to be 0. The display sets drawing busy before it looks at the view
// flag, so either it sees the view off and draws nothing, or the waiting
// thread sees it busy and waits until the picture is drawn.
#include "CAVDisplay.h"

#include <algorithm>
#include <cstring>

#include "CBufferConduit.h"
#include "ClientContext.h"
#include "Clock.h"
#include "Library.h"
#include "Window.h"

namespace vimra::vidlink {

namespace {
constexpr uint32_t kReadTimeoutMs = 60;

// A live stream's frame rate setting within 1..30 (30 written back when
// outside).
int32_t ClampedFrameRate(ClientContext* ctx) {
  int32_t fps = ctx->frameRateSetting;
  if (fps < 1 || fps > 30) {
    fps = 30;
    ctx->frameRateSetting = fps;
  }
  return fps;
}
}  // namespace

// What one loop keeps from pass to pass.
struct CAVDisplay::LoopState {
  // The restore-frame gate; none in the JPEG loop.
  bool gate = true;
  int32_t refillCap = 0;  // 0: the restore-frame value itself
  uint32_t gateSleepMs = 10;
  uint32_t idleSleepMs = 20;
  int32_t refillTarget = 2;
  int32_t backlog = 0;  // frames queued beyond the restore-frame value (C - R)

  int32_t framesLeft = 0;  // after the previous read
  bool catchUp = false;
  bool viewWasOff = false;

  // MPEG-4 pacing.
  uint32_t intervalMs = 40;
  uint32_t baseMs = 0;
  int64_t count = 0;
  uint32_t previousMs = 0;
};

CAVDisplay::CAVDisplay(ClientContext* ctx, OVNET_DrawCallback overlay) : overlay_(overlay) { Bind(ctx); }

CAVDisplay::~CAVDisplay() {
  Stop();
  ReleaseDecoder();
}

void CAVDisplay::Bind(ClientContext* ctx) {
  ctx_ = ctx;
  conduit_ = ctx->videoConduitView;
  const OVNET_DrawCallback callback = Library().drawCallback.load();
  renderer_.Bind(ctx, callback ? callback : overlay_, ctx);
  snapshot_.Bind(ctx);
}

void CAVDisplay::Stop() {
  stop_ = 1;
  stopEvent_.Set();
  Join();
}

void CAVDisplay::Sleep(uint32_t ms) { stopEvent_.Wait(ms); }

void CAVDisplay::SetWindow(void* window) {
  if (window) {
    int width = 0;
    int height = 0;
    if (GetWindowClientSize(reinterpret_cast<WindowHandle>(window), &width, &height)) {
      ctx_->windowWidth = width;
      ctx_->windowHeight = height;
    }
  }
  if (window == ctx_->VideoWnd()) return;
  ctx_->SetVideoWnd(window);
  // A null window only stops drawing; the renderer keeps the old one until
  // a real one comes.
  if (window) renderer_.SetWindow(window);
}

int CAVDisplay::Refresh() { return ctx_->View() ? renderer_.Refresh() : 0; }

void CAVDisplay::SetEnhanceMode(uint8_t mode) { renderer_.SetEnhanceMode(mode); }

void* CAVDisplay::Thread() {
  if (!input_) return nullptr;
  switch (payloadType_) {
    case kPayloadJpeg: RunJpeg(); break;
    case kPayloadH264: RunAvcodecH264(); break;
    case kPayloadMpeg4: RunMpeg4(); break;
    default: break;
  }
  return nullptr;
}

void CAVDisplay::RunJpeg() {
  LoopState state;
  state.gate = false;
  state.idleSleepMs = 10;
  if (!ctx_->fileMode) ctx_->pacing.rate = ctx_->frameRateSetting - 1;
  RunLoop(state);
}

void CAVDisplay::RunAvcodecH264() {
  LoopState state;
  state.gateSleepMs = 10;
  state.idleSleepMs = 20;
  if (!ctx_->fileMode) ctx_->pacing.rate = ClampedFrameRate(ctx_) - 1;
  rateStartMs_ = TickMs();
  rateCount_ = 0;
  RunLoop(state);
}

void CAVDisplay::RunMpeg4() {
  LoopState state;
  state.refillCap = 50;
  state.gateSleepMs = 1;
  state.idleSleepMs = 10;
  if (!ctx_->fileMode) state.intervalMs = static_cast<uint32_t>(1000 / ClampedFrameRate(ctx_));
  state.catchUp = true;
  RunLoop(state);
}

void CAVDisplay::RunLoop(LoopState& state) {
  while (!Stopping()) {
    if (state.gate && !PassRestoreGate(state)) continue;

    FrameRecord record;
    int32_t left = 0;
    const int32_t length = conduit_->ReadFrame(input_.get(), inputSize_, &left, &record, kReadTimeoutMs);
    if (length <= 0) {
      Sleep(state.idleSleepMs);
      continue;
    }
    std::memset(input_.get() + length, 0, kInputPadding);
    state.framesLeft = left;

    // After the view was off, decoding resumes at a frame the decoder can
    // start from.
    if (state.viewWasOff) {
      if (!IsRestartFrame(length)) continue;
      state.viewWasOff = false;
      if (payloadType_ == kPayloadH264) h264_.Flush();
    }
    if (ctx_->View() != 1) {
      DropDecoderForViewOff();
      state.viewWasOff = true;
      ctx_->drawingBusy = 0;
      continue;
    }
    if (!HasDecoder()) {
      state.catchUp = true;
      if (!CreateDecoder()) continue;  // tried again with the next frame
    }
    Decode(length, record, state);
  }
}

bool CAVDisplay::PassRestoreGate(LoopState& state) {
  const int32_t restore = ctx_->restoreFrame;
  state.backlog = 0;
  if (restore == 0) {
    if (payloadType_ == kPayloadH264) state.catchUp = state.framesLeft > 1;
    return true;
  }
  const int32_t queued = conduit_->GetFrameCount();
  ctx_->conduitFrameCount = queued;
  state.backlog = queued - restore;
  if (queued > restore) {
    state.catchUp = true;
    state.refillTarget = 2;
  } else if (queued < state.refillTarget) {
    // Ran dry: wait until the queue holds the restore-frame value again.
    state.refillTarget = state.refillCap > 0 ? std::min(restore, state.refillCap) : restore;
    state.catchUp = true;
    Sleep(state.gateSleepMs);
    return false;
  } else {
    state.refillTarget = 2;
  }
  return true;
}

bool CAVDisplay::IsRestartFrame(int32_t length) const {
  const uint8_t* f = input_.get();
  switch (payloadType_) {
    case kPayloadH264:
      // A sequence parameter set after a 4-byte start code.
      return length > 4 && (f[4] & 0x1F) == 7;
    case kPayloadMpeg4:
      // A header-only frame, or a frame that starts with its headers
      // (visual object sequence, object or object layer): the decoder needs
      // a volume header to start.
      return length <= 32 || (length > 4 && f[0] == 0 && f[1] == 0 && f[2] == 1 && (f[3] == 0xB0 || f[3] <= 0x2F));
    default: return true;  // JPEG: every frame stands alone
  }
}

void CAVDisplay::DropDecoderForViewOff() {
  // libavcodec's decoder stays and is flushed when the view returns.
  if (payloadType_ == kPayloadJpeg) ReleaseJpegDecoder();
  if (payloadType_ == kPayloadMpeg4) ReleaseMpeg4Decoder();
}

void CAVDisplay::OnPicture(const DecodedPicture& picture, const FrameRecord& record, int32_t length, LoopState& state) {
  if (payloadType_ != kPayloadMpeg4) {  // MPEG-4 takes the size from its volume header
    ctx_->pictureWidth = picture.width;
    ctx_->pictureHeight = picture.height;
  }
  if (!ctx_->fileMode) PaceLive(state);

  ctx_->drawingBusy = 1;
  const bool viewOn = ctx_->View() == 1;
  if (viewOn) {
    if (void* window = ctx_->VideoWnd()) renderer_.ShowPicture(window, picture, ctx_->verticalFlip != 0);
  }
  ctx_->drawingBusy = 0;
  if (viewOn) ServeSnapshot(picture, length);
  if (ctx_->fileMode) RunReplaySteps(picture, record, length);
}

void CAVDisplay::PaceLive(LoopState& state) {
  switch (payloadType_) {
    case kPayloadJpeg:
      // Speed code 1 (half the interval) while frames are queued behind.
      ctx_->pacing.Wait(state.framesLeft > 1 ? 1 : 0, &stopEvent_);
      return;
    case kPayloadH264:
      if (state.catchUp) {
        ctx_->pacing.Restart();
        state.catchUp = false;
      } else {
        ctx_->pacing.Wait(0, &stopEvent_);
      }
      return;
    case kPayloadMpeg4: PaceMpeg4(state); return;
    default: return;
  }
}

void CAVDisplay::PaceMpeg4(LoopState& state) {
  if (state.catchUp) {
    // Short sleeps that let the queue fill a little, more when it is
    // nearly empty and the pictures come fast; then pace afresh.
    const uint32_t since = TickSince(state.previousMs);
    const int32_t d = state.backlog;
    uint32_t ms = 0;
    if (since == 0)
      ms = d < 5 ? 20 : d < 15 ? 10 : 1;
    else if (since < 10)
      ms = d < 2 ? 20 : d < 3 ? 15 : d < 4 ? 10 : d < 8 ? 1 : 0;
    else if (since < 20)
      ms = d < 3 ? 1 : 0;
    if (ms) Sleep(ms);
    state.baseMs = TickMs();
    state.count = 0;
    state.catchUp = false;
  } else {
    const int64_t wait =
        static_cast<int64_t>(state.intervalMs) * state.count - static_cast<int64_t>(TickSince(state.baseMs));
    if (wait >= 10) Sleep(static_cast<uint32_t>(std::min<int64_t>(wait, 60000)));
  }
  ++state.count;
  state.previousMs = TickMs();
}

void CAVDisplay::RunReplaySteps(const DecodedPicture& picture, const FrameRecord& record, int32_t length) {
  PacingClock& pacing = ctx_->pacing;
  if (payloadType_ == kPayloadJpeg) pacing.Wait(ctx_->replaySpeed, &stopEvent_);
  ctx_->currentSecond = static_cast<int32_t>((record.tag1 - ctx_->firstIndexTick.load()) / 1000);

  bool paused = false;
  while (ctx_->replayMode == 1 && !Stopping()) {
    paused = true;
    if (ctx_->showOneFrameRequest.exchange(0) != 0) {
      // Shows one more picture (after a seek: the one at the new place).
      for (int i = 0; i < 10 && ctx_->seekRequest != 0 && !Stopping(); ++i) Sleep(100);
      break;
    }
    ServeSnapshot(picture, length);
    Sleep(100);
  }
  if (ctx_->replayMode == 2) {
    while (!Stopping()) {
      ServeSnapshot(picture, length);
      Sleep(100);
      if (ctx_->stepRequest.exchange(0) != 0 || ctx_->replayMode != 2) {
        pacing.Restart();
        break;
      }
    }
  } else if (paused) {
    pacing.Restart();
  }
  if (payloadType_ != kPayloadJpeg) pacing.Wait(ctx_->replaySpeed, &stopEvent_);
}

void CAVDisplay::ServeSnapshot(const DecodedPicture& picture, int32_t length) {
  if (!snapshot_.Pending()) return;
  if (payloadType_ == kPayloadJpeg) {
    // The input buffer still holds the frame this picture came from.
    snapshot_.SaveReceivedJpeg(input_.get(), length);
    return;
  }
  snapshot_.SaveSnapshotJpeg(picture);
}

}  // namespace vimra::vidlink
