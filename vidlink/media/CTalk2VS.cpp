// Threads: the caller's thread (Start, Stop), the talk thread (Thread,
// Handshake, EndConnection) and the sub-threads of TalkThreads.cpp. lock_
// guards the pair (stop flag, socket creation) against Stop's pair (stop
// flag, shutdown); lock order: lock_, then the socket's own lock. The
// sub-thread objects belong to the talk thread.
#include "CTalk2VS.h"

#include <cerrno>
#include <new>
#include <utility>

#include "ClientContext.h"
#include "DiagLog.h"
#include "NetUtil.h"
#include "Notify.h"
#include "TalkThreads.h"
#include "Trace.h"
#include "Vidlink.h"
#include "VoiceEngine.h"

namespace vimra::vidlink {

namespace {
constexpr char kTalkModule[] = "vidlink/talk";
constexpr int kConnectMs = 3000;
constexpr int kSendMs = 10000;
constexpr int kReceiveMs = 10000;
std::atomic<uint32_t> g_retryWaitMs{10000};
}  // namespace

void SetTalkRetryWaitForTest(uint32_t ms) { g_retryWaitMs = ms; }

TalkCodec TalkCodecFor(const ClientContext* ctx) { return TalkCodecForBanner(ctx->bannerSeen.load() == 1); }

CTalk2VS::CTalk2VS(ClientContext* ctx) : ctx_(ctx) {}

CTalk2VS::~CTalk2VS() { Stop(); }

bool CTalk2VS::Start() {
  deviceSendsAudio_ = false;
  stop_ = 0;
  stopEvent_.Reset();
  sendEnded_.Reset();
  receiveEnded_.Reset();
  return JThread::Start("vl-talk") == 0;
}

void CTalk2VS::Stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = 1;
    stopEvent_.Set();
    socket_.Shutdown();
  }
  Join();
  socket_.Close();
}

bool CTalk2VS::Handshake() {
  AddrInfoPtr addr = Resolve(ctx_->host, ctx_->port, SOCK_STREAM);
  if (!addr) return false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    socket_.Close();
    if (stop_) return false;
    if (!socket_.Create(kConnectMs, kSendMs, kReceiveMs, addr->ai_family)) return false;
  }
  if (!socket_.Connect(addr->ai_addr, addr->ai_addrlen)) return false;
  {
    // A stop during the connect may have found no connection to shut down.
    std::lock_guard<std::mutex> lock(lock_);
    if (stop_) return false;
  }
  socket_.SetNoDelay();
  socket_.SetReceiveBufferSize(16384);
  socket_.SetSendBufferSize(8192);

  codec_ = TalkCodecFor(ctx_);
  bool sendsAudio = false;
  if (!TalkRequest(socket_, ctx_->Channel(), codec_.mode, &sendsAudio, &firstVoice_)) return false;
  deviceSendsAudio_ = sendsAudio;
  return true;
}

void CTalk2VS::EndConnection() {
  socket_.Shutdown();
  if (recv_) {
    recv_->Stop();
    recv_.reset();
  }
  if (send_) {
    send_->Stop();
    send_.reset();
  }
  socket_.Close();
}

void* CTalk2VS::Thread() {
  // The caller hears of a failed connection once, not at every retry, and
  // again only after talk worked in between.
  bool refusalTold = false;
  // Set when the speaker or the microphone ends the talk.
  bool noSound = false;
  while (!stop_) {
    EndConnection();
    if (!Handshake()) {
      socket_.Close();
      if (!stop_ && !refusalTold) {
        refusalTold = true;
        Notify(ctx_, OVNET_EVT_TALK, OVNET_TALK_REFUSED);
      }
      stopEvent_.Wait(g_retryWaitMs.load());
      continue;
    }
    refusalTold = false;
    sendEnded_.Reset();
    receiveEnded_.Reset();
    noSound = true;

    if (deviceSendsAudio_) {
      recv_.reset(new (std::nothrow) CRecvThread(&socket_, &receiveEnded_, codec_.codec, std::move(firstVoice_)));
      if (!recv_) {
        WriteDiagLog("new CRecvThread failed!error:%d\n", errno);
        break;
      }
      bool ok = recv_->Player().Open();
      if (ok && recv_->StartThread() != 0) {
        WriteDiagLog("Start failed! error:%d\n", errno);
        ok = false;
      }
      if (!ok) {
        WriteDiagLog("recvthread run failed!error:%d\n", errno);
        break;
      }
    }

    send_.reset(new (std::nothrow) CSendThread(&socket_, &sendEnded_, codec_.codec));
    if (!send_) {
      WriteDiagLog("new CSendThread failed!error:%d\n", errno);
      break;
    }
    if (!send_->Recorder().Start()) {
      WriteDiagLog("WaveIn Start failed! error:%d\n", errno);
      WriteDiagLog(" CSendThread Run failed!error:%d\n", errno);
      break;
    }
    if (send_->StartThread() != 0) {
      WriteDiagLog("Start failed! error:%d\n", errno);
      send_->Recorder().Stop();
      WriteDiagLog(" CSendThread Run failed!error:%d\n", errno);
      break;
    }

    noSound = false;
    if (WaitForAny({&stopEvent_, &sendEnded_, &receiveEnded_}, kWaitInfinite) == 0) break;
    VTRACE_INFO(kTalkModule, "talk connection to %s:%u ended; connecting again", ctx_->host, ctx_->port);
  }
  EndConnection();
  // Without the caller knowing, its talk button would stay on for a talk
  // that has ended.
  if (noSound && !stop_) Notify(ctx_, OVNET_EVT_TALK, OVNET_TALK_NO_SOUND_DEVICE);
  return nullptr;
}

}  // namespace vimra::vidlink
