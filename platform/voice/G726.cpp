// G.726 through libavcodec's "g726le" codec: the RFC 3551 packing, in which
// the first code of a byte sits in its least significant bits.
#include "VoiceInternal.h"

#include "Trace.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

namespace vimra::voice {

namespace {
constexpr int kSampleRate = 8000;
}

G726Coder::~G726Coder() { Close(); }

void G726Coder::Close() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

bool G726Coder::Open(bool encoder, int bits) {
  Close();
  const AVCodec* codec = encoder ? avcodec_find_encoder_by_name("g726le") : avcodec_find_decoder_by_name("g726le");
  if (!codec || !(ctx_ = avcodec_alloc_context3(codec))) return false;
  ctx_->sample_rate = kSampleRate;
  ctx_->sample_fmt = AV_SAMPLE_FMT_S16;
  ctx_->bits_per_coded_sample = bits;
  ctx_->bit_rate = static_cast<int64_t>(bits) * kSampleRate;
  av_channel_layout_default(&ctx_->ch_layout, 1);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_ || avcodec_open2(ctx_, codec, nullptr) < 0) {
    VTRACE_ERROR("voice", "cannot open the G.726 %s (%d bits)", encoder ? "encoder" : "decoder", bits);
    Close();
    return false;
  }
  return true;
}

bool G726Coder::Decode(const uint8_t* data, int bytes, std::vector<int16_t>* out) {
  if (!ctx_ || bytes <= 0) return ctx_ != nullptr;
  // libavcodec may read a little past the end of its input.
  padded_.assign(data, data + bytes);
  padded_.resize(static_cast<size_t>(bytes) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  packet_->data = padded_.data();
  packet_->size = bytes;
  int ret = avcodec_send_packet(ctx_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (ret < 0) return false;
  while ((ret = avcodec_receive_frame(ctx_, frame_)) >= 0) {
    const auto* s = reinterpret_cast<const int16_t*>(frame_->data[0]);
    out->insert(out->end(), s, s + frame_->nb_samples);
    av_frame_unref(frame_);
  }
  return ret == AVERROR(EAGAIN);
}

bool G726Coder::Encode(const int16_t* pcm, int count, std::vector<uint8_t>* out) {
  if (!ctx_) return false;
  frame_->nb_samples = count;
  frame_->format = AV_SAMPLE_FMT_S16;
  frame_->sample_rate = kSampleRate;
  av_channel_layout_default(&frame_->ch_layout, 1);
  if (av_frame_get_buffer(frame_, 0) < 0) return false;
  std::memcpy(frame_->data[0], pcm, static_cast<size_t>(count) * sizeof(int16_t));
  // The encoder announces a frame size of about a thousand bytes, but it codes
  // whatever count a frame holds and keeps its state between frames. Talk
  // sends 20 ms frames, so the announced size follows each frame; otherwise
  // libavcodec would take the first short frame for the last one.
  ctx_->frame_size = count;
  int ret = avcodec_send_frame(ctx_, frame_);
  av_frame_unref(frame_);
  if (ret < 0) return false;
  while ((ret = avcodec_receive_packet(ctx_, packet_)) >= 0) {
    out->insert(out->end(), packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_);
  }
  return ret == AVERROR(EAGAIN);
}

}  // namespace vimra::voice
