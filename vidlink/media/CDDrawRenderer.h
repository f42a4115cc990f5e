// The renderer inside each display: writes a decoded picture into a
// picture-sized frame surface, stretches it into a window-sized back
// surface, lets the draw function paint over it (the caller's
// OVNET_DrawCallback or the overlay the display was given), waits for the
// vertical
// blank as set, and blits it into the window.
//
// Surfaces are made on the first picture and again only when the window,
// its size, the picture size, the enhancement mode or the display mode
// changed (the ready flag says whether they fit).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "DDraw.h"
#include "DecodedPicture.h"
#include "Vidlink.h"

namespace vimra::vidlink {

struct ClientContext;

class CDDrawRenderer {
 public:
  CDDrawRenderer();
  ~CDDrawRenderer();
  CDDrawRenderer(const CDDrawRenderer&) = delete;
  CDDrawRenderer& operator=(const CDDrawRenderer&) = delete;

  // The context and the draw function with its user value (the display's
  // Bind).
  void Bind(ClientContext* ctx, OVNET_DrawCallback drawFunction, void* userValue);

  // Creates what the picture needs; the result becomes the ready flag.
  bool Init(int32_t pictureHeight, OVNET_HWND window, int32_t pictureWidth, bool makeFrameSurface);
  void Release(bool withFrameSurface);
  // Display thread: shows one picture in `window` (nothing when it is null
  // or hidden).
  void ShowPicture(OVNET_HWND window, const DecodedPicture& picture, bool verticalFlip);
  // Caller's thread: shows the last picture again; 0 when there is none.
  int Refresh();

  // Caller's thread (window change, enhancement mode change).
  void SetWindow(OVNET_HWND window);
  void SetEnhanceMode(uint8_t mode);

  // Tests: the kind of the frame surface (0 without one) and the ready flag.
  int FrameKindForTest();
  bool ReadyForTest();

 private:
  // Each of these expects mutex_ to be held.
  bool InitLocked(int32_t pictureHeight, OVNET_HWND window, int32_t pictureWidth, bool makeFrameSurface);
  void ReleaseLocked(bool withFrameSurface);
  bool CreateYV12FrameSurface();
  void WritePicture(const SurfaceLock& lock, const DecodedPicture& picture, bool verticalFlip);
  bool Present();
  void Restore();
  void WaitForVerticalBlank();

  ClientContext* ctx_ = nullptr;
  std::unique_ptr<DirectDraw> ddraw_;
  std::unique_ptr<DrawSurface> primary_;
  std::unique_ptr<DrawSurface> back_;
  std::unique_ptr<DrawSurface> frame_;
  DDRect backRect_;
  DDRect frameRect_;
  int32_t ready_ = 0;
  WindowHandle window_ = 0;
  int32_t pictureWidth_ = 0;
  int32_t pictureHeight_ = 0;
  int frameKind_ = kSurfaceOther;
  int primaryKind_ = kSurfaceOther;
  // Guards everything above. Recursive: Init, Present and Restore call each
  // other with it held.
  std::recursive_mutex mutex_;
  OVNET_DrawCallback drawFunction_ = nullptr;
  void* userValue_ = nullptr;
  // Packed 4:2:0 copy for the RGB converter when a decoder's chroma rows are
  // not exactly half its luma rows.
  std::unique_ptr<uint8_t[]> packed_;
  size_t packedSize_ = 0;
};

}  // namespace vimra::vidlink
