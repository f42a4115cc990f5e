// The per-client display thread: takes whole coded frames from the video
// conduit, decodes them (JPEG, H.264 or MPEG-4 by the stream's payload
// type), paces live and replayed pictures, and hands each one to the
// renderer, which shows it in the client's video window. The source
// prepares the decoder (InitDecoder) on each connection, starts the thread,
// and stops it (Stop) when the connection ends.
//
// Its three decode loops share one shape (RunLoop); they differ in the
// restore-frame gate, the frame that resumes decoding after the view was
// off, and the pacing (DisplayLoop below).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "CDDrawRenderer.h"
#include "DecodedPicture.h"
#include "Event.h"
#include "HiDec.h"
#include "JThread.h"
#include "PayloadTypes.h"
#include "Snapshot.h"
#include "VideoDecoders.h"

namespace vimra::vidlink {

struct ClientContext;
struct FrameRecord;
class CIConduit;

class CAVDisplay : public JThread {
 public:
  // Binds the context (Bind); `overlay` is what the renderer draws over
  // each picture when the caller set no draw callback (the sources give
  // the built-in overlay, which knows the client's parts).
  CAVDisplay(ClientContext* ctx, OVNET_DrawCallback overlay);
  ~CAVDisplay() override;

  // Keeps the context and its video conduit; the renderer draws with the
  // process-wide draw callback set at this moment, else with the overlay.
  void Bind(ClientContext* ctx);

  // Releases the old decoder, clears the stop flag and prepares a decoder
  // for the context's video payload type (26 JPEG, 96 H.264, 99 MPEG-4).
  // False for another type or when a buffer or the decoder cannot be made.
  bool InitDecoder();
  void ReleaseDecoder();
  // 0 when the thread started.
  int StartThread() { return Start("vl-display"); }
  // Sets the stop flag and waits for the thread without limit.
  void Stop();

  // --- caller's thread
  // OVNET_ClientSetWnd: the display moves to `window` (null stops drawing).
  void SetWindow(void* window);
  // OVNET_ClientRefreshWnd: the last picture again, when the view is on.
  int Refresh();
  // OVNET_VideoEnhanceMode.
  void SetEnhanceMode(uint8_t mode);
  // OVNET_ClientCapturePicture: the path's folders are made and the next
  // picture handled is saved there; false when the folders cannot be made.
  bool RequestSnapshot(const char* path) { return snapshot_.Request(path); }

  CDDrawRenderer& Renderer() { return renderer_; }

 protected:
  void* Thread() override;

 private:
  struct LoopState;

  // Decoder set-up and release (CAVDisplay_Decoders.cpp).
  bool CreateDecoder();
  bool HasDecoder() const;
  bool CreateJpegDecoder();
  void ReleaseJpegDecoder();
  bool CreateH264Decoder();
  void ReleaseH264Decoder();
  bool CreateMpeg4Decoder();
  void ReleaseMpeg4Decoder();
  // Decodes one frame and hands each picture to OnPicture.
  void Decode(int32_t length, const FrameRecord& record, LoopState& state);

  // The loops (CAVDisplay.cpp).
  void RunJpeg();
  void RunAvcodecH264();
  void RunMpeg4();
  void RunLoop(LoopState& state);
  bool PassRestoreGate(LoopState& state);
  bool IsRestartFrame(int32_t length) const;
  void DropDecoderForViewOff();
  void OnPicture(const DecodedPicture& picture, const FrameRecord& record, int32_t length, LoopState& state);
  void PaceLive(LoopState& state);
  void PaceMpeg4(LoopState& state);
  void RunReplaySteps(const DecodedPicture& picture, const FrameRecord& record, int32_t length);
  // Where a pending snapshot is served from the picture just handled (or,
  // for JPEG streams, the received frame).
  void ServeSnapshot(const DecodedPicture& picture, int32_t length);
  // Sleeps, but wakes at once when the display is stopped.
  void Sleep(uint32_t ms);
  bool Stopping() const { return stop_.load() != 0; }

  ClientContext* ctx_ = nullptr;
  CIConduit* conduit_ = nullptr;
  OVNET_DrawCallback overlay_ = nullptr;
  std::atomic<int32_t> stop_{0};
  Event stopEvent_{true, false};  // set with stop_; ends every sleep of the loop
  CDDrawRenderer renderer_;
  CSnapshot snapshot_;  // the request flag and the snapshot lock

  // --- decoder state: display thread, or the source while it is stopped
  int32_t payloadType_ = 0;  // the type the buffers and decoder were made for
  std::unique_ptr<uint8_t[]> input_;
  int32_t inputSize_ = 0;  // without the zero padding behind it
  HiMJPEGHandle jpeg_ = nullptr;
  AvcodecH264Decoder h264_;
  XvidMpeg4Decoder mpeg4_;
  // Frame rate measurement of the H.264 loop.
  uint32_t rateStartMs_ = 0;
  int32_t rateCount_ = 0;
};

}  // namespace vimra::vidlink
