// Threads: the caller's thread runs Start, Stop and Cleanup (and the replay
// exports, which only write the context's replay words); the reader thread
// runs Run. The file, the frame buffer and the voice decoder belong to the
// reader while it runs. stop_ and stopEvent_ (base) end every wait; the
// seek request, seek target, speed, audio-on and no-sound-device words are
// atomics of the context, polled. No lock of this file is held across a
// conduit call; the conduits take their own.
#include "CAVSource_File.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CAVDisplay.h"
#include "DrawOverlay.h"
#include "CBufferConduit.h"
#include "ClientContext.h"
#include "Notify.h"

namespace vimra::vidlink {

namespace {
constexpr int32_t kFileJpegFrameBuffer = 4 * 1024 * 1024;
constexpr int32_t kFileFrameBuffer = 1024 * 1024;
// Voice frames are short; a longer audio payload is not one of ours and is
// skipped, as are decoded frames longer than a replay audio conduit holds.
constexpr int32_t kAudioPayloadMax = 1024;
constexpr int32_t kRiffAudioMax = 2048;  // the replay audio conduit
constexpr int32_t kJpegSamplesMax = 959;
constexpr int32_t kSamplesMax = 1023;
// How far back a RIFF seek looks for a key frame: ten seconds of index.
constexpr int64_t kRiffSeekLookBack = 10 * kRiffIndexBytesPerSecond / kRiffIndexEntrySize;
constexpr uint32_t kRiffKeyFrameFlag = 0x10;

bool StartsWithStartCode(const uint8_t* p, uint32_t length) {
  return (length >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) ||
         (length >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}
}  // namespace

CAVSource_File::CAVSource_File(ClientContext* ctx)
    : CAVSource_File(ctx, ctx->videoConduitView, ctx->audioConduitView) {}

CAVSource_File::CAVSource_File(ClientContext* ctx, CIConduit* videoConduit, CIConduit* audioConduit)
    : CAVSource(ctx, videoConduit, audioConduit) {}

CAVSource_File::~CAVSource_File() = default;

int CAVSource_File::Start() {
  if (!input_.Open(ctx_->replayFilePath)) return 0;
  if (ReadRecordFileInfo(input_, &info_) != RecordOpenResult::kOk) return 0;
  frameCapacity_ = info_.variant == RecordVariant::kJpeg ? kFileJpegFrameBuffer : kFileFrameBuffer;
  frame_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(frameCapacity_)]);
  if (!frame_) return 0;

  switch (info_.variant) {
    case RecordVariant::kCurrent:
    case RecordVariant::kJpeg:
      ctx_->videoPayloadType = info_.stream.payloadType;
      ctx_->audioCodec = info_.stream.audioCodec;
      ctx_->width = info_.stream.width;
      ctx_->height = info_.stream.height;
      ctx_->bannerSeen = info_.stream.banner;
      break;
    case RecordVariant::kOld: ctx_->videoPayloadType = OldRecordPayloadType(); break;
    case RecordVariant::kRiff: ctx_->videoPayloadType = info_.stream.payloadType; break;
  }
  ctx_->frameRateSetting = info_.frameRate;
  ctx_->firstIndexTick = info_.firstIndexTick;
  ctx_->totalSeconds = info_.totalSeconds;
  ctx_->currentSecond = 0;

  display_ = std::make_unique<CAVDisplay>(ctx_, &DrawOverlay);
  if (!display_->InitDecoder()) return 0;
  if (display_->StartThread() != 0) {
    display_->ReleaseDecoder();
    return 0;
  }
  return 1;
}

uint8_t CAVSource_File::OldRecordPayloadType() const {
  RecordFrameInfo frame;
  int64_t pos = kRecordFramesStart;
  for (int i = 0; i < 64 && ReadRecordFrameHeader(input_, info_, pos, &frame); ++i) {
    const int64_t payload = pos + info_.frameHeaderSize;
    if (frame.kind == 0) {
      const int32_t length = static_cast<int32_t>(std::min<uint32_t>(frame.length, 4096));
      if (!input_.ReadAt(payload, frame_.get(), length)) break;
      return GuessOldRecordPayloadType(frame_.get(), length);
    }
    pos = payload + frame.length;
  }
  return GuessOldRecordPayloadType(nullptr, 0);
}

void CAVSource_File::Cleanup() {
  input_.Close();
  frame_.reset();
  display_.reset();
}

int CAVSource_File::Stop() {
  if (display_) {
    display_->Stop();
    display_->ReleaseDecoder();
  }
  return CommonStop();
}

void CAVSource_File::Run() {
  ctx_->pacing.Restart(ctx_->frameRateSetting);
  if (info_.variant == RecordVariant::kRiff)
    RunRiff();
  else
    RunFrames();
}

void CAVSource_File::RunFrames() {
  int64_t pos = kRecordFramesStart;
  // Variant 2 files may start with frames that cannot be decoded alone.
  if (info_.variant == RecordVariant::kCurrent && !info_.index.empty()) pos = info_.index.front().offset;
  const uint32_t endSleepMs = info_.variant == RecordVariant::kCurrent ? 100 : 50;
  bool endOfFile = false;
  while (!StopRequested()) {
    if (!endOfFile) {
      RecordFrameInfo frame;
      if (!ReadRecordFrameHeader(input_, info_, pos, &frame)) {
        endOfFile = true;
      } else {
        const int64_t payload = pos + info_.frameHeaderSize;
        pos = payload + frame.length;
        if (frame.kind == 1)
          PlayAudio(frame, payload);
        else if (frame.kind == 0 && !QueueVideo(frame, payload))
          endOfFile = true;
      }
      if (endOfFile) ReachEnd();
    }
    if (ServeSeek(&pos)) endOfFile = false;
    if (endOfFile) stopEvent_.Wait(endSleepMs);
  }
}

bool CAVSource_File::QueueVideo(const RecordFrameInfo& frame, int64_t payload) {
  if (frame.length > static_cast<uint32_t>(frameCapacity_)) return false;
  if (!input_.ReadAt(payload, frame_.get(), frame.length)) return false;
  const int32_t length = static_cast<int32_t>(frame.length);
  if (info_.variant == RecordVariant::kJpeg) {
    Offer(videoConduit_, frame_.get(), length, 1, frame.tick, 3, 10);
    return true;
  }
  // A frame runs from one payload that begins with a start code to the
  // next. (Older files are framed the same way and tagged with their ticks,
  // or no picture would ever be complete.)
  if (StartsWithStartCode(frame_.get(), frame.length) && frameOpen_) videoConduit_->EndFrame(frame.tick, 0);
  frameOpen_ = Offer(videoConduit_, frame_.get(), length, 0, 0, 5, 20);
  lastTick_ = frame.tick;
  return true;
}

void CAVSource_File::PlayAudio(const RecordFrameInfo& frame, int64_t payload) {
  if (ctx_->noSoundDevice) return;
  if (frame.length > static_cast<uint32_t>(kAudioPayloadMax)) return;
  uint8_t data[kAudioPayloadMax];
  if (!input_.ReadAt(payload, data, frame.length)) return;
  if (!voiceReady_) {
    // Tried again with the next frame when the codec is not known.
    if (HI_VOICE_DecReset(&voice_, static_cast<int>(frame.type)) != 0) return;
    voiceReady_ = true;
  }
  if (!ctx_->audioOn || ctx_->replaySpeed != 0) return;
  int16_t pcm[kSamplesMax];
  const int maxSamples = info_.variant == RecordVariant::kJpeg ? kJpegSamplesMax : kSamplesMax;
  int samples = 0;
  if (HI_VOICE_DecodeFrame(&voice_, data, static_cast<int>(frame.length), pcm, maxSamples, &samples) != 0) return;
  if (samples > 0) Offer(audioConduit_, pcm, samples * 2, 0, 0, -1, 10);
}

bool CAVSource_File::Offer(CIConduit* conduit, const void* data, int32_t length, int32_t endOfFrame, uint32_t tag1,
                           int32_t maxFrames, uint32_t retryMs) {
  for (;;) {
    if (StopRequested() || ctx_->seekRequest) return false;
    if ((maxFrames < 0 || conduit->GetFrameCount() <= maxFrames) && conduit->Write(data, length, endOfFrame, tag1, 0))
      return true;
    if (stopEvent_.Wait(retryMs)) return false;
  }
}

void CAVSource_File::ReachEnd() {
  if (frameOpen_) videoConduit_->EndFrame(lastTick_, 0);
  frameOpen_ = false;
  Notify(ctx_, OVNET_EVT_REPLAY, 0);
}

bool CAVSource_File::ServeSeek(int64_t* position) {
  if (!ctx_->seekRequest) return false;
  const int32_t target = ctx_->seekTarget;
  ctx_->currentSecond = target;
  // Ticks are compared by their distance from the first, so that a record
  // across the wrap of the millisecond tick seeks right.
  const uint32_t targetMs = static_cast<uint32_t>(target) * 1000;
  const uint32_t first = info_.firstIndexTick;
  const auto it = std::find_if(info_.index.begin(), info_.index.end(),
                               [&](const RecordIndexEntry& e) { return e.tick - first > targetMs; });
  bool moved = false;
  if (it != info_.index.end()) {
    videoConduit_->Reset();
    audioConduit_->Reset();
    frameOpen_ = false;
    *position = it->offset;
    moved = true;
  }
  EndSeek(target);
  return moved;
}

void CAVSource_File::EndSeek(int32_t target) {
  ctx_->seekRequest = 0;
  // A new target that came while this one was served is served next.
  if (ctx_->seekTarget != target) ctx_->seekRequest = 1;
}

void CAVSource_File::RunRiff() {
  const int64_t first = info_.riffIndexStart;
  int64_t entryPos = first;
  bool atEnd = false;
  while (!StopRequested()) {
    if (!atEnd) {
      RiffIndexEntry entry;
      if (entryPos + kRiffIndexEntrySize > info_.riffIndexEnd || !ReadRiffIndexEntry(input_, entryPos, &entry)) {
        atEnd = true;
        Notify(ctx_, OVNET_EVT_REPLAY, 0);
      } else {
        if (entry.Is("00dc")) {
          if (entry.length <= static_cast<uint32_t>(frameCapacity_) &&
              input_.ReadAt(entry.dataOffset, frame_.get(), entry.length)) {
            const uint32_t tag = static_cast<uint32_t>((entryPos - first) / kRiffIndexBytesPerSecond * 1000);
            Offer(videoConduit_, frame_.get(), static_cast<int32_t>(entry.length), 1, tag, -1, 10);
          }
        } else if (entry.Is("01wb")) {
          PlayRiffAudio(entry);
        }
        // Any other chunk is skipped.
        entryPos += kRiffIndexEntrySize;
      }
    }
    if (ServeRiffSeek(&entryPos)) atEnd = false;
    if (atEnd) stopEvent_.Wait(100);
  }
}

void CAVSource_File::PlayRiffAudio(const RiffIndexEntry& entry) {
  if (ctx_->noSoundDevice || entry.length > static_cast<uint32_t>(kRiffAudioMax)) return;
  uint8_t pcm[kRiffAudioMax];
  if (!input_.ReadAt(entry.dataOffset, pcm, entry.length)) return;
  if (ctx_->audioOn && ctx_->replaySpeed == 0)
    Offer(audioConduit_, pcm, static_cast<int32_t>(entry.length), 0, 0, -1, 10);
}

bool CAVSource_File::ServeRiffSeek(int64_t* entryPosition) {
  if (!ctx_->seekRequest) return false;
  const int32_t target = ctx_->seekTarget;
  ctx_->currentSecond = target;
  // The entry at the target's place in the index, then back to the nearest
  // key frame not too far before it.
  const int64_t first = info_.riffIndexStart;
  const int64_t last = std::max(first, info_.riffIndexEnd - kRiffIndexEntrySize);
  const int64_t wanted = std::min(first + static_cast<int64_t>(target) * kRiffIndexBytesPerSecond, last);
  int64_t pos = wanted;
  RiffIndexEntry entry;
  for (int64_t p = wanted, n = 0; p >= first && n <= kRiffSeekLookBack; p -= kRiffIndexEntrySize, ++n) {
    if (ReadRiffIndexEntry(input_, p, &entry) && entry.Is("00dc") && (entry.flags & kRiffKeyFrameFlag)) {
      pos = p;
      break;
    }
  }
  videoConduit_->Reset();
  audioConduit_->Reset();
  *entryPosition = pos;
  EndSeek(target);
  return true;
}

}  // namespace vimra::vidlink
