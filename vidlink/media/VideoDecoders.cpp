// Threads: a decoder object is used by one display thread at a time; the
// display takes the process-wide decoder locks around Open/Close and
// Create/Destroy. InitMpeg4Library runs once, on whichever thread comes
// first.
#include "VideoDecoders.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>

#include "PayloadTypes.h"
#include "Trace.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
#include <xvid.h>
}

namespace vimra::vidlink {

namespace {
constexpr char kModule[] = "vidlink/decode";

int32_t EvenUp(int32_t v) { return (v + 1) & ~1; }

void ForwardCodecLog(void* avClass, int level, const char* format, va_list args) {
  if (level > AV_LOG_WARNING || !TraceEnabled(TraceLevel::Debug)) return;
  char line[512];
  int prefix = 1;
  av_log_format_line2(avClass, level, format, args, line, sizeof line, &prefix);
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  VTRACE_DEBUG("vidlink/codec", "%s", line);
}
}  // namespace

// ---------------------------------------------------------------------------
// H.264

AvcodecH264Decoder::~AvcodecH264Decoder() { Close(); }

bool AvcodecH264Decoder::Open() {
  Close();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return false;
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!context_ || !frame_ || !packet_) {
    Close();
    return false;
  }
  // One thread per stream: a client shows many streams at once, and frame
  // threads would hold every picture back by a frame per thread.
  context_->thread_count = 1;
  limit_.Install(context_);
  if (avcodec_open2(context_, codec, nullptr) < 0) {
    Close();
    return false;
  }
  return true;
}

void AvcodecH264Decoder::Close() {
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(sws_);
  sws_ = nullptr;
}

void AvcodecH264Decoder::Flush() {
  if (context_) avcodec_flush_buffers(context_);
}

bool AvcodecH264Decoder::Send(const uint8_t* data, int32_t length) {
  if (!context_ || !data || length <= 0) return false;
  packet_->data = const_cast<uint8_t*>(data);
  packet_->size = length;
  packet_->pts = AV_NOPTS_VALUE;
  packet_->dts = AV_NOPTS_VALUE;
  const int result = avcodec_send_packet(context_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  return result >= 0;
}

bool AvcodecH264Decoder::Receive(DecodedPicture* picture) {
  if (!context_ || avcodec_receive_frame(context_, frame_) < 0) return false;
  if (frame_->width <= 0 || frame_->height <= 0) return false;
  if (frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P) {
    if (frame_->linesize[1] != frame_->linesize[2]) return ConvertTo420(picture);
    picture->luma = frame_->data[0];
    picture->u = frame_->data[1];
    picture->v = frame_->data[2];
    picture->width = frame_->width;
    picture->height = frame_->height;
    picture->lumaStride = frame_->linesize[0];
    picture->chromaStride = frame_->linesize[1];
    // A reference of its own keeps the picture's buffers for whoever holds
    // on to the picture; the decoder takes other buffers from its pool
    // meanwhile and never writes into referenced ones.
    picture->owner.reset();
    if (frame_->buf[0]) {
      if (AVFrame* ref = av_frame_clone(frame_)) {
        picture->owner = std::shared_ptr<const void>(ref, [](const void* f) {
          auto* frame = const_cast<AVFrame*>(static_cast<const AVFrame*>(f));
          av_frame_free(&frame);
        });
      }
    }
    return true;
  }
  return ConvertTo420(picture);
}

bool AvcodecH264Decoder::ConvertTo420(DecodedPicture* picture) {
  // Cameras send 4:2:0; anything else (4:2:2, 4:4:4, grey, deeper samples)
  // is brought to the form the renderer takes.
  const int w = frame_->width;
  const int h = frame_->height;
  sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) return false;
  const int stride = (w + 31) & ~31;
  const int chromaStride = stride / 2;
  const int chromaRows = (h + 1) / 2;
  const size_t need = static_cast<size_t>(stride) * h + 2 * static_cast<size_t>(chromaStride) * chromaRows;
  if (need > convertedSize_) {
    converted_.reset(new (std::nothrow) uint8_t[need]);
    convertedSize_ = converted_ ? need : 0;
    if (!converted_) return false;
  }
  uint8_t* dst[4] = {converted_.get(), converted_.get() + static_cast<size_t>(stride) * h, nullptr, nullptr};
  dst[2] = dst[1] + static_cast<size_t>(chromaStride) * chromaRows;
  const int dstStride[4] = {stride, chromaStride, chromaStride, 0};
  if (sws_scale(sws_, frame_->data, frame_->linesize, 0, h, dst, dstStride) != h) return false;
  picture->luma = dst[0];
  picture->u = dst[1];
  picture->v = dst[2];
  picture->width = w;
  picture->height = h;
  picture->lumaStride = stride;
  picture->chromaStride = chromaStride;
  picture->owner.reset();  // the next conversion writes here
  return true;
}

// ---------------------------------------------------------------------------
// MPEG-4

XvidMpeg4Decoder::~XvidMpeg4Decoder() {
  Destroy();
  FreeOutput();
}

bool XvidMpeg4Decoder::AllocateOutput(int32_t width, int32_t height) {
  FreeOutput();
  if (!PictureSizeAllowed(width, height)) return false;
  // Rows of whole 16-pixel blocks, as the RGB converters read them; room for
  // the 4:2:0 planes with the slack of two bytes per pixel.
  const int32_t stride = (width + 15) & ~15;
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(EvenUp(height)) * 2;
  output_.reset(new (std::nothrow) uint8_t[size]);
  if (!output_) return false;
  std::memset(output_.get(), 0, size);
  width_ = width;
  height_ = height;
  stride_ = stride;
  return true;
}

void XvidMpeg4Decoder::FreeOutput() {
  output_.reset();
  width_ = height_ = stride_ = 0;
}

bool XvidMpeg4Decoder::Create() {
  Destroy();
  refused_ = false;
  if (!InitMpeg4Library()) return false;
  xvid_dec_create_t create;
  std::memset(&create, 0, sizeof create);
  create.version = XVID_VERSION;
  create.width = 0;  // taken from the stream
  create.height = 0;
  if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0 || !create.handle) return false;
  handle_ = create.handle;
  return true;
}

void XvidMpeg4Decoder::Destroy() {
  if (handle_) xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
  handle_ = nullptr;
}

XvidMpeg4Decoder::Result XvidMpeg4Decoder::Decode(const uint8_t* data, int32_t length, DecodedPicture* picture) {
  Result result;
  // xvidcore sizes its own buffers by a volume header before it says what
  // it read: a size out of bounds must never reach it.
  int32_t volumeWidth = 0, volumeHeight = 0;
  if (data && length > 0 && Mpeg4VolumeSize(data, length, &volumeWidth, &volumeHeight)) {
    const bool allowed = PictureSizeAllowed(volumeWidth, volumeHeight);
    if (!allowed && !refused_)
      VTRACE_WARN(kModule, "MPEG-4 picture of %dx%d refused: the sides must be %d to %d", volumeWidth, volumeHeight,
                  static_cast<int>(kMinPictureSide), static_cast<int>(kMaxPictureSide));
    refused_ = !allowed;
  }
  if (refused_) return result;
  while (handle_ && data && length > 0) {
    if (!output_) break;  // no planes for the coded size: wait for the next volume header
    uint8_t* y = output_.get();
    uint8_t* u = y + static_cast<size_t>(stride_) * height_;
    uint8_t* v = u + static_cast<size_t>(stride_ / 2) * ((height_ + 1) / 2);
    xvid_dec_frame_t frame;
    std::memset(&frame, 0, sizeof frame);
    frame.version = XVID_VERSION;
    frame.general = 0;
    frame.bitstream = const_cast<uint8_t*>(data);
    frame.length = length;
    // Planar 4:2:0 with our own plane addresses, so that the layout never
    // depends on how the library splits an odd size.
    frame.output.csp = XVID_CSP_PLANAR;
    frame.output.plane[0] = y;
    frame.output.plane[1] = u;
    frame.output.plane[2] = v;
    frame.output.stride[0] = stride_;
    frame.output.stride[1] = stride_ / 2;
    frame.output.stride[2] = stride_ / 2;
    xvid_dec_stats_t stats;
    std::memset(&stats, 0, sizeof stats);
    stats.version = XVID_VERSION;
    const int used = xvid_decore(handle_, XVID_DEC_DECODE, &frame, &stats);
    if (used < 0) {
      result.type = 0;
      break;
    }
    result.type = stats.type;
    if (stats.type == XVID_TYPE_VOL) {
      result.volume = true;
      result.volumeWidth = stats.data.vol.width;
      result.volumeHeight = stats.data.vol.height;
      // The next call writes a picture of this size: the planes follow it.
      if (result.volumeWidth != width_ || result.volumeHeight != height_) {
        if (!AllocateOutput(result.volumeWidth, result.volumeHeight)) {
          VTRACE_WARN(kModule, "no room for a %dx%d MPEG-4 picture", result.volumeWidth, result.volumeHeight);
          FreeOutput();
          break;
        }
      }
      if (used <= 0) break;
      // The picture usually follows its volume header in the same frame.
      data += used;
      length -= used;
      continue;
    }
    if (stats.type == XVID_TYPE_IVOP || stats.type == XVID_TYPE_PVOP) {
      picture->luma = y;
      picture->u = u;
      picture->v = v;
      picture->width = width_;
      picture->height = height_;
      picture->lumaStride = stride_;
      picture->chromaStride = stride_ / 2;
      result.picture = true;
    }
    break;
  }
  return result;
}

namespace {
// Reads MSB first; past the end it gives zeros and marks itself cut.
class BitReader {
 public:
  BitReader(const uint8_t* data, int32_t length) : data_(data), bits_(static_cast<int64_t>(length) * 8) {}
  uint32_t Read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos_) {
      const uint32_t bit = pos_ < bits_ ? (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1 : 0;
      v = (v << 1) | bit;
    }
    return v;
  }
  void Skip(int n) { pos_ += n; }
  bool Cut() const { return pos_ > bits_; }

 private:
  const uint8_t* data_;
  int64_t bits_;
  int64_t pos_ = 0;
};

// Fields of a video object layer header (ISO/IEC 14496-2, 6.2.3) up to
// the picture size; `r` stands after the start code.
bool ReadVolumeSize(BitReader& r, int32_t* width, int32_t* height) {
  constexpr uint32_t kRectangular = 0, kGrayscale = 3, kExtendedPar = 15;
  r.Skip(1 + 8);  // random_accessible_vol, video_object_type_indication
  uint32_t verid = 1;
  if (r.Read(1)) {  // is_object_layer_identifier
    verid = r.Read(4);
    r.Skip(3);
  }
  if (r.Read(4) == kExtendedPar) r.Skip(16);
  if (r.Read(1)) {              // vol_control_parameters
    r.Skip(2 + 1);              // chroma_format, low_delay
    if (r.Read(1)) r.Skip(79);  // vbv_parameters
  }
  const uint32_t shape = r.Read(2);
  if (shape == kGrayscale && verid != 1) r.Skip(4);
  r.Skip(1);  // marker
  const uint32_t resolution = r.Read(16);
  r.Skip(1);        // marker
  if (r.Read(1)) {  // fixed_vop_rate: the increment takes as many bits as resolution - 1
    int bits = 1;
    while (resolution > 1 && (1u << bits) < resolution) ++bits;
    r.Skip(bits);
  }
  if (shape != kRectangular) return false;  // no size in the header
  r.Skip(1);
  *width = static_cast<int32_t>(r.Read(13));
  r.Skip(1);
  *height = static_cast<int32_t>(r.Read(13));
  return !r.Cut();
}
}  // namespace

bool Mpeg4VolumeSize(const uint8_t* data, int32_t length, int32_t* width, int32_t* height) {
  for (int32_t i = 0; i + 4 <= length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || (data[i + 3] & 0xF0) != 0x20) continue;
    BitReader r(data + i + 4, length - i - 4);
    return ReadVolumeSize(r, width, height);
  }
  return false;
}

void RouteCodecLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&ForwardCodecLog); });
}

bool InitMpeg4Library() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    init.cpu_flags = 0;  // detect
    ok = xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
  });
  return ok;
}

}  // namespace vimra::vidlink
