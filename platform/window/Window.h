// The abstract window: what the stream library and the worker threads of
// the programs may do with a window they were given by handle. A window
// reports its drawing area's size and whether it is shown, takes the latest
// picture to show (the GUI thread paints it later, on its own timer), and
// takes messages (msg, wParam, lParam) that reach the window's owner on its
// GUI thread, where they are handled by number.
//
// Handles work like the Windows ones they replace: 0 is no window, and a
// handle whose window is gone stays harmless: every call on it fails. Any
// thread may call any function here; the registry has its own lock, which
// is never held while a window is called.
//
// Implementations: vimra_window_qt (a Qt widget, platform/window/qt) in the
// programs, FakeWindow in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vimra {

using WindowHandle = uintptr_t;

// First number of the programs' own window messages (WM_USER + n).
inline constexpr uint32_t WM_USER = 0x0400;

// The memory of one picture for a window: `Height()` rows of `Width()`
// pixels, 4 bytes each in the order B, G, R, X, rows `Stride()` bytes apart
// (a multiple of 32; the memory is 64-byte aligned). A buffer changes hands
// whole between the thread that draws a picture and the window that shows
// it, so that a picture is never copied on its way.
class PictureBuffer {
 public:
  // Null when a side is not positive or too large, or out of memory.
  static std::unique_ptr<PictureBuffer> Create(int width, int height);
  ~PictureBuffer();
  PictureBuffer(const PictureBuffer&) = delete;
  PictureBuffer& operator=(const PictureBuffer&) = delete;

  uint8_t* Bits() const { return bits_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  size_t Size() const { return static_cast<size_t>(stride_) * height_; }

 private:
  PictureBuffer(uint8_t* bits, int width, int height, int stride)
      : bits_(bits), width_(width), height_(height), stride_(stride) {}
  uint8_t* const bits_;
  const int width_;
  const int height_;
  const int stride_;
};

class IWindow {
 public:
  virtual ~IWindow() = default;
  // Size of the drawing area in device pixels; false when unknown.
  virtual bool ClientSize(int* width, int* height) = 0;
  virtual bool IsVisible() = 0;
  // Takes a copy of the picture to show: `height` rows of `width` pixels,
  // 4 bytes each in the order B, G, R, X (X is ignored and should be 255),
  // rows `stride` bytes apart. It replaces any picture not yet shown.
  virtual bool Present(const uint8_t* bgrx, int width, int height, int stride) = 0;
  // Takes the buffer itself as the picture to show, instead of a copy.
  // Afterwards *buffer holds a buffer of the same size for the next picture
  // (one the window no longer shows), or null. This default copies the
  // picture (Present) and leaves the buffer with the caller.
  virtual bool PresentBuffer(std::unique_ptr<PictureBuffer>* buffer);
  // Queues a message for the window's owner; false when nobody takes it.
  virtual bool Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};

// The registry keeps a weak reference: a window is reachable by handle only
// while its owner keeps it alive. Handles are never reused.
WindowHandle RegisterWindow(const std::shared_ptr<IWindow>& window);
void UnregisterWindow(WindowHandle handle);
std::shared_ptr<IWindow> LookupWindow(WindowHandle handle);

// Calls by handle; each fails (false) when the handle names no live window.
bool GetWindowClientSize(WindowHandle handle, int* width, int* height);
bool IsWindowVisible(WindowHandle handle);
bool PresentToWindow(WindowHandle handle, const uint8_t* bgrx, int width, int height, int stride);
bool PresentBufferToWindow(WindowHandle handle, std::unique_ptr<PictureBuffer>* buffer);
bool PostWindowMessage(WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam);

}  // namespace vimra
