// Surfaces, blits and the test switches.
//
// Threads: a DirectDraw object and its surfaces belong to one thread at a
// time (the renderer's). Process-wide state: g_switchesMutex guards the test
// switches, which creation copies; the loss generation and the vertical
// blank count are atomics. No lock is held while a window is called.
#include "DDraw.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "DDrawInternal.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vimra {

namespace {

std::mutex g_switchesMutex;
DDrawTestSwitches g_switches;  // guarded by g_switchesMutex
// A surface is lost when the generation moved on since it was made or
// restored.
std::atomic<uint64_t> g_lossGeneration{1};
std::atomic<uint64_t> g_vblankWaits{0};

constexpr int kMaxSide = 16384;

int BytesPerPixel(SurfaceKind kind) {
  switch (kind) {
    case kSurfaceRGB32: return 4;
    case kSurfaceRGB24: return 3;
    case kSurfaceRGB565:
    case kSurfaceRGB555: return 2;
    default: return 1;  // YV12 luma
  }
}

AVPixelFormat PixelFormat(SurfaceKind kind, bool asSource) {
  switch (kind) {
    case kSurfaceYV12: return AV_PIX_FMT_YUV420P;
    case kSurfaceRGB32:
      // The X byte of a source is ignored; a destination gets 255 there.
      return asSource ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGRA;
    case kSurfaceRGB24: return AV_PIX_FMT_BGR24;
    case kSurfaceRGB565: return AV_PIX_FMT_RGB565LE;
    case kSurfaceRGB555: return AV_PIX_FMT_RGB555LE;
    default: return AV_PIX_FMT_NONE;
  }
}

int Align(int value, int to) { return (value + to - 1) / to * to; }

bool Inside(const DDRect& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.Width() > 0 && r.Height() > 0;
}

// Planes of a rectangle of a surface's memory, in libswscale's order.
struct Planes {
  uint8_t* data[4] = {};
  int stride[4] = {};
};

}  // namespace

struct DrawSurface::Impl {
  int width = 0;
  int height = 0;
  int pitch = 0;
  size_t size = 0;
  // The surface's own memory, aligned. An RGB32 surface's memory is a
  // picture buffer (`picture`), which a blit into the primary may hand to
  // the window; others are freed with std::free. Null after a hand-over
  // that got nothing back and no new memory: the surface then counts as
  // lost until Restore gives it memory again.
  uint8_t* mem = nullptr;
  std::unique_ptr<PictureBuffer> picture;
  // YV12: planes shown in place of the own memory (AttachPlanes), kept
  // valid by `owner`.
  bool attached = false;
  SurfacePlanes planes;
  std::shared_ptr<const void> owner;
  uint64_t generation = 0;
  bool locked = false;
  std::unique_ptr<SurfaceDC> dc;
  SwsContext* sws = nullptr;     // for blits into this surface
  std::vector<uint8_t> scratch;  // primary: the converted picture for the window

  ~Impl() {
    sws_freeContext(sws);
    if (!picture) std::free(mem);
  }

  void Detach() {
    attached = false;
    planes = {};
    owner.reset();
  }

  int ChromaPitch() const { return pitch / 2; }
  int ChromaRows() const { return (height + 1) / 2; }
  uint8_t* VPlane() const { return mem + static_cast<size_t>(pitch) * height; }
  uint8_t* UPlane() const { return VPlane() + static_cast<size_t>(ChromaPitch()) * ChromaRows(); }
};

namespace {

Planes PlanesOf(const DrawSurface::Impl& s, SurfaceKind kind, const DDRect& r) {
  Planes p;
  if (kind == kSurfaceYV12 && s.attached) {
    // Only ever read: the attached planes are a source of blits.
    const SurfacePlanes& a = s.planes;
    p.data[0] = const_cast<uint8_t*>(a.y) + static_cast<size_t>(r.top) * a.pitch + r.left;
    p.data[1] = const_cast<uint8_t*>(a.u) + static_cast<size_t>(r.top / 2) * a.chromaPitch + r.left / 2;
    p.data[2] = const_cast<uint8_t*>(a.v) + static_cast<size_t>(r.top / 2) * a.chromaPitch + r.left / 2;
    p.stride[0] = a.pitch;
    p.stride[1] = p.stride[2] = a.chromaPitch;
  } else if (kind == kSurfaceYV12) {
    const int cp = s.ChromaPitch();
    p.data[0] = s.mem + static_cast<size_t>(r.top) * s.pitch + r.left;
    p.data[1] = s.UPlane() + static_cast<size_t>(r.top / 2) * cp + r.left / 2;
    p.data[2] = s.VPlane() + static_cast<size_t>(r.top / 2) * cp + r.left / 2;
    p.stride[0] = s.pitch;
    p.stride[1] = p.stride[2] = cp;
  } else {
    p.data[0] = s.mem + static_cast<size_t>(r.top) * s.pitch + static_cast<size_t>(r.left) * BytesPerPixel(kind);
    p.stride[0] = s.pitch;
  }
  return p;
}

void FillBlack(DrawSurface::Impl& s, SurfaceKind kind) {
  if (kind == kSurfaceYV12) {
    std::memset(s.mem, 16, static_cast<size_t>(s.pitch) * s.height);
    std::memset(s.VPlane(), 128, s.size - static_cast<size_t>(s.pitch) * s.height);
  } else if (kind == kSurfaceRGB32) {
    for (int y = 0; y < s.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(s.mem + static_cast<size_t>(y) * s.pitch);
      std::fill(row, row + s.width, 0xFF000000u);
    }
  } else {
    std::memset(s.mem, 0, s.size);
  }
}

bool Scale(SwsContext** cache, const Planes& src, AVPixelFormat srcFormat, int srcW, int srcH, const Planes& dst,
           AVPixelFormat dstFormat, int dstW, int dstH) {
  // From RGB into 16-bit RGB, libswscale's other filters ask for a chroma
  // mode it lacks for those formats (and say so on every new context).
  const bool rgbTo16 =
      srcFormat != AV_PIX_FMT_YUV420P && (dstFormat == AV_PIX_FMT_RGB565LE || dstFormat == AV_PIX_FMT_RGB555LE);
  // Shrinking by area averages every source pixel in, which is both sharper
  // and cheaper than bilinear filtering at the sizes of a grid's cells.
  const int flags = rgbTo16 ? SWS_FAST_BILINEAR : dstW <= srcW && dstH <= srcH ? SWS_AREA : SWS_BILINEAR;
  *cache = sws_getCachedContext(*cache, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, nullptr, nullptr, nullptr);
  if (!*cache) return false;
  return sws_scale(*cache, src.data, src.stride, 0, srcH, dst.data, dst.stride) == dstH;
}

// Same kind and size: plain row copies.
void CopyRows(const Planes& src, const Planes& dst, SurfaceKind kind, int width, int height) {
  if (kind == kSurfaceYV12) {
    for (int y = 0; y < height; ++y)
      std::memcpy(dst.data[0] + static_cast<size_t>(y) * dst.stride[0],
                  src.data[0] + static_cast<size_t>(y) * src.stride[0], width);
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < ch; ++y)
        std::memcpy(dst.data[plane] + static_cast<size_t>(y) * dst.stride[plane],
                    src.data[plane] + static_cast<size_t>(y) * src.stride[plane], cw);
    return;
  }
  const size_t row = static_cast<size_t>(width) * BytesPerPixel(kind);
  for (int y = 0; y < height; ++y) {
    uint8_t* d = dst.data[0] + static_cast<size_t>(y) * dst.stride[0];
    std::memcpy(d, src.data[0] + static_cast<size_t>(y) * src.stride[0], row);
    if (kind == kSurfaceRGB32) {
      // Whatever wrote the source may have left X at 0; the window wants 255.
      for (size_t x = 3; x < row; x += 4) d[x] = 0xFF;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// DrawSurface

DrawSurface::DrawSurface(SurfaceKind kind, SurfaceMemory memory, WindowHandle window)
    : kind_(kind), memory_(memory), window_(window), d_(std::make_unique<Impl>()) {
  d_->generation = g_lossGeneration.load();
}

DrawSurface::~DrawSurface() = default;

int DrawSurface::Width() const {
  if (!IsPrimary()) return d_->width;
  int w = 0, h = 0;
  return GetWindowClientSize(window_, &w, &h) ? w : 0;
}

int DrawSurface::Height() const {
  if (!IsPrimary()) return d_->height;
  int w = 0, h = 0;
  return GetWindowClientSize(window_, &w, &h) ? h : 0;
}

bool DrawSurface::IsLost() const { return d_->generation != g_lossGeneration.load() || (!IsPrimary() && !d_->mem); }

int DrawSurface::Lock(SurfaceLock* lock) {
  if (!lock) return kDDInvalid;
  if (IsPrimary()) return kDDUnsupported;
  if (IsLost()) return kDDSurfaceLost;
  if (d_->locked) return kDDBusy;
  d_->Detach();
  d_->locked = true;
  *lock = SurfaceLock{};
  lock->bits = d_->mem;
  lock->pitch = d_->pitch;
  lock->width = d_->width;
  lock->height = d_->height;
  lock->kind = kind_;
  if (kind_ == kSurfaceYV12) {
    lock->y = d_->mem;
    lock->v = d_->VPlane();
    lock->u = d_->UPlane();
    lock->chromaPitch = d_->ChromaPitch();
  }
  return kDDOk;
}

int DrawSurface::Unlock() {
  if (!d_->locked || d_->dc) return kDDInvalid;
  d_->locked = false;
  return kDDOk;
}

int DrawSurface::Restore() {
  if (!IsLost()) return kDDOk;
  if (IsPrimary() && GetDDrawTestSwitches().displayModeChanged) return kDDWrongMode;
  if (!IsPrimary()) {
    if (!d_->mem) {
      // Memory that went to a window with nothing in return.
      d_->picture = PictureBuffer::Create(d_->width, d_->height);
      if (!d_->picture) return kDDOutOfMemory;
      d_->mem = d_->picture->Bits();
    }
    d_->Detach();
    FillBlack(*d_, kind_);
  }
  d_->generation = g_lossGeneration.load();
  return kDDOk;
}

int DrawSurface::AttachPlanes(const SurfacePlanes& planes, std::shared_ptr<const void> owner) {
  if (IsPrimary() || kind_ != kSurfaceYV12 || !planes.y || !planes.u || !planes.v || planes.pitch < d_->width ||
      planes.chromaPitch < (d_->width + 1) / 2)
    return kDDInvalid;
  if (IsLost()) return kDDSurfaceLost;
  if (d_->locked) return kDDBusy;
  d_->attached = true;
  d_->planes = planes;
  d_->owner = std::move(owner);
  return kDDOk;
}

int DrawSurface::Blt(const DDRect& dstRect, DrawSurface* src, const DDRect& srcRect) {
  if (!src || src == this || src->IsPrimary() || src->kind_ == kSurfaceOther) return kDDInvalid;
  if (IsLost() || src->IsLost()) return kDDSurfaceLost;
  if (d_->locked || src->d_->locked) return kDDBusy;
  if (!Inside(srcRect, src->d_->width, src->d_->height)) return kDDInvalid;
  const Planes from = PlanesOf(*src->d_, src->kind_, srcRect);
  const int dw = dstRect.Width();
  const int dh = dstRect.Height();

  if (IsPrimary()) {
    if (dw <= 0 || dh <= 0 || dw > kMaxSide || dh > kMaxSide) return kDDInvalid;
    Impl& s = *src->d_;
    if (s.picture && dw == s.width && dh == s.height && srcRect.left == 0 && srcRect.top == 0 &&
        srcRect.Width() == s.width && srcRect.Height() == s.height) {
      // The whole picture as it is: its memory goes to the window, which
      // gives back memory it no longer shows, as a flip would.
      const bool shown = PresentBufferToWindow(window_, &s.picture);
      if (s.picture && (s.picture->Width() != s.width || s.picture->Height() != s.height)) s.picture.reset();
      if (!s.picture) s.picture = PictureBuffer::Create(s.width, s.height);
      s.mem = s.picture ? s.picture->Bits() : nullptr;
      return shown ? kDDOk : kDDNoWindow;
    }
    if (!LookupWindow(window_)) return kDDNoWindow;
    const uint8_t* picture = from.data[0];
    int stride = from.stride[0];
    if (src->kind_ != kSurfaceRGB32 || dw != srcRect.Width() || dh != srcRect.Height()) {
      // The window takes B, G, R, X pictures of its own size.
      stride = Align(dw * 4, 32);
      d_->scratch.resize(static_cast<size_t>(stride) * (dh + 1) + 64);  // block writes past the end
      Planes to;
      to.data[0] = d_->scratch.data();
      to.stride[0] = stride;
      if (!Scale(&d_->sws, from, PixelFormat(src->kind_, true), srcRect.Width(), srcRect.Height(), to, AV_PIX_FMT_BGRA,
                 dw, dh))
        return kDDUnsupported;
      picture = d_->scratch.data();
    }
    return PresentToWindow(window_, picture, dw, dh, stride) ? kDDOk : kDDNoWindow;
  }

  if (!Inside(dstRect, d_->width, d_->height)) return kDDInvalid;
  d_->Detach();  // written: the surface's own memory again
  const Planes to = PlanesOf(*d_, kind_, dstRect);
  if (kind_ == src->kind_ && dw == srcRect.Width() && dh == srcRect.Height()) {
    CopyRows(from, to, kind_, dw, dh);
    return kDDOk;
  }
  int convertWidth = dw;
  if (src->kind_ == kSurfaceYV12 && kind_ != kSurfaceYV12 && (dw & 1) && dstRect.right == d_->width &&
      d_->pitch - d_->width * BytesPerPixel(kind_) >= BytesPerPixel(kind_)) {
    // Scaling and converting in one step: libswscale's vector code takes
    // even widths only, an odd one runs its plain C code at several times
    // the cost. A row that ends at the surface's edge has room for one
    // more pixel before the next row: the picture is drawn one pixel wider
    // there, and that pixel is never shown.
    convertWidth = dw + 1;
  }
  return Scale(&d_->sws, from, PixelFormat(src->kind_, true), srcRect.Width(), srcRect.Height(), to,
               PixelFormat(kind_, false), convertWidth, dh)
             ? kDDOk
             : kDDUnsupported;
}

int DrawSurface::GetDC(SurfaceDC** dc) {
  if (!dc) return kDDInvalid;
  *dc = nullptr;
  if (IsPrimary() || kind_ == kSurfaceYV12) return kDDUnsupported;
  if (IsLost()) return kDDSurfaceLost;
  if (d_->locked) return kDDBusy;
  d_->dc = MakeSurfaceDC(d_->mem, d_->width, d_->height, d_->pitch, kind_);
  if (!d_->dc) return kDDUnsupported;
  d_->locked = true;
  *dc = d_->dc.get();
  return kDDOk;
}

int DrawSurface::ReleaseDC(SurfaceDC* dc) {
  if (!dc || dc != d_->dc.get()) return kDDInvalid;
  d_->dc.reset();  // ends the painting
  d_->locked = false;
  return kDDOk;
}

// ---------------------------------------------------------------------------
// DirectDraw

std::unique_ptr<DirectDraw> DirectDraw::Create(int* result) {
  const DDrawTestSwitches s = GetDDrawTestSwitches();
  if (s.failCreate) {
    if (result) *result = kDDUnsupported;
    return nullptr;
  }
  std::unique_ptr<DirectDraw> dd(new DirectDraw());
  dd->caps_.stretch = !s.noStretch;
  dd->caps_.fourccBlit = !s.noFourCC;
  dd->displayKind_ = s.displayKind >= kSurfaceRGB32 && s.displayKind <= kSurfaceRGB555 ? s.displayKind : kSurfaceRGB32;
  if (result) *result = kDDOk;
  return dd;
}

DirectDraw::~DirectDraw() = default;

std::unique_ptr<DrawSurface> DirectDraw::CreatePrimary(WindowHandle window, int* result) {
  int r = kDDOk;
  const DDrawTestSwitches s = GetDDrawTestSwitches();
  std::unique_ptr<DrawSurface> surface;
  if (!LookupWindow(window)) {
    r = kDDNoWindow;
  } else if (s.refuseSurface && s.refuseSurface({0, 0, displayKind_, SurfaceMemory::Any, true})) {
    r = kDDUnsupported;
  } else {
    surface.reset(new DrawSurface(displayKind_, SurfaceMemory::Video, window));
  }
  if (result) *result = r;
  return surface;
}

std::unique_ptr<DrawSurface> DirectDraw::CreateSurface(int width, int height, SurfaceKind kind, SurfaceMemory memory,
                                                       int* result) {
  auto fail = [result](int r) {
    if (result) *result = r;
    return nullptr;
  };
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || kind < kSurfaceYV12 ||
      kind > kSurfaceRGB555)
    return fail(kDDInvalid);
  const DDrawTestSwitches s = GetDDrawTestSwitches();
  if (memory == SurfaceMemory::Any) memory = s.anyInSystemMemory ? SurfaceMemory::System : SurfaceMemory::Video;
  if (s.refuseSurface && s.refuseSurface({width, height, kind, memory, false})) return fail(kDDUnsupported);

  std::unique_ptr<DrawSurface> surface(new DrawSurface(kind, memory, 0));
  DrawSurface::Impl& d = *surface->d_;
  d.width = width;
  d.height = height;
  // 32-byte rows (and 16-byte chroma rows) suit libswscale and QImage.
  d.pitch = Align(width * BytesPerPixel(kind), 32);
  d.size = static_cast<size_t>(d.pitch) * height;
  if (kind == kSurfaceYV12) d.size += 2 * static_cast<size_t>(d.ChromaPitch()) * d.ChromaRows();
  if (kind == kSurfaceRGB32) {
    d.picture = PictureBuffer::Create(width, height);
    if (d.picture && d.picture->Stride() != d.pitch) d.picture.reset();  // 32-byte rows both
    d.mem = d.picture ? d.picture->Bits() : nullptr;
  } else {
    // As picture buffers: room for block writes past the last row.
    const size_t room = d.size + d.pitch + 64;
    d.mem = static_cast<uint8_t*>(std::aligned_alloc(64, (room + 63) / 64 * 64));
  }
  if (!d.mem) return fail(kDDOutOfMemory);
  FillBlack(d, kind);
  if (result) *result = kDDOk;
  return surface;
}

void DirectDraw::WaitForVerticalBlank() { ++g_vblankWaits; }

int DirectDraw::ScanLine() const {
  const int fixed = GetDDrawTestSwitches().scanLine;
  if (fixed >= 0) return fixed;
  constexpr int64_t kFrameUs = 1000000 / 60;
  constexpr int kLines = 1125;
  const int64_t us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  return static_cast<int>((us % kFrameUs) * kLines / kFrameUs);
}

// ---------------------------------------------------------------------------
// Test switches

void SetDDrawTestSwitches(const DDrawTestSwitches& switches) {
  std::lock_guard<std::mutex> lock(g_switchesMutex);
  g_switches = switches;
}

DDrawTestSwitches GetDDrawTestSwitches() {
  std::lock_guard<std::mutex> lock(g_switchesMutex);
  return g_switches;
}

void LoseAllSurfaces() { ++g_lossGeneration; }

uint64_t VerticalBlankWaits() { return g_vblankWaits.load(); }

}  // namespace vimra
