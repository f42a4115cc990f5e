// Threads: the caller's thread runs Start, Stop and Cleanup and the alarm
// output calls; the source thread runs Run. stop_, alarmOut_ and the
// context's atomic words are the shared state; stopEvent_ wakes the loop.
#include "CAVSource.h"

#include "CAVDisplay.h"
#include "CAVSource_RTSP_TCP.h"
#include "CAVSource_RTSP_UDP.h"
#include "CAVSource_UDP.h"
#include "ClientContext.h"
#include "Library.h"
#include "Notify.h"
#include "Trace.h"

namespace vimra::vidlink {

CAVSource::CAVSource(ClientContext* ctx, CIConduit* videoConduit, CIConduit* audioConduit)
    : CRecorder(ctx), videoConduit_(videoConduit), audioConduit_(audioConduit), ctx_(ctx) {}

CAVSource::~CAVSource() = default;

int32_t CAVSource::IsAlarmOut() { return alarmOut_; }

int32_t CAVSource::StartAlarmOut() {
  alarmOut_ = 1;
  return 1;
}

int32_t CAVSource::StopAlarmOut() {
  alarmOut_ = 0;
  return 1;
}

int CAVSource::StartThread() { return JThread::Start("vl-source"); }

void* CAVSource::Thread() {
  Run();
  return nullptr;
}

int CAVSource::CommonStop() {
  stop_ = 1;
  stopEvent_.Set();
  if (IsRecording()) StopRecord();
  if (IsAlarmRecording()) StopAlarmRecord();
  Join();
  return 0;
}

bool CAVSource::WaitBeforeRetry() {
  const int64_t steps = static_cast<int64_t>(Library().waitSec.load()) * 10;
  for (int64_t i = 0; i < steps; ++i) {
    if (stopEvent_.Wait(100)) return false;
  }
  return !StopRequested();
}

void CAVSource::StopDisplay() {
  display_->Stop();
  display_->ReleaseDecoder();
}

void CAVSource::ReportEnd() {
  if (!StopRequested()) Notify(ctx_, OVNET_EVT_STATE, kStateGaveUp);
  VTRACE_INFO("vidlink/source", "%s: source ended", ctx_->host);
}

void CAVSource::SetState(int32_t state) { ctx_->clientState = state; }

void CAVSource::Report(int32_t state) {
  SetState(state);
  Notify(ctx_, OVNET_EVT_STATE, state);
}

CAVSource::StreamValues CAVSource::Current() const {
  StreamValues v;
  v.audioCodec = ctx_->audioCodec;
  v.frameRate = ctx_->frameRateSetting;
  // A size that the stream's parameter sets tell changes while the stream
  // plays, after the values were saved: only a server's own numbers count.
  if (ctx_->sizeFromStream == 0) {
    v.height = ctx_->height;
    v.width = ctx_->width;
  }
  v.payloadType = ctx_->videoPayloadType;
  return v;
}

void CAVSource::SaveStreamValues() { saved_ = Current(); }

void CAVSource::EndRecordsOnStreamChange() {
  if (Current() == saved_) return;
  if (IsRecording()) {
    StopRecord();
    Notify(ctx_, OVNET_EVT_RECORD, 4);
  }
  if (IsAlarmRecording()) StopAlarmRecord();
}

std::unique_ptr<CAVSource> CreateLiveSource(ClientContext* ctx) {
  switch (ctx->Transport()) {
    case OVNET_TRANSPORT_RTSP_UDP: return std::make_unique<CAVSource_RTSP_UDP>(ctx);
    case OVNET_TRANSPORT_RTSP_TCP: return std::make_unique<CAVSource_RTSP_TCP>(ctx);
    case OVNET_TRANSPORT_UDP_PUSH: return std::make_unique<CAVSource_UDP>(ctx);
    default: return nullptr;
  }
}

}  // namespace vimra::vidlink
