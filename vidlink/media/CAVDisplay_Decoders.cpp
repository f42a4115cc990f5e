// The display's decoders: set-up, release and the decode step of each
// stream type. Threads: InitDecoder and ReleaseDecoder run on the source
// thread while the display thread is stopped; everything else on the
// display thread. The process-wide decoder locks are taken around every
// creation and destruction, never while decoding.
#include <cstring>
#include <new>

#include "CAVDisplay.h"
#include "CBufferConduit.h"
#include "ClientContext.h"
#include "Clock.h"
#include "Library.h"
#include "PayloadTypes.h"

namespace vimra::vidlink {

namespace {
constexpr uint32_t kRateIntervalMs = 3999;
}  // namespace

bool CAVDisplay::InitDecoder() {
  ReleaseDecoder();
  stop_ = 0;
  stopEvent_.Reset();
  payloadType_ = ctx_->videoPayloadType.load();
  if (payloadType_ != kPayloadJpeg && payloadType_ != kPayloadH264 && payloadType_ != kPayloadMpeg4) return false;

  // Room for the largest frame the conduit can hold, so that no frame ever
  // stays stuck at its head; the zero padding is for libavcodec's readers.
  inputSize_ = kVideoConduitSize;
  input_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(inputSize_) + kInputPadding]);
  if (!input_) return false;
  std::memset(input_.get() + inputSize_, 0, kInputPadding);

  if (payloadType_ == kPayloadMpeg4) {
    // An unknown size, or one no stream may have (a record file's header
    // says what it likes): the planes start at a common size.
    if (!PictureSizeAllowed(ctx_->width, ctx_->height)) {
      ctx_->width = 1280;
      ctx_->height = 720;
    }
    // The first volume header of the stream sizes the planes again.
    if (!mpeg4_.AllocateOutput(ctx_->width, ctx_->height)) return false;
  }
  return CreateDecoder();
}

void CAVDisplay::ReleaseDecoder() {
  input_.reset();
  inputSize_ = 0;
  mpeg4_.FreeOutput();
  switch (payloadType_) {
    case kPayloadJpeg: ReleaseJpegDecoder(); break;
    case kPayloadH264: ReleaseH264Decoder(); break;
    case kPayloadMpeg4: ReleaseMpeg4Decoder(); break;
    default: break;
  }
}

bool CAVDisplay::CreateDecoder() {
  switch (payloadType_) {
    case kPayloadJpeg: return CreateJpegDecoder();
    case kPayloadH264: return CreateH264Decoder();
    case kPayloadMpeg4: return CreateMpeg4Decoder();
    default: return false;
  }
}

bool CAVDisplay::HasDecoder() const {
  switch (payloadType_) {
    case kPayloadJpeg: return jpeg_ != nullptr;
    case kPayloadH264: return h264_.IsOpen();
    case kPayloadMpeg4: return mpeg4_.IsCreated();
    default: return false;
  }
}

bool CAVDisplay::CreateJpegDecoder() {
  HiMJPEGDecAttr attr;
  attr.maxWidth = static_cast<uint32_t>(ctx_->width.load());
  attr.maxHeight = static_cast<uint32_t>(ctx_->height.load());
  auto lock = Library().jpegDecoderLock.Take();
  jpeg_ = HiMJPEGDecCreate(&attr);
  return jpeg_ != nullptr;
}

void CAVDisplay::ReleaseJpegDecoder() {
  if (!jpeg_) return;
  auto lock = Library().jpegDecoderLock.Take();
  HiMJPEGDecDestroy(jpeg_);
  jpeg_ = nullptr;
}

bool CAVDisplay::CreateH264Decoder() {
  if (!LoadCodecLibrary()) return false;
  auto lock = Library().h264DecoderLock.Take();
  return h264_.Open();
}

void CAVDisplay::ReleaseH264Decoder() {
  if (!h264_.IsOpen()) return;
  auto lock = Library().h264DecoderLock.Take();
  h264_.Close();
}

bool CAVDisplay::CreateMpeg4Decoder() { return mpeg4_.Create(); }

void CAVDisplay::ReleaseMpeg4Decoder() { mpeg4_.Destroy(); }

void CAVDisplay::Decode(int32_t length, const FrameRecord& record, LoopState& state) {
  DecodedPicture picture;
  switch (payloadType_) {
    case kPayloadJpeg: {
      HiDecPicture out;
      if (HiMJPEGDecFrame(jpeg_, input_.get(), static_cast<uint32_t>(length), 0, 0, &out, 0) != kHiDecOk)
        return;  // dropped
      picture.luma = out.luma;
      picture.u = out.u;
      picture.v = out.v;
      picture.width = static_cast<int32_t>(out.width);
      picture.height = static_cast<int32_t>(out.height);
      picture.lumaStride = static_cast<int32_t>(out.lumaStride);
      picture.chromaStride = static_cast<int32_t>(out.chromaStride);
      OnPicture(picture, record, length, state);
      return;
    }
    case kPayloadH264: {
      if (!h264_.Send(input_.get(), length)) return;
      while (!Stopping() && h264_.Receive(&picture)) {
        ++rateCount_;
        if (TickSince(rateStartMs_) > kRateIntervalMs) {
          ctx_->frameRate = rateCount_ * 100 / 4;
          rateCount_ = 0;
          rateStartMs_ = TickMs();
        }
        OnPicture(picture, record, length, state);
      }
      return;
    }
    case kPayloadMpeg4: {
      const XvidMpeg4Decoder::Result result = mpeg4_.Decode(input_.get(), length, &picture);
      if (result.volume) {
        ctx_->pictureWidth = result.volumeWidth;
        ctx_->pictureHeight = result.volumeHeight;
      }
      if (result.picture) {
        OnPicture(picture, record, length, state);
      } else if (result.type != -1) {
        Sleep(10);  // a B or skipped frame, or nothing decoded
      }
      return;
    }
    default: return;
  }
}

}  // namespace vimra::vidlink
