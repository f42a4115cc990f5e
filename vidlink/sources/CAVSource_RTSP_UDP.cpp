// Threads: the caller's thread runs Start, Stop and Cleanup; the source
// thread runs Run and starts and stops the receivers, the event receiver and
// the display. Stop wakes the source thread through stopEvent_ and shuts the
// RTP sockets down (and the RTSP socket when PLAY has not succeeded yet);
// the sockets are closed by the source thread or by Cleanup after the join.
#include "CAVSource_RTSP_UDP.h"

#include "CAVDisplay.h"
#include "DrawOverlay.h"
#include "CEventReceiver2.h"
#include "CRTPAudioReceiver.h"
#include "CRTPVideoReceiver.h"
#include "CRtspSession.h"
#include "ClientContext.h"
#include "Library.h"
#include "Notify.h"
#include "PeriodicTimer.h"

namespace vimra::vidlink {

CAVSource_RTSP_UDP::CAVSource_RTSP_UDP(ClientContext* ctx)
    : CAVSource(ctx, ctx->videoConduitView, ctx->audioConduitView) {}

CAVSource_RTSP_UDP::~CAVSource_RTSP_UDP() { Cleanup(); }

int CAVSource_RTSP_UDP::Start() {
  session_ = std::make_unique<CRtspSession>(ctx_);
  videoReceiver_ = std::make_unique<CRTPVideoReceiver>(session_.get(), videoConduit_, &lostEvent_, this, ctx_);
  if (!videoReceiver_->Create()) return 0;
  audioReceiver_ = std::make_unique<CRTPAudioReceiver>(session_.get(), audioConduit_, this, ctx_);
  eventReceiver_ = std::make_unique<CEventReceiver2>(ctx_, session_->SessionId());
  display_ = std::make_unique<CAVDisplay>(ctx_, &DrawOverlay);
  return AllocateRecordBuffers() ? 1 : 0;
}

void CAVSource_RTSP_UDP::Cleanup() {
  videoReceiver_.reset();
  audioReceiver_.reset();
  eventReceiver_.reset();
  display_.reset();
  session_.reset();
  FreeRecordBuffers();
}

int CAVSource_RTSP_UDP::Stop() {
  stop_ = 1;
  stopEvent_.Set();
  if (eventReceiver_) eventReceiver_->Abort();
  if (session_) {
    session_->SetTimeouts(500, 500);
    session_->WakeRtpSockets();
    if (!connected_) session_->WakeRtspSocket();
  }
  return CommonStop();
}

void CAVSource_RTSP_UDP::Run() {
  int32_t attempts = Library().attempts;
  retry_ = 0;
  for (;;) {
    // A stop that came while a loss was handled ends here, before another
    // connection is made.
    if (StopRequested()) break;
    if (attempts != -1 && retry_ == 1) --attempts;
    lostEvent_.Reset();
    Report(kStateConnecting);

    if (session_->OpenSockets() != 0) break;
    const int result = session_->Connect();
    if (result == -1) Notify(ctx_, OVNET_EVT_STATE, 6);
    if (result != 1) {
      if (attempts != -1 && attempts <= 0) break;
      if (!WaitBeforeRetry()) break;
      Notify(ctx_, OVNET_EVT_STATE, kStateRetrying);  // the state word stays 1
      retry_ = 1;
      continue;
    }

    bool displayStarted = false;
    bool eventsStarted = false;
    bool lost = false;
    do {
      if (!display_->InitDecoder()) break;
      if (display_->StartThread() != 0) {
        display_->ReleaseDecoder();
        break;
      }
      displayStarted = true;
      if (retry_ == 1) EndRecordsOnStreamChange();
      connected_ = 1;
      Report(kStatePlaying);

      videoReceiver_->ClearStop();
      if (videoReceiver_->StartThread() != 0) break;
      audioReceiver_->ClearStop();
      if (audioReceiver_->StartThread() != 0) {
        videoReceiver_->Stop();
        break;
      }
      eventReceiver_->ClearStop();
      if (eventReceiver_->Register()) {
        if (eventReceiver_->StartThread() != 0) {
          videoReceiver_->Stop();
          audioReceiver_->Stop();
          break;
        }
        eventsStarted = true;
      }

      SaveStreamValues();
      // Until a stop or a loss; the RTSP session is kept alive meanwhile.
      PeriodicTimer keepAlive;
      keepAlive.Start(session_->KeepAliveIntervalMs(), false);
      const Event* waits[] = {&stopEvent_, &lostEvent_};
      int woken = -1;
      while ((woken = WaitForAny(waits, 2, keepAlive.MsLeft())) < 0) {
        if (!keepAlive.Due()) continue;
        session_->ReadPendingReplies();
        session_->SendKeepAlive();
      }
      lost = woken == 1;
      if (lost) Report(kStateLost);
      videoReceiver_->Stop();
      audioReceiver_->Stop();
      if (lost) {
        session_->TearDown();
        if (eventsStarted) eventReceiver_->CloseAndStop();
        StopDisplay();
        attempts = -1;
        retry_ = 1;
      }
    } while (false);
    if (lost) continue;

    // The connection ends: a stop, or a failure to start a thread.
    session_->TearDown();
    session_->CloseAll();
    if (eventsStarted) eventReceiver_->CloseAndStop();
    if (displayStarted) StopDisplay();
    break;
  }
  ReportEnd();
}

}  // namespace vimra::vidlink
