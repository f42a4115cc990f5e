// Threads: the display thread shows pictures (ShowPicture); the caller's
// thread changes the window and the enhancement mode and redraws (Refresh).
// mutex_ (recursive) guards every member but the bound context and draw
// function, which are set before the display thread starts. The window
// layer's own lock is taken inside mutex_ (GetWindowClientSize,
// PresentToWindow); nothing the window calls takes mutex_. The draw function
// runs with mutex_ held, on the thread that shows the picture.
#include "CDDrawRenderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ClientContext.h"
#include "VideoDecoders.h"

extern "C" {
#include <xvid.h>
}

namespace vimra::vidlink {

namespace {

WindowHandle ToHandle(OVNET_HWND window) { return reinterpret_cast<WindowHandle>(window); }

int XvidColourSpace(int kind) {
  switch (kind) {
    case kSurfaceRGB32: return XVID_CSP_BGRA;
    case kSurfaceRGB24: return XVID_CSP_BGR;
    case kSurfaceRGB565: return XVID_CSP_RGB565;
    case kSurfaceRGB555: return XVID_CSP_RGB555;
    default: return 0;
  }
}

// The planes into a YV12 surface (Y, then V, then U), bottom-up when
// flipped.
void CopyYV12Planes(const SurfaceLock& lock, const DecodedPicture& p, bool flip) {
  const int w = std::min(p.width, lock.width);
  const int h = std::min(p.height, lock.height);
  for (int row = 0; row < h; ++row) {
    const int src = flip ? h - 1 - row : row;
    std::memcpy(lock.y + static_cast<size_t>(row) * lock.pitch, p.luma + static_cast<size_t>(src) * p.lumaStride,
                static_cast<size_t>(w));
  }
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  for (int row = 0; row < ch; ++row) {
    const int src = flip ? ch - 1 - row : row;
    const size_t dst = static_cast<size_t>(row) * lock.chromaPitch;
    const size_t from = static_cast<size_t>(src) * p.chromaStride;
    std::memcpy(lock.v + dst, p.v + from, static_cast<size_t>(cw));
    std::memcpy(lock.u + dst, p.u + from, static_cast<size_t>(cw));
  }
}

}  // namespace

CDDrawRenderer::CDDrawRenderer() = default;

CDDrawRenderer::~CDDrawRenderer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ReleaseLocked(true);
}

void CDDrawRenderer::Bind(ClientContext* ctx, OVNET_DrawCallback drawFunction, void* userValue) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ctx_ = ctx;
  drawFunction_ = drawFunction;
  userValue_ = userValue;
}

bool CDDrawRenderer::Init(int32_t pictureHeight, OVNET_HWND window, int32_t pictureWidth, bool makeFrameSurface) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return InitLocked(pictureHeight, window, pictureWidth, makeFrameSurface);
}

void CDDrawRenderer::Release(bool withFrameSurface) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ReleaseLocked(withFrameSurface);
}

void CDDrawRenderer::ReleaseLocked(bool withFrameSurface) {
  back_.reset();
  primary_.reset();
  ddraw_.reset();
  if (withFrameSurface) {
    frame_.reset();
    frameKind_ = kSurfaceOther;
  }
}

bool CDDrawRenderer::CreateYV12FrameSurface() {
  frame_ = ddraw_->CreateSurface(pictureWidth_, pictureHeight_, kSurfaceYV12, SurfaceMemory::Video);
  if (!frame_) return false;
  frameKind_ = kSurfaceYV12;
  return true;
}

bool CDDrawRenderer::InitLocked(int32_t pictureHeight, OVNET_HWND window, int32_t pictureWidth, bool makeFrameSurface) {
  ReleaseLocked(makeFrameSurface);
  const WindowHandle handle = ToHandle(window);
  if (!handle || pictureWidth <= 0 || pictureHeight <= 0 || !ctx_) return false;
  pictureWidth_ = pictureWidth;
  pictureHeight_ = pictureHeight;
  window_ = handle;
  frameRect_ = {0, 0, pictureWidth, pictureHeight};

  int width = 0;
  int height = 0;
  if (!GetWindowClientSize(handle, &width, &height)) return false;
  backRect_ = {0, 0, width, height};
  ctx_->windowWidth = width;
  ctx_->windowHeight = height;
  if (width <= 0 || height <= 0) return false;

  ddraw_ = DirectDraw::Create();
  if (!ddraw_) return false;
  const DDCaps caps = ddraw_->Caps();
  primary_ = ddraw_->CreatePrimary(handle);
  if (!primary_) return false;
  primaryKind_ = primary_->Kind();
  back_ = ddraw_->CreateSurface(width, height, static_cast<SurfaceKind>(primaryKind_), SurfaceMemory::Any);
  if (!back_) return false;
  if (!makeFrameSurface) return true;  // the old frame surface stays

  // YV12 lets the blit convert and scale in one step; enhancement mode 1
  // asks for the picture in the display's own format instead, so it never
  // gets YV12, not even as the fallback.
  const bool yv12 = ctx_->EnhanceMode() != 1 && caps.fourccBlit && back_->Memory() == SurfaceMemory::Video;
  if (yv12 && CreateYV12FrameSurface()) return true;
  frame_ = ddraw_->CreateSurface(pictureWidth, pictureHeight, static_cast<SurfaceKind>(primaryKind_),
                                 caps.stretch ? SurfaceMemory::Video : SurfaceMemory::System);
  if (frame_) {
    frameKind_ = frame_->Kind();
    return true;
  }
  return yv12 && CreateYV12FrameSurface();
}

void CDDrawRenderer::ShowPicture(OVNET_HWND window, const DecodedPicture& picture, bool verticalFlip) {
  const WindowHandle handle = ToHandle(window);
  if (!handle || !IsWindowVisible(handle)) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!ready_) {
    ready_ = InitLocked(picture.height, window, picture.width, true);
    if (!ready_) return;
  }
  if (picture.width != pictureWidth_ || picture.height != pictureHeight_ || !frame_) {
    ready_ = InitLocked(picture.height, window, picture.width, true);
    if (!ready_) return;
  }
  int result = kDDInvalid;
  if (frameKind_ == kSurfaceYV12 && picture.owner && !verticalFlip) {
    // Planes that stay valid as long as their owner: the frame surface shows
    // them where they are, and the stretch into the back surface reads them
    // there, rather than from a copy.
    result = frame_->AttachPlanes({picture.luma, picture.u, picture.v, picture.lumaStride, picture.chromaStride},
                                  picture.owner);
  }
  if (result == kDDInvalid) {
    SurfaceLock surface;
    result = frame_->Lock(&surface);
    if (result == kDDOk) {
      WritePicture(surface, picture, verticalFlip);
      frame_->Unlock();
    }
  }
  if (result == kDDOk) {
    Present();
  } else if (result == kDDSurfaceLost) {
    Restore();
  }
}

void CDDrawRenderer::WritePicture(const SurfaceLock& lock, const DecodedPicture& p, bool flip) {
  if (frameKind_ == kSurfaceYV12) {
    CopyYV12Planes(lock, p, flip);
    return;
  }
  const int csp = XvidColourSpace(frameKind_);
  if (csp == 0 || !InitMpeg4Library()) return;  // another format: shown as it is
  // The converter works on pairs of rows and columns: an odd last row or
  // column stays as the surface had it rather than run past its end.
  const int w = std::min(p.width, lock.width) & ~1;
  const int h = std::min(p.height, lock.height) & ~1;
  if (w <= 0 || h <= 0) return;

  xvid_gbl_convert_t convert;
  std::memset(&convert, 0, sizeof convert);
  convert.version = XVID_VERSION;
  // The converter reads chroma rows at exactly half the luma stride, and
  // its fast paths read whole blocks of 16 pixels, past the end of a row.
  // Decoders' planes allow both; other layouts are packed first.
  const int blockWidth = (w + 15) & ~15;
  const uint8_t* y = p.luma;
  const uint8_t* u = p.u;
  const uint8_t* v = p.v;
  int stride = p.lumaStride;
  if (p.chromaStride * 2 != p.lumaStride || p.lumaStride < blockWidth) {
    stride = blockWidth;
    const size_t lumaBytes = static_cast<size_t>(stride) * h;
    const size_t chromaBytes = static_cast<size_t>(stride / 2) * (h / 2);
    const size_t need = lumaBytes + 2 * chromaBytes + 64;
    if (need > packedSize_) {
      packed_.reset(new (std::nothrow) uint8_t[need]);
      packedSize_ = packed_ ? need : 0;
      if (!packed_) return;
    }
    uint8_t* py = packed_.get();
    uint8_t* pu = py + lumaBytes;
    uint8_t* pv = pu + chromaBytes;
    for (int row = 0; row < h; ++row)
      std::memcpy(py + static_cast<size_t>(row) * stride, p.luma + static_cast<size_t>(row) * p.lumaStride, w);
    for (int row = 0; row < h / 2; ++row) {
      const size_t from = static_cast<size_t>(row) * p.chromaStride;
      std::memcpy(pu + static_cast<size_t>(row) * (stride / 2), p.u + from, w / 2);
      std::memcpy(pv + static_cast<size_t>(row) * (stride / 2), p.v + from, w / 2);
    }
    y = py;
    u = pu;
    v = pv;
  }
  convert.input.csp = XVID_CSP_INTERNAL;
  convert.input.plane[0] = const_cast<uint8_t*>(y);
  convert.input.plane[1] = const_cast<uint8_t*>(u);
  convert.input.plane[2] = const_cast<uint8_t*>(v);
  convert.input.stride[0] = stride;
  convert.output.csp = csp | (flip ? static_cast<int>(XVID_CSP_VFLIP) : 0);
  convert.output.plane[0] = lock.bits;
  convert.output.stride[0] = lock.pitch;
  convert.width = w;
  convert.height = h;
  convert.interlacing = 0;
  xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr);
}

bool CDDrawRenderer::Present() {
  if (!primary_ || !back_ || !frame_) return false;
  int width = 0;
  int height = 0;
  if (!GetWindowClientSize(window_, &width, &height) || width != backRect_.Width() || height != backRect_.Height()) {
    ready_ = 0;  // the next picture makes window-sized surfaces again
    return false;
  }
  int result = back_->Blt(backRect_, frame_.get(), frameRect_);
  if (result == kDDSurfaceLost) {
    Restore();
    return false;
  }
  if (result != kDDOk) return false;

  if (drawFunction_) {
    SurfaceDC* dc = nullptr;
    if (back_->GetDC(&dc) == kDDOk) {
      drawFunction_(ctx_->self, dc, userValue_);
      back_->ReleaseDC(dc);
    }
  }
  WaitForVerticalBlank();

  result = primary_->Blt(backRect_, back_.get(), backRect_);
  if (result == kDDSurfaceLost) {
    Restore();
    return false;
  }
  return result == kDDOk;
}

void CDDrawRenderer::WaitForVerticalBlank() {
  const int32_t value = ctx_->vertBlank;
  if (value == 1) {
    ddraw_->WaitForVerticalBlank();
  } else if (value > 1) {
    // Only when the scan line is well inside the window, where a tear would
    // show.
    const int band = backRect_.Height() / value;
    const int line = ddraw_->ScanLine();
    if (line > backRect_.top + band && line < backRect_.bottom - band) ddraw_->WaitForVerticalBlank();
  }
}

void CDDrawRenderer::Restore() {
  if (!primary_) return;
  if (primary_->Restore() == kDDWrongMode) {
    ready_ = InitLocked(pictureHeight_, reinterpret_cast<OVNET_HWND>(window_), pictureWidth_, true);
    return;
  }
  if (back_) back_->Restore();
  if (frame_) frame_->Restore();
}

int CDDrawRenderer::Refresh() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!primary_ || !back_ || !frame_) return 0;
  if (!Present() && !ready_) {
    ready_ = InitLocked(pictureHeight_, reinterpret_cast<OVNET_HWND>(window_), pictureWidth_, false);
    if (ready_) Present();
  }
  return 1;
}

void CDDrawRenderer::SetWindow(OVNET_HWND window) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  window_ = ToHandle(window);
  ready_ = 0;
}

void CDDrawRenderer::SetEnhanceMode(uint8_t mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A change needs another frame surface; the same mode keeps the flag as
  // it is, which may already be 0 after a window change.
  if (mode != ctx_->EnhanceMode()) ready_ = 0;
  ctx_->SetEnhanceMode(mode);
}

int CDDrawRenderer::FrameKindForTest() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return frame_ ? frameKind_ : kSurfaceOther;
}

bool CDDrawRenderer::ReadyForTest() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return ready_ != 0;
}

}  // namespace vimra::vidlink
