// The H.264 and MPEG-4 decoders of the display thread, over libavcodec and
// xvidcore. (JPEG goes through platform/hidec.) Each decoder object belongs
// to one display thread; the display takes the process-wide decoder locks
// around creation and destruction.
#pragma once

#include <cstdint>
#include <memory>

#include "AvPictureLimit.h"
#include "DecodedPicture.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace vimra::vidlink {

// Bytes after the end of every input frame that libavcodec may read; they
// must be zero.
inline constexpr int32_t kInputPadding = 64;

class AvcodecH264Decoder {
 public:
  AvcodecH264Decoder() = default;
  ~AvcodecH264Decoder();
  AvcodecH264Decoder(const AvcodecH264Decoder&) = delete;
  AvcodecH264Decoder& operator=(const AvcodecH264Decoder&) = delete;

  // False when libavcodec has no H.264 decoder or it cannot be opened.
  bool Open();
  void Close();
  bool IsOpen() const { return context_ != nullptr; }
  // Forgets every reference picture (the stream restarts at a key frame).
  void Flush();

  // Hands one whole coded frame to the decoder; `data` must be followed by
  // kInputPadding zero bytes. False when the frame was refused (also a
  // picture with a side outside 16..4096, before memory is taken for it).
  bool Send(const uint8_t* data, int32_t length);
  // The next decoded picture, if any; valid until the next call. Pictures
  // that are not 8-bit 4:2:0 are converted.
  bool Receive(DecodedPicture* picture);

 private:
  bool ConvertTo420(DecodedPicture* picture);

  AvPictureLimit limit_{"H.264"};
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::unique_ptr<uint8_t[]> converted_;
  size_t convertedSize_ = 0;
};

// xvidcore's MPEG-4 decoder. The output planes are sized from the coded
// picture of the last volume header, so a stream larger than its server
// announced still lands inside them. A volume header with a side outside
// 16..4096 is refused before xvidcore sees it, and so is every frame after
// it until a volume header of an allowed size comes.
class XvidMpeg4Decoder {
 public:
  XvidMpeg4Decoder() = default;
  ~XvidMpeg4Decoder();
  XvidMpeg4Decoder(const XvidMpeg4Decoder&) = delete;
  XvidMpeg4Decoder& operator=(const XvidMpeg4Decoder&) = delete;

  // Output planes for a picture of this size, zero-filled; false when out
  // of memory or a side is outside 16..4096.
  bool AllocateOutput(int32_t width, int32_t height);
  void FreeOutput();
  // Creates the decoder; it takes the size from the stream.
  bool Create();
  void Destroy();
  bool IsCreated() const { return handle_ != nullptr; }

  struct Result {
    int type = 0;         // the last xvidcore frame type: -1 volume header, 1 I, 2 P, ...
    bool volume = false;  // a volume header came with this frame
    int32_t volumeWidth = 0;
    int32_t volumeHeight = 0;
    bool picture = false;  // an I or P picture is in *picture
  };
  // Decodes one whole coded frame: volume headers first (each re-sizes the
  // output), then the picture that follows them.
  Result Decode(const uint8_t* data, int32_t length, DecodedPicture* picture);

 private:
  void* handle_ = nullptr;
  bool refused_ = false;  // the last volume header had a size refused
  std::unique_ptr<uint8_t[]> output_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;  // whole 16-pixel blocks; the chroma stride is half of it
};

// The picture size of the first rectangular MPEG-4 video object layer
// header (start code 00 00 01 20..2F) in `data`; false when there is none
// or it is cut short.
bool Mpeg4VolumeSize(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);

// xvidcore's global set-up (CPU features detected); once per process, any
// thread. False when the library refuses.
bool InitMpeg4Library();

// libavcodec's complaints about broken frames go to the library's debug
// trace (VIMRA_DEBUG=2) instead of flooding stderr; once per process.
void RouteCodecLogs();

}  // namespace vimra::vidlink
