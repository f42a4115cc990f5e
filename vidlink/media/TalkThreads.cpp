// Threads: each class runs on its own thread; the talk thread constructs,
// starts, stops and deletes them. The socket is shared: the send thread
// only sends, the receive thread only receives, and only the talk thread
// shuts it down (waking both) and closes it after both have been joined.
// The events are the talk thread's; the sub-threads only set them.
#include "TalkThreads.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "Clock.h"
#include "Event.h"
#include "TalkProtocol.h"
#include "TcpRequestSocket.h"
#include "Trace.h"
#include "VoiceEngine.h"

namespace vimra::vidlink {

namespace {
constexpr char kTalkThreadModule[] = "vidlink/talk";
constexpr int kSamplesPerBlock = static_cast<int>(WaveRecorder::kBlockBytes / 2);  // 20 ms
// Two bits a sample is the densest coding: the most samples a frame holds.
constexpr int kMaxFrameSamples = kTalkReceiveData * 4;
}  // namespace

void* CSendThread::Thread() {
  VoiceEncState encoder;
  if (HI_VOICE_EncReset(&encoder, codec_) != kVoiceOk) return nullptr;
  uint8_t block[WaveRecorder::kBlockBytes];
  // The first captures carry the click of the microphone opening.
  recorder_.Read(block);
  recorder_.Read(block);
  int16_t pcm[kSamplesPerBlock];
  uint8_t frame[4 + WaveRecorder::kBlockBytes];
  uint8_t packet[kTalkPacketMax];
  while (!stop_) {
    if (!recorder_.Read(block)) continue;
    for (int i = 0; i < kSamplesPerBlock; ++i) pcm[i] = static_cast<int16_t>(GetLe16(block + 2 * i));
    int frameBytes = 0;
    if (HI_VOICE_EncodeFrame(&encoder, pcm, kSamplesPerBlock, frame, sizeof frame, &frameBytes) != kVoiceOk) continue;
    const int size = PutTalkPacket(packet, frame, TickMs());
    if (!socket_->SendAll(packet, static_cast<size_t>(size))) {
      VTRACE_INFO(kTalkThreadModule, "talk packet not sent; the connection ends");
      ended_->Set();
      return nullptr;
    }
  }
  return nullptr;
}

ssize_t CRecvThread::ReceiveExactly(size_t len, uint8_t* buffer) {
  const size_t taken = std::min(len, firstVoice_.size() - firstVoiceTaken_);
  if (taken > 0) std::memcpy(buffer, firstVoice_.data() + firstVoiceTaken_, taken);
  firstVoiceTaken_ += taken;
  if (taken == len) return static_cast<ssize_t>(len);
  const ssize_t n = socket_->ReceiveExactly(len - taken, buffer + taken);
  return n == static_cast<ssize_t>(len - taken) ? static_cast<ssize_t>(len) : n;
}

bool CRecvThread::ReceiveHeader() {
  if (!firstHeader_) return ReceiveExactly(4, frame_) == 4;
  // A zero byte that ended the reply's receive may be the marker's first
  // half or the reply's own end; the byte after it tells.
  firstHeader_ = false;
  frame_[0] = 0xFF;
  for (size_t taken = 0; taken < kTalkReplyMax; ++taken) {
    if (ReceiveExactly(1, frame_ + 1) != 1) return false;
    if (HasVoiceFrameMarker(frame_)) return ReceiveExactly(2, frame_ + 2) == 2;
    frame_[0] = frame_[1];
  }
  VTRACE_WARN(kTalkThreadModule, "no voice frame after the talk reply; the connection ends");
  return false;
}

void* CRecvThread::Thread() {
  VoiceDecState decoder;
  if (HI_VOICE_DecReset(&decoder, codec_) != kVoiceOk) return nullptr;
  int16_t pcm[kMaxFrameSamples];
  uint8_t bytes[kMaxFrameSamples * 2];
  while (ReceiveHeader()) {
    if (frame_[0] == 0 || frame_[1] == 1) {
      const int words = VoiceFrameWords(frame_);
      // Such a header cannot start a frame: the stream has lost its way.
      if (words <= 0 || 2 * words > kTalkReceiveData) {
        VTRACE_WARN(kTalkThreadModule, "voice frame of %d words refused; the connection ends", words);
        break;
      }
      const ssize_t want = 2 * words;
      if (ReceiveExactly(static_cast<size_t>(want), frame_ + 4) != want) break;
      int samples = 0;
      if (HI_VOICE_DecodeFrame(&decoder, frame_, 4 + 2 * words, pcm, kMaxFrameSamples, &samples) == kVoiceOk &&
          samples > 0) {
        for (int i = 0; i < samples; ++i) PutLe16(bytes + 2 * i, static_cast<uint16_t>(pcm[i]));
        player_.Play(2 * samples, bytes);
      }
    }
    if (stop_) break;
  }
  ended_->Set();
  return nullptr;
}

}  // namespace vimra::vidlink
