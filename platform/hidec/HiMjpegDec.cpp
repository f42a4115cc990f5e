// HiMJPEGDec* over libavcodec's MJPEG decoder, with libswscale for pictures
// that are not 4:2:0.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "AvPictureLimit.h"
#include "HiDec.h"
#include "Trace.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace vimra {

struct HiMJPEGDecoder {
  HiMJPEGDecAttr attr;
  AvPictureLimit limit{"JPEG"};
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;      // as decoded
  AVFrame* converted = nullptr;  // 4:2:0 copy of a picture of other sampling
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  std::vector<uint8_t> input;  // the picture with libavcodec's zeroed tail

  ~HiMJPEGDecoder() {
    sws_freeContext(sws);
    av_frame_free(&converted);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }
};

namespace {

// The same layout with the range flag dropped: the range is set explicitly
// below, and libswscale warns about the full-range ("J") formats.
AVPixelFormat PlainFormat(int format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return static_cast<AVPixelFormat>(format);
  }
}

bool To420(HiMJPEGDecoder* d) {
  const AVFrame* in = d->frame;
  const AVPixelFormat src = PlainFormat(in->format);
  d->sws = sws_getCachedContext(d->sws, in->width, in->height, src, in->width, in->height, AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!d->sws) return false;
  // JPEG samples use the full range on both sides: only the sampling changes.
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(d->sws, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
  AVFrame* out = d->converted;
  if (out->width != in->width || out->height != in->height) {
    av_frame_unref(out);
    out->format = AV_PIX_FMT_YUV420P;
    out->width = in->width;
    out->height = in->height;
    if (av_frame_get_buffer(out, 0) < 0) return false;
  }
  return sws_scale(d->sws, in->data, in->linesize, 0, in->height, out->data, out->linesize) == in->height;
}

}  // namespace

HiMJPEGHandle HiMJPEGDecCreate(const HiMJPEGDecAttr* attr) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  if (!codec) return nullptr;
  auto d = std::make_unique<HiMJPEGDecoder>();
  if (attr) d->attr = *attr;
  d->ctx = avcodec_alloc_context3(codec);
  d->frame = av_frame_alloc();
  d->converted = av_frame_alloc();
  d->packet = av_packet_alloc();
  if (!d->ctx || !d->frame || !d->converted || !d->packet) return nullptr;
  // Many displays decode side by side: one thread each keeps every picture
  // on its own display thread, without frame delay.
  d->ctx->thread_count = 1;
  d->limit.Install(d->ctx);
  if (avcodec_open2(d->ctx, codec, nullptr) < 0) {
    VTRACE_ERROR("hidec", "cannot open the MJPEG decoder");
    return nullptr;
  }
  return d.release();
}

int HiMJPEGDecFrame(HiMJPEGHandle d, const uint8_t* data, uint32_t length, uint32_t, uint32_t, HiDecPicture* out,
                    uint32_t) {
  if (!d || !data || !out) return kHiDecBadArgs;
  if (length == 0) return kHiDecNoPicture;
  d->input.assign(data, data + length);
  d->input.resize(static_cast<size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  d->packet->data = d->input.data();
  d->packet->size = static_cast<int>(std::min<uint32_t>(length, INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE));
  av_frame_unref(d->frame);
  int ret = avcodec_send_packet(d->ctx, d->packet);
  d->packet->data = nullptr;
  d->packet->size = 0;
  if (ret < 0) return kHiDecError;
  ret = avcodec_receive_frame(d->ctx, d->frame);
  if (ret == AVERROR(EAGAIN)) return kHiDecNoPicture;
  if (ret < 0 || d->frame->width <= 0 || d->frame->height <= 0) return kHiDecError;

  const AVFrame* pic = d->frame;
  const AVPixelFormat format = PlainFormat(pic->format);
  if (format != AV_PIX_FMT_YUV420P) {
    if (!To420(d)) {
      VTRACE_WARN("hidec", "cannot convert a %dx%d picture of format %d", pic->width, pic->height, pic->format);
      return kHiDecError;
    }
    pic = d->converted;
  }
  if (pic->linesize[1] != pic->linesize[2]) return kHiDecError;  // one chroma stride for both planes
  out->luma = pic->data[0];
  out->u = pic->data[1];
  out->v = pic->data[2];
  out->width = static_cast<uint32_t>(pic->width);
  out->height = static_cast<uint32_t>(pic->height);
  out->lumaStride = static_cast<uint32_t>(pic->linesize[0]);
  out->chromaStride = static_cast<uint32_t>(pic->linesize[1]);
  return kHiDecOk;
}

void HiMJPEGDecDestroy(HiMJPEGHandle handle) { delete handle; }

}  // namespace vimra
