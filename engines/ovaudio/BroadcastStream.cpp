// Threads: the owner's thread (StartStream, Stop), the capture thread
// (Push) and the stream's own thread (everything else). lock_ guards stop_,
// the queue and the sockets' creation; the stream thread alone connects,
// sends, receives and closes, and Stop only shuts the sockets down.
#include "BroadcastStream.h"

#include <netdb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ByteOrder.h"
#include "Clock.h"
#include "NetUtil.h"
#include "OVAudio.h"
#include "RtspText.h"
#include "Trace.h"
#include "VoiceEngine.h"

namespace vimra::ovaudio {

namespace {
constexpr char kModule[] = "ovaudio";
constexpr int kConnectMs = 3000;
constexpr int kTalkMs = 10000;
constexpr int kProbeMs = 3000;
// When the queue is full, Push drops the oldest block.
constexpr size_t kQueueBlocks = 16;
// The blocks hold 16-bit samples, so each block has half as many samples as bytes.
constexpr int kSamplesPerBlock = static_cast<int>(kBlockBytes / 2);
constexpr size_t kProbeReply = 4096;
// The retry wait is shared by every stream and can be changed while streams run.
std::atomic<uint32_t> g_retryWaitMs{10000};
}  // namespace

uint32_t RetryWaitMs() { return g_retryWaitMs.load(); }
void SetRetryWaitMs(uint32_t ms) { g_retryWaitMs = ms; }

BroadcastStream::BroadcastStream(std::string host, uint16_t port, int channel, std::function<void(int)> report)
    : host_(std::move(host)), port_(port), channel_(channel), report_(std::move(report)) {}

BroadcastStream::~BroadcastStream() { Stop(); }

bool BroadcastStream::StartStream() { return Start("ova-stream") == 0; }

// Setting stop_ and shutting the sockets down under lock_ wakes a connect or receive that is
// blocked in the stream thread. The sockets are closed only after Join, once that thread can no
// longer use them.
void BroadcastStream::Stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
    talk_.Shutdown();
    probe_.Shutdown();
  }
  wake_.notify_all();
  Join();
  talk_.Close();
  probe_.Close();
}

void BroadcastStream::Push(const PcmBlock& block) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (queue_.size() >= kQueueBlocks) queue_.pop_front();
    queue_.push_back(block);
  }
  wake_.notify_all();
}

bool BroadcastStream::Stopping() {
  std::lock_guard<std::mutex> lock(lock_);
  return stop_;
}

bool BroadcastStream::CreateSocket(vidlink::TcpRequestSocket& socket, int family, int timeoutMs) {
  std::lock_guard<std::mutex> lock(lock_);
  // stop_ is checked under the same lock that Stop takes, so no socket is created after Stop has
  // shut the sockets down.
  return !stop_ && socket.Create(kConnectMs, timeoutMs, timeoutMs, family);
}

// False only when the probe socket cannot be made or connected. When the request or the reply
// fails, the probe still returns true, with `versioned` left false.
bool BroadcastStream::ProbeBanner(const addrinfo* addr, bool* versioned) {
  *versioned = false;
  if (!CreateSocket(probe_, addr->ai_family, kProbeMs)) return false;
  if (!probe_.Connect(addr->ai_addr, addr->ai_addrlen)) {
    probe_.Close();
    return false;
  }
  // A host that would break the request line is not put into it: the
  // device then counts as one without the banner.
  char request[256];
  const int n = vidlink::IsSafeHeaderText(host_.c_str())
                    ? std::snprintf(request, sizeof request, "OPTIONS rtsp://%s:%u/ RTSP/1.0\r\nCSeq: 1\r\n\r\n",
                                    host_.c_str(), static_cast<unsigned>(port_))
                    : 0;
  // n is 0 for a host that cannot go into the header text, and n is at least sizeof request when
  // the line was cut short; in both cases nothing is sent.
  if (n > 0 && n < static_cast<int>(sizeof request) && probe_.SendAll(request, static_cast<size_t>(n))) {
    char reply[kProbeReply + 1];
    size_t got = 0;
    const uint32_t start = TickMs();
    while (got < kProbeReply) {
      const uint32_t spent = TickSince(start);
      // All the waits together are held to kProbeMs, counted from the first wait.
      if (spent >= static_cast<uint32_t>(kProbeMs) || probe_.WaitReadable(static_cast<int>(kProbeMs - spent)) != 1)
        break;
      ssize_t count = 0;
      if (!probe_.ReceiveOnce(reply + got, kProbeReply - got, &count) || count == 0) break;
      got += static_cast<size_t>(count);
      // The reply is NUL-terminated after each receive, so strstr sees only the bytes received so
      // far. The buffer has one byte more than the reply limit to make room for that NUL.
      reply[got] = '\0';
      if (std::strstr(reply, "\r\n\r\n")) break;
    }
    reply[got] = '\0';
    vidlink::BannerValues values;
    vidlink::ParseVersionedBanner(reply, got, versioned, &values);
  }
  probe_.Shutdown();
  probe_.Close();
  return true;
}

bool BroadcastStream::Connect(vidlink::TalkCodec* codec) {
  vidlink::AddrInfoPtr addr = vidlink::Resolve(host_.c_str(), port_, SOCK_STREAM);
  if (!addr) return false;
  bool versioned = false;
  if (!ProbeBanner(addr.get(), &versioned)) return false;
  *codec = vidlink::TalkCodecForBanner(versioned);
  if (!CreateSocket(talk_, addr->ai_family, kTalkMs)) return false;
  // Stop may shut the socket down during the connect, so the stop flag is checked again
  // afterwards.
  if (!talk_.Connect(addr->ai_addr, addr->ai_addrlen) || Stopping()) return false;
  talk_.SetNoDelay();
  bool sendsAudio = false;
  return vidlink::TalkRequest(talk_, channel_, codec->mode, &sendsAudio);
}

// Discards whatever the device sends on the talk connection, without blocking (a wait of 0). False
// on a close or an error, which ends Speak.
bool BroadcastStream::DrainReceived() {
  char scrap[1024];
  while (talk_.WaitReadable(0) == 1) {
    ssize_t count = 0;
    if (!talk_.ReceiveOnce(scrap, sizeof scrap, &count) || count == 0) return false;
  }
  return true;
}

bool BroadcastStream::PopBlock(PcmBlock* block) {
  std::unique_lock<std::mutex> lock(lock_);
  // The wait is short, so Speak checks the stop flag and drains the device's bytes at least every
  // 100 ms while no audio comes.
  wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_ || !queue_.empty(); });
  if (stop_ || queue_.empty()) return false;
  *block = queue_.front();
  queue_.pop_front();
  return true;
}

void BroadcastStream::Speak(const vidlink::TalkCodec& codec) {
  VoiceEncState encoder;
  // When the encoder cannot be reset, Speak returns before Tell(true), so the device is reported
  // as not hearing.
  if (HI_VOICE_EncReset(&encoder, codec.codec) != kVoiceOk) return;
  {
    // What was captured while connecting is old news.
    std::lock_guard<std::mutex> lock(lock_);
    queue_.clear();
  }
  Tell(true);
  PcmBlock block;
  int16_t pcm[kSamplesPerBlock];
  uint8_t frame[4 + kBlockBytes];
  uint8_t packet[vidlink::kTalkPacketMax];
  while (!Stopping() && DrainReceived()) {
    if (!PopBlock(&block)) continue;
    // The captured PCM is little-endian, two bytes per sample.
    for (int i = 0; i < kSamplesPerBlock; ++i) pcm[i] = static_cast<int16_t>(GetLe16(block.data() + 2 * i));
    int frameBytes = 0;
    // A block that fails to encode is skipped, and the stream goes on.
    if (HI_VOICE_EncodeFrame(&encoder, pcm, kSamplesPerBlock, frame, sizeof frame, &frameBytes) != kVoiceOk) continue;
    const int size = vidlink::PutTalkPacket(packet, frame, TickMs());
    // A failed send ends Speak; Thread then closes the connection and tries again after the wait.
    if (!talk_.SendAll(packet, static_cast<size_t>(size))) return;
  }
}

bool BroadcastStream::WaitForRetry() {
  std::unique_lock<std::mutex> lock(lock_);
  // wait_for returns true when stop_ became true, so this is false when the stream should end.
  return !wake_.wait_for(lock, std::chrono::milliseconds(RetryWaitMs()), [this] { return stop_; });
}

void BroadcastStream::Tell(bool heard) {
  const int code = heard ? kOVAudioSounding : kOVAudioNotHeard;
  // Only a change is reported: many failed attempts in a row give one "not heard".
  if (code == told_) return;
  told_ = code;
  if (report_) report_(code);
}

void* BroadcastStream::Thread() {
  while (!Stopping()) {
    vidlink::TalkCodec codec{0, 0};
    if (Connect(&codec)) Speak(codec);
    // The talk socket is shut down and closed after every attempt, so the next Connect starts with
    // a fresh socket.
    talk_.Shutdown();
    talk_.Close();
    if (Stopping()) break;
    VTRACE_INFO(kModule, "%s:%u does not hear the broadcast; trying again", host_.c_str(), port_);
    Tell(false);
    if (!WaitForRetry()) break;
  }
  return nullptr;
}

}  // namespace vimra::ovaudio
