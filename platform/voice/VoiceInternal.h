// Private to the voice engine: the G.726 coder over libavcodec.
#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vimra::voice {

// One libavcodec "g726le" encoder or decoder for 2..5 bits per sample.
class G726Coder {
 public:
  G726Coder() = default;
  ~G726Coder();
  G726Coder(const G726Coder&) = delete;
  G726Coder& operator=(const G726Coder&) = delete;

  // (Re)opens as an encoder or a decoder of `bits` bits per sample.
  bool Open(bool encoder, int bits);

  // Appends the decoded samples of `bytes` coded bytes to `out`.
  bool Decode(const uint8_t* data, int bytes, std::vector<int16_t>* out);
  // Appends the coded bytes of `count` samples to `out`.
  bool Encode(const int16_t* pcm, int count, std::vector<uint8_t>* out);

 private:
  void Close();
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<uint8_t> padded_;  // input copy with libavcodec's zeroed tail
};

}  // namespace vimra::voice
