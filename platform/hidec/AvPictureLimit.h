// A picture-size cap for the libavcodec video decoders of the suite (the
// MJPEG decoder here and the display's H.264 decoder): a picture with a
// side outside kHiDecMinSide..kHiDecMaxSide is refused when the decoder
// asks for its buffers, so that a stream announcing 8000 x 8000 costs a
// warning, not hundreds of megabytes.
#pragma once

struct AVCodecContext;
struct AVFrame;

namespace vimra {

class AvPictureLimit {
 public:
  // `what` names the decoder in the warning; it must outlive the limit.
  explicit AvPictureLimit(const char* what) : what_(what) {}

  // Installs the cap on a context not opened yet; this object must outlive
  // the context and is its `opaque` from now on. One decoding thread only.
  void Install(AVCodecContext* context);

 private:
  static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);

  const char* what_;
  // The last size refused: one warning per size, not one per frame.
  int refusedWidth_ = 0;
  int refusedHeight_ = 0;
};

}  // namespace vimra
