// Software drawing surfaces for the video renderer, shaped like the
// DirectDraw surfaces it was written for:
//   - a DirectDraw object per renderer, with the capabilities that steer the
//     renderer's choice of frame surface (stretching, FourCC blits);
//   - the primary surface: the window (by handle) that pictures are shown
//     in; a blit into it presents the picture to the window;
//   - off-screen surfaces of the kinds below (window-sized back surface,
//     picture-sized frame surface), locked for writing with a pitch;
//   - stretch blits between surfaces, converting the pixel format on the way
//     (libswscale), so YV12 frames reach the window in one conversion step;
//   - a YV12 surface may show a decoder's planes in place of its own memory
//     (AttachPlanes, as DirectDraw's surfaces on client memory), so a
//     decoded picture is not copied before it is stretched;
//   - a window-sized RGB32 surface blitted whole into the primary hands its
//     memory to the window and takes memory the window no longer shows in
//     return, as a flip does: the picture is not copied on its way either;
//   - a device context over an RGB surface for the overlay (QPainter on a
//     QImage that shares the surface's memory);
//   - lost surfaces, a display mode change, capability and creation refusals
//     and the scan line, switchable by tests.
//
// Surface kinds (the renderer's codes):
//   1 YV12: a luma plane of `pitch` bytes per row, then the V plane, then
//     the U plane, each of (height + 1) / 2 rows of pitch / 2 bytes
//     (SurfaceLock gives the three addresses);
//   2 32 bits per pixel, bytes B, G, R, X (X should be 255);
//   3 24 bits per pixel, bytes B, G, R;
//   4 16 bits, 5-6-5 (red mask 0xF800), little-endian;
//   5 16 bits, 5-5-5 (red mask 0x7C00), little-endian.
//
// Threads: one thread at a time uses a DirectDraw object and its surfaces
// (the renderer serialises them under its own lock); different objects may
// be used in parallel. Test switches may be set from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Window.h"

class QPainter;

namespace vimra {

enum SurfaceKind : int {
  kSurfaceOther = 0,
  kSurfaceYV12 = 1,
  kSurfaceRGB32 = 2,
  kSurfaceRGB24 = 3,
  kSurfaceRGB565 = 4,
  kSurfaceRGB555 = 5
};

enum DDResult : int {
  kDDOk = 0,
  kDDSurfaceLost = 1,  // restore the surface (Restore) and draw again
  kDDWrongMode = 2,    // the display mode changed: create everything again
  kDDInvalid = 3,      // bad arguments or rectangles
  kDDUnsupported = 4,  // not for this kind of surface, or refused (test switch)
  kDDOutOfMemory = 5,
  kDDBusy = 6,     // the surface is locked or its device context is out
  kDDNoWindow = 7  // the primary's window is gone
};

enum class SurfaceMemory { Any, Video, System };

// Windows RECT: right and bottom are exclusive.
struct DDRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct DDCaps {
  bool stretch = true;     // hardware stretching in both directions
  bool fourccBlit = true;  // YV12 surfaces can be blitted
};

// Planes of a 4:2:0 picture in someone else's memory (AttachPlanes).
struct SurfacePlanes {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int pitch = 0;
  int chromaPitch = 0;
};

struct SurfaceLock {
  uint8_t* bits = nullptr;  // first byte of the surface
  int pitch = 0;            // bytes from one row to the next (luma rows for YV12)
  int width = 0;
  int height = 0;
  SurfaceKind kind = kSurfaceOther;
  // YV12 only.
  uint8_t* y = nullptr;
  uint8_t* v = nullptr;
  uint8_t* u = nullptr;
  int chromaPitch = 0;
};

// Background modes of a device context, with the GDI values.
enum : int { kDCTransparent = 1, kDCOpaque = 2 };

// A font as the overlay asks for it: cell height in pixels, weight 100..900
// (400 normal, 700 bold), family name (empty: the application's default).
struct DCFont {
  int height = 16;
  int weight = 400;
  std::string face;
};

// A device context over an RGB surface. Colours are Windows COLORREF
// values, 0x00BBGGRR (255 is pure red). Starts with black text on an
// opaque white background in the default font, as a fresh GDI context.
class SurfaceDC {
 public:
  virtual ~SurfaceDC() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual uint32_t SetTextColor(uint32_t colorref) = 0;  // returns the previous one
  virtual uint32_t SetBkColor(uint32_t colorref) = 0;
  virtual int SetBkMode(int mode) = 0;
  virtual DCFont SelectFont(const DCFont& font) = 0;
  // A one-pixel frame just inside the rectangle (clipped to the surface).
  virtual void FrameRect(const DDRect& rect, uint32_t colorref) = 0;
  virtual void FillRect(const DDRect& rect, uint32_t colorref) = 0;
  // Text with its cell's top left at (x, y). False when text cannot be drawn
  // (no Qt GUI application in this process: fonts need one).
  virtual bool TextOut(int x, int y, const std::string& utf8) = 0;
  // The width TextOut would give the text in the selected font (GDI's text
  // extent); 0 when text cannot be drawn.
  virtual int TextWidth(const std::string& utf8) = 0;
  // For callers that draw more than the above; valid until ReleaseDC.
  virtual QPainter* Painter() = 0;
};

class DirectDraw;

class DrawSurface {
 public:
  ~DrawSurface();
  DrawSurface(const DrawSurface&) = delete;
  DrawSurface& operator=(const DrawSurface&) = delete;

  // The primary's size is its window's client size at the moment.
  int Width() const;
  int Height() const;
  SurfaceKind Kind() const { return kind_; }
  SurfaceMemory Memory() const { return memory_; }
  bool IsPrimary() const { return window_ != 0; }
  WindowHandle Window() const { return window_; }
  bool IsLost() const;

  // Off-screen surfaces only. kDDSurfaceLost, kDDBusy (already locked).
  // A YV12 surface that showed attached planes has its own memory again,
  // with what was last written into it.
  int Lock(SurfaceLock* lock);
  int Unlock();
  // YV12 off-screen surfaces: shows `planes` (the surface's size, pitches
  // at least a row) in place of the surface's own memory until the next
  // Lock, Restore, AttachPlanes or blit into the surface, and keeps `owner`
  // until then, which keeps the planes valid. kDDInvalid, kDDSurfaceLost,
  // kDDBusy.
  int AttachPlanes(const SurfacePlanes& planes, std::shared_ptr<const void> owner);
  // Gives a lost surface its memory back (contents black). For the primary,
  // kDDWrongMode after a display mode change.
  int Restore();

  // Stretches `srcRect` of `src` into `dstRect` of this surface, converting
  // the format. Into the primary it presents the result to the window;
  // kDDNoWindow when the window is gone. Neither surface may be locked. A
  // whole RGB32 source of the destination's size goes to the window as it
  // is: the source's contents are undefined afterwards (another picture).
  int Blt(const DDRect& dstRect, DrawSurface* src, const DDRect& srcRect);

  // RGB off-screen surfaces only; the surface counts as locked until
  // ReleaseDC.
  int GetDC(SurfaceDC** dc);
  int ReleaseDC(SurfaceDC* dc);

  struct Impl;

 private:
  friend class DirectDraw;
  DrawSurface(SurfaceKind kind, SurfaceMemory memory, WindowHandle window);

  const SurfaceKind kind_;
  const SurfaceMemory memory_;
  const WindowHandle window_;
  std::unique_ptr<Impl> d_;
};

class DirectDraw {
 public:
  // Null (result in *result) when the switch says there is no display driver.
  static std::unique_ptr<DirectDraw> Create(int* result = nullptr);
  ~DirectDraw();

  DDCaps Caps() const { return caps_; }
  // The display's pixel format: the kind of the primary (RGB32 unless a test
  // switches it).
  SurfaceKind DisplayKind() const { return displayKind_; }

  // The primary surface over a window, which also acts as its clipper.
  std::unique_ptr<DrawSurface> CreatePrimary(WindowHandle window, int* result = nullptr);
  // An off-screen surface. Any memory ends up in video memory unless a test
  // switches it to system memory.
  std::unique_ptr<DrawSurface> CreateSurface(int width, int height, SurfaceKind kind, SurfaceMemory memory,
                                             int* result = nullptr);

  // The window shows each picture on its own paint timer, so there is no
  // vertical blank to wait for: this only counts the calls.
  void WaitForVerticalBlank();
  // The display's current scan line: a 60 Hz, 1125-line clock (lines 1080
  // and more are the blank), or a fixed value set by a test.
  int ScanLine() const;

 private:
  DirectDraw() = default;
  DDCaps caps_;
  SurfaceKind displayKind_ = kSurfaceRGB32;
};

// --- Test switches -------------------------------------------------------

struct SurfaceRequest {
  int width;
  int height;
  SurfaceKind kind;
  SurfaceMemory memory;  // as resolved (Video or System); Any for the primary
  bool primary;
};

struct DDrawTestSwitches {
  bool failCreate = false;                  // DirectDraw::Create fails
  bool noStretch = false;                   // Caps().stretch is false
  bool noFourCC = false;                    // Caps().fourccBlit is false
  bool anyInSystemMemory = false;           // SurfaceMemory::Any resolves to System
  SurfaceKind displayKind = kSurfaceRGB32;  // 2..5
  // Surface creation fails with kDDUnsupported when this answers true.
  std::function<bool(const SurfaceRequest&)> refuseSurface;
  int scanLine = -1;                // ScanLine() answers this when >= 0
  bool displayModeChanged = false;  // Restore of a lost primary answers kDDWrongMode
};
// Applies to DirectDraw objects and surfaces created afterwards (the scan
// line and the display mode switch at once).
void SetDDrawTestSwitches(const DDrawTestSwitches& switches);
DDrawTestSwitches GetDDrawTestSwitches();
// Every surface that exists now is lost until restored.
void LoseAllSurfaces();
// WaitForVerticalBlank calls so far, over all objects.
uint64_t VerticalBlankWaits();

}  // namespace vimra
