// Threads: GetBuffer runs on the thread that decodes (the decoders run with
// one thread each); Install on whichever thread sets the decoder up.
#include "AvPictureLimit.h"

#include "HiDec.h"
#include "Trace.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace vimra {

void AvPictureLimit::Install(AVCodecContext* context) {
  context->opaque = this;
  context->get_buffer2 = &AvPictureLimit::GetBuffer;
}

int AvPictureLimit::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  auto* self = static_cast<AvPictureLimit*>(context->opaque);
  const int w = frame->width;
  const int h = frame->height;
  if (w < kHiDecMinSide || w > kHiDecMaxSide || h < kHiDecMinSide || h > kHiDecMaxSide) {
    if (w != self->refusedWidth_ || h != self->refusedHeight_) {
      VTRACE_WARN("hidec", "%s picture of %dx%d refused: the sides must be %d to %d", self->what_, w, h, kHiDecMinSide,
                  kHiDecMaxSide);
      self->refusedWidth_ = w;
      self->refusedHeight_ = h;
    }
    return AVERROR(EINVAL);
  }
  return avcodec_default_get_buffer2(context, frame, flags);
}

}  // namespace vimra
