// Threads: the caller's thread runs Start, Stop and Cleanup; the source
// thread runs Run and starts and stops the event receiver and the display.
// Stop shuts the RTSP socket down (after a TEARDOWN once PLAY has
// succeeded), which wakes the receive loop or the connection step the
// source thread is blocked in, so that a silent device never holds a stop
// for its time-outs. The socket is closed by the session (source thread,
// or Cleanup after the join).
#include "CAVSource_RTSP_TCP.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "ByteOrder.h"
#include "CAVDisplay.h"
#include "DrawOverlay.h"
#include "CBufferConduit.h"
#include "CEventReceiver2.h"
#include "CRtspSession.h"
#include "ClientContext.h"
#include "Library.h"
#include "Notify.h"
#include "RtspText.h"

namespace vimra::vidlink {

namespace {
constexpr size_t kFrameBufferSize = 4 * 1024 * 1024;
constexpr int32_t kTextPiece = 1024;
constexpr int32_t kTcpRtpHeaderSize = 12;
constexpr int32_t kMinH264Unit = 14;
// Old sound above this much held in the audio conduit is dropped.
constexpr int32_t kAudioFlushAbove = 3072;
}  // namespace

CAVSource_RTSP_TCP::CAVSource_RTSP_TCP(ClientContext* ctx)
    : CAVSource(ctx, ctx->videoConduitView, ctx->audioConduitView),
      videoDelivery_(videoConduit_, this, ctx),
      video_(RtpVideoAssembler::kInterleavedRules, &videoDelivery_, ctx->host),
      audio_(ctx, audioConduit_, this, kAudioFlushAbove) {}

CAVSource_RTSP_TCP::~CAVSource_RTSP_TCP() { Cleanup(); }

int CAVSource_RTSP_TCP::Start() {
  session_ = std::make_unique<CRtspSession>(ctx_);
  eventReceiver_ = std::make_unique<CEventReceiver2>(ctx_, session_->SessionId());
  display_ = std::make_unique<CAVDisplay>(ctx_, &DrawOverlay);
  unit_.reset(new (std::nothrow) uint8_t[kMaxUnit]);
  return unit_ && AllocateRecordBuffers() ? 1 : 0;
}

void CAVSource_RTSP_TCP::Cleanup() {
  eventReceiver_.reset();
  display_.reset();
  session_.reset();
  frameBuffer_.reset();
  frameLength_ = 0;
  FreeRecordBuffers();
}

int CAVSource_RTSP_TCP::Stop() {
  stop_ = 1;
  stopEvent_.Set();
  if (eventReceiver_) eventReceiver_->Abort();
  if (session_) {
    if (connected_) session_->TearDownNoReply();
    session_->WakeRtspSocket();
  }
  return CommonStop();
}

bool CAVSource_RTSP_TCP::ReceiveExactly(uint8_t* dst, int32_t length) {
  int32_t got = 0;
  while (got < length) {
    ssize_t n = session_->Receive(dst + got, static_cast<size_t>(length - got));
    if (n <= 0) return false;
    got += static_cast<int32_t>(n);
  }
  return true;
}

bool CAVSource_RTSP_TCP::ReadUnit(uint8_t* channel, int32_t* length) {
  uint8_t first = 0;
  if (!ReceiveExactly(&first, 1)) return false;
  if (first == '$') {
    uint8_t header[3];
    if (!ReceiveExactly(header, 3)) return false;
    const CRtspSession::Track& video = session_->VideoTrack();
    const CRtspSession::Track& audio = session_->AudioTrack();
    const int32_t c = header[0];
    if (c > 3 && c != video.rtpChannel && c != video.rtcpChannel && c != audio.rtpChannel && c != audio.rtcpChannel)
      return false;
    const int16_t len = static_cast<int16_t>((header[1] << 8) | header[2]);
    if (len <= 0) return false;  // 0, or above 32767 read as signed
    if (!ReceiveExactly(unit_.get(), len)) return false;
    *channel = header[0];
    *length = len;
    return true;
  }
  unit_[0] = first;
  *channel = kTextChannel;
  return ReadText(length);
}

bool CAVSource_RTSP_TCP::ReadText(int32_t* length) {
  // A reply (to a keep-alive, say) among the media. Read byte by byte, so
  // that not one byte of the "$" unit after it is taken; its body, if any,
  // is read whole.
  int32_t have = 1;
  size_t whole = 0;
  while (have < 1 + kTextPiece) {
    whole = ReplyLength(reinterpret_cast<const char*>(unit_.get()), static_cast<size_t>(have));
    if (whole != 0) break;
    if (!ReceiveExactly(unit_.get() + have, 1)) return false;
    ++have;
  }
  // Its body: kept as far as the unit holds it, the rest read and dropped.
  uint8_t scratch[1024];
  for (size_t left = whole > static_cast<size_t>(have) ? whole - static_cast<size_t>(have) : 0; left > 0;) {
    const bool keep = have < kMaxUnit;
    const int32_t piece =
        static_cast<int32_t>(std::min<size_t>(left, keep ? static_cast<size_t>(kMaxUnit - have) : sizeof scratch));
    if (!ReceiveExactly(keep ? unit_.get() + have : scratch, piece)) return false;
    if (keep) have += piece;
    left -= static_cast<size_t>(piece);
  }
  *length = have;
  return true;
}

void CAVSource_RTSP_TCP::DispatchUnit(uint8_t channel, uint8_t* data, int32_t length) {
  if (channel == kTextChannel) {
    session_->NoteReply(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return;
  }
  if (length < kTcpRtpHeaderSize) return;
  if (channel == session_->VideoTrack().rtpChannel) {
    videoStats_.Received(data);
    bitRate_.Add(length - kTcpRtpHeaderSize, ctx_->bitRate);
    if (ctx_->videoPayloadType == 96 && length < kMinH264Unit) return;
    video_.Process(data, length, ctx_->videoPayloadType);
  } else if (channel == session_->AudioTrack().rtpChannel) {
    audioStats_.Received(data);
    // The timestamp goes into the record as it came, in network order.
    audio_.DeliverRtp(data, length, GetLe32(data + 4));
  }
}

void CAVSource_RTSP_TCP::KeepAlive() {
  if (keepAlive_.Due()) session_->SendKeepAlive();
  // The first report goes with the first packets.
  if ((!videoStats_.HasSource() && !audioStats_.HasSource()) || !reports_.Due()) return;
  uint8_t report[128];
  for (auto [stats, track] :
       {std::pair{&videoStats_, &session_->VideoTrack()}, std::pair{&audioStats_, &session_->AudioTrack()}}) {
    const int32_t n = stats->BuildReport(report, sizeof report, session_->Ssrc(), session_->Cname());
    if (n > 0) session_->SendInterleaved(static_cast<uint8_t>(track->rtcpChannel), report, n);
  }
}

bool CAVSource_RTSP_TCP::ResetVoiceDecoder() {
  // A stream without audio has nothing to decode; it must still play.
  if (ctx_->audioCodec == 0) return true;
  return audio_.ResetDecoder() == 0;
}

void CAVSource_RTSP_TCP::Run() {
  int32_t attempts = Library().attempts;
  retry_ = 0;
  bool eventsStarted = false;
  bool displayStarted = false;
  for (;;) {
    // A stop that came while a loss was handled ends here, before another
    // connection is made.
    if (StopRequested()) break;
    connected_ = 0;
    if (attempts != -1 && retry_ == 1) --attempts;
    Report(kStateConnecting);

    if (session_->OpenSockets() != 0) break;
    bool failed = false;
    if (ctx_->useRelay == 1) {
      const int32_t channel = session_->QueryRelayChannel();
      if (channel > 0) {
        ctx_->SetChannel(channel);
      } else {
        Notify(ctx_, OVNET_EVT_STATE, channel == 0 ? 8 : 7);
        failed = true;
      }
    }
    if (!failed) {
      const int result = session_->Connect();
      if (result == -1) Notify(ctx_, OVNET_EVT_STATE, 6);
      failed = result != 1;
    }
    if (failed) {
      if (attempts != -1 && attempts <= 0) {
        SetState(kStateGaveUp);
        break;
      }
      if (!WaitBeforeRetry()) break;
      Report(kStateRetrying);
      retry_ = 1;
      continue;
    }

    if (retry_ == 1) EndRecordsOnStreamChange();
    connected_ = 1;
    Report(kStatePlaying);
    ctx_->restoreFrame = 0;
    attempts = -1;

    eventReceiver_->ClearStop();
    if (eventReceiver_->Register()) {
      if (eventReceiver_->StartThread() != 0) break;
      eventsStarted = true;
    }
    if (!display_->InitDecoder()) break;
    if (display_->StartThread() != 0) {
      display_->ReleaseDecoder();
      break;
    }
    displayStarted = true;

    if (!ResetVoiceDecoder()) break;
    videoConduit_->Reset();
    audioConduit_->Reset();
    SaveStreamValues();
    frameBuffer_.reset();
    frameBuffer_.reset(new (std::nothrow) uint8_t[kFrameBufferSize]);
    frameLength_ = 0;
    if (!frameBuffer_) break;
    video_.Begin(frameBuffer_.get(), static_cast<int32_t>(kFrameBufferSize));
    bitRate_.Start();
    keepAlive_.Start(session_->KeepAliveIntervalMs(), false);
    reports_.Start(kRtcpReportIntervalMs, true);
    videoStats_.Reset();
    audioStats_.Reset();

    uint8_t channel = 0;
    int32_t length = 0;
    bool lost = false;
    for (;;) {
      const bool ok = ReadUnit(&channel, &length);
      if (StopRequested()) break;
      if (!ok) {
        lost = true;
        break;
      }
      DispatchUnit(channel, unit_.get(), length);
      KeepAlive();
    }
    if (!lost) break;

    // Loss: no TEARDOWN; reconnect without limit.
    Report(kStateLost);
    if (eventsStarted) eventReceiver_->CloseAndStop();
    eventsStarted = false;
    StopDisplay();
    displayStarted = false;
    attempts = -1;
  }

  if (eventsStarted) eventReceiver_->CloseAndStop();
  if (displayStarted) StopDisplay();
  ReportEnd();
}

}  // namespace vimra::vidlink
