// Threads: the caller's thread runs Start, Stop and Cleanup; the source
// thread runs Run and starts and stops the display. socketLock_ guards the
// socket handle: Stop shuts the socket down under it, which wakes the
// source thread's wait at once; only the source thread (or Cleanup after
// the join) closes it; it is taken alone. Everything else belongs to the
// source thread.
#include "CAVSource_UDP.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "CAVDisplay.h"
#include "DrawOverlay.h"
#include "CBufferConduit.h"
#include "Clock.h"
#include "ClientContext.h"
#include "NetUtil.h"
#include "PayloadTypes.h"
#include "Trace.h"

namespace vimra::vidlink {

namespace {
constexpr char kPushModule[] = "vidlink/push";
constexpr int32_t kSlots = 256;
constexpr int32_t kSlotSize = 3072;
// Datagrams waiting behind a gap before the stream is given up until the
// next key frame.
constexpr size_t kGiveUpWaiting = kSlots / 2;
constexpr int kReceiveTimeoutMs = 5000;
constexpr int kReceiveBuffer = 262144;
constexpr int kPollMs = 1000;
constexpr int32_t kPushAudioFlushAbove = 3072;
constexpr uint8_t kKeyFrame = 7;
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
}  // namespace

CAVSource_UDP::CAVSource_UDP(ClientContext* ctx)
    : CAVSource(ctx, ctx->videoConduitView, ctx->audioConduitView),
      socket_(kInvalidSocket),
      store_(kSlots, kSlotSize),
      record_(this, ctx),
      audio_(ctx, audioConduit_, this, kPushAudioFlushAbove) {}

CAVSource_UDP::~CAVSource_UDP() { Cleanup(); }

int CAVSource_UDP::Start() {
  display_ = std::make_unique<CAVDisplay>(ctx_, &DrawOverlay);
  if (!AllocateRecordBuffers() || !store_.Create()) return 0;
  // A port that cannot be had does not fail the start: the source runs and
  // reports its end (Run).
  if (const int result = OpenSocket(); result != 0)
    VTRACE_WARN(kPushModule, "InitalUDPSocket error (%d) on port %u", result, ctx_->port);
  return 1;
}

void CAVSource_UDP::Cleanup() {
  CloseSocket();
  display_.reset();
  FreeRecordBuffers();
}

int CAVSource_UDP::Stop() {
  stop_ = 1;
  stopEvent_.Set();
  {
    std::lock_guard<std::mutex> lock(socketLock_);
    stopping_ = true;
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
  }
  return CommonStop();
}

int CAVSource_UDP::OpenSocket() {
  AddrInfoPtr addr = Resolve(ctx_->host, ctx_->port, SOCK_DGRAM);
  if (!addr) return -1;
  std::lock_guard<std::mutex> lock(socketLock_);
  if (stopping_) return -2;
  std::memcpy(&host_, addr->ai_addr, std::min<size_t>(addr->ai_addrlen, sizeof host_));
  int fd = socket(addr->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -2;
  int result = 0;
  if (!BindAnyAddress(fd, addr->ai_family, ctx_->port)) {
    result = -3;
  } else if (!SetReceiveTimeout(fd, kReceiveTimeoutMs)) {
    result = -5;
  } else if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer) != 0) {
    result = -6;
  }
  if (result != 0) {
    vidlink::CloseSocket(fd);
    return result;
  }
  socket_ = fd;
  return 0;
}

void CAVSource_UDP::CloseSocket() {
  std::lock_guard<std::mutex> lock(socketLock_);
  vidlink::CloseSocket(socket_);
}

void CAVSource_UDP::Run() {
  ctx_->restoreFrame = 0;
  uint8_t datagram[4096];
  while (!StopRequested()) {
    // Only this thread changes the handle, so it may read it unlocked.
    const int fd = socket_;
    if (fd < 0) break;  // the port could not be had: nothing can arrive
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kPollMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    sockaddr_storage from{};
    socklen_t fromLen = 0;
    const int n = ReceiveDatagram(fd, datagram, sizeof datagram, &from, &fromLen);
    if (StopRequested()) break;
    if (n < 0) {
      VTRACE_INFO(kPushModule, "recvfrom <=0");
      CloseSocket();
      if (OpenSocket() != 0) break;
      last_ = 0;
      continue;
    }
    if (n > static_cast<int>(sizeof datagram)) {
      VTRACE_DEBUG(kPushModule, "datagram of %d bytes dropped", n);
      continue;
    }
    if (!SameHost(from, host_)) {
      VTRACE_DEBUG(kPushModule, "recvfrom other source");
      continue;
    }
    if (n <= kHeaderSize) {
      VTRACE_DEBUG(kPushModule, "udp ret length too small");
      continue;
    }
    if (GetBe32(datagram + 24) != static_cast<uint32_t>(n - kHeaderSize)) {
      VTRACE_DEBUG(kPushModule, "udp data length err");
      continue;
    }
    Accept(datagram, n);
  }
  if (displayRunning_) StopDisplay();
  displayRunning_ = false;
  ReportEnd();
}

void CAVSource_UDP::Accept(uint8_t* datagram, int32_t length) {
  const uint32_t id = GetBe32(datagram + 4);
  const uint32_t sequence = GetBe32(datagram + 12);
  if (id != streamId_) last_ = 0;
  if (last_ == 0) {
    if (datagram[18] != kKeyFrame || !Restart(datagram)) return;
  } else {
    // By signed distance, so that the wrap of the 32-bit number is harmless.
    const int32_t distance = static_cast<int32_t>(sequence - last_);
    if (distance <= 0) return;  // late or repeated
    if (distance > 1) {
      store_.Put(datagram, length, sequence, TickMs());
      if (store_.Size() >= kGiveUpWaiting) last_ = 0;
      return;
    }
  }
  Process(datagram, length);
  last_ = sequence;
  uint8_t* next = nullptr;
  int32_t nextLength = 0;
  while (store_.Take(last_ + 1, &next, &nextLength)) {
    Process(next, nextLength);
    ++last_;
  }
}

bool CAVSource_UDP::Restart(const uint8_t* datagram) {
  const uint32_t width = GetBe32(datagram + 28);
  const uint32_t height = GetBe32(datagram + 32);
  if (!PictureSizeAllowed(width, height)) {
    VTRACE_WARN(kPushModule, "%s: key frame with picture size %ux%u dropped", ctx_->host, width, height);
    return false;
  }
  ctx_->width = static_cast<int32_t>(width);
  ctx_->height = static_cast<int32_t>(height);
  // Any 32 bits may stand here; the display paces by this setting.
  ctx_->frameRateSetting = static_cast<int32_t>(std::min<int64_t>(GetBe32(datagram + 36), kMaxFrameRateSetting));
  ctx_->bitRateSetting = static_cast<int32_t>(GetBe32(datagram + 40));
  ctx_->bannerSeen = datagram[21];
  ctx_->videoPayloadType = datagram[17];
  ctx_->audioCodec = datagram[22];

  if (displayRunning_) StopDisplay();
  displayRunning_ = false;
  if (!display_->InitDecoder()) {
    VTRACE_WARN(kPushModule, "error!!!!!!!!!! create display failed");
    return false;
  }
  if (display_->StartThread() != 0) {
    display_->ReleaseDecoder();
    return false;
  }
  displayRunning_ = true;
  if (audio_.ResetDecoder() != 0) {
    const bool g711 = datagram[22] == kAudioG711A || datagram[22] == kAudioG711U;
    VTRACE_WARN(kPushModule, g711 ? "audio dec reset g711 error!!" : "audio dec reset g726 error!!");
  }
  store_.Clear();
  streamId_ = GetBe32(datagram + 4);
  Report(kStatePlaying);
  return true;
}

void CAVSource_UDP::Process(uint8_t* datagram, int32_t length) {
  uint8_t* payload = datagram + kHeaderSize;
  const int32_t payloadLength = length - kHeaderSize;
  switch (datagram[16]) {
    case 0: {  // video
      const uint8_t position = datagram[19];
      uint8_t* data = payload;
      int32_t dataLength = payloadLength;
      if (position == 0 || position == 1) {
        // The start code goes over the end of the header (read already),
        // so that start code and payload make one write.
        data -= sizeof kStartCode;
        std::memcpy(data, kStartCode, sizeof kStartCode);
        dataLength += sizeof kStartCode;
      }
      videoConduit_->Write(data, dataLength, position == 0 || position == 3 ? 1 : 0, 0, 0);
      record_.StartPendingRecords();
      record_.WriteVideo(data, dataLength, datagram[18] & 0x0F);
      break;
    }
    case 1: {  // audio: the voice frame header goes over the end of the header
      uint8_t* frame = payload - kVoiceFrameHeaderSize;
      PutVoiceFrameHeader(frame, payloadLength / 2);
      audio_.Deliver(frame, payloadLength + kVoiceFrameHeaderSize, TickMs());
      break;
    }
    default: VTRACE_DEBUG(kPushModule, "other data type????"); break;
  }
}

}  // namespace vimra::vidlink
