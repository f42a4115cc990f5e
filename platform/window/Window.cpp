// The window registry: handle to window, held weakly.
//
// Threads: any. g_mutex guards the map only; windows are called after it is
// released, through a strong reference taken under it.
#include "Window.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace vimra {

namespace {

std::mutex g_mutex;
std::map<WindowHandle, std::weak_ptr<IWindow>> g_windows;  // guarded by g_mutex
// Distinct from small integers and from addresses, so that a stray number
// is unlikely to name a window. Guarded by g_mutex.
WindowHandle g_nextHandle = 0x10000;

constexpr int kMaxSide = 16384;

}  // namespace

std::unique_ptr<PictureBuffer> PictureBuffer::Create(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const int stride = (width * 4 + 31) / 32 * 32;
  // Converters that store whole blocks of pixels (libswscale's) may write a
  // little past the last row: room for one more row.
  const size_t size = static_cast<size_t>(stride) * (height + 1) + 64;
  auto* bits = static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64));
  if (!bits) return nullptr;
  return std::unique_ptr<PictureBuffer>(new PictureBuffer(bits, width, height, stride));
}

PictureBuffer::~PictureBuffer() { std::free(bits_); }

bool IWindow::PresentBuffer(std::unique_ptr<PictureBuffer>* buffer) {
  const PictureBuffer* b = buffer ? buffer->get() : nullptr;
  return b && Present(b->Bits(), b->Width(), b->Height(), b->Stride());
}

WindowHandle RegisterWindow(const std::shared_ptr<IWindow>& window) {
  if (!window) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  const WindowHandle handle = g_nextHandle;
  g_nextHandle += 4;
  g_windows[handle] = window;
  return handle;
}

void UnregisterWindow(WindowHandle handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_windows.erase(handle);
}

std::shared_ptr<IWindow> LookupWindow(WindowHandle handle) {
  if (handle == 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_windows.find(handle);
  return it == g_windows.end() ? nullptr : it->second.lock();
}

bool GetWindowClientSize(WindowHandle handle, int* width, int* height) {
  auto w = LookupWindow(handle);
  int cw = 0, ch = 0;
  if (!w || !w->ClientSize(&cw, &ch)) return false;
  if (width) *width = cw;
  if (height) *height = ch;
  return true;
}

bool IsWindowVisible(WindowHandle handle) {
  auto w = LookupWindow(handle);
  return w && w->IsVisible();
}

bool PresentToWindow(WindowHandle handle, const uint8_t* bgrx, int width, int height, int stride) {
  if (!bgrx || width <= 0 || height <= 0 || stride < width * 4) return false;
  auto w = LookupWindow(handle);
  return w && w->Present(bgrx, width, height, stride);
}

bool PresentBufferToWindow(WindowHandle handle, std::unique_ptr<PictureBuffer>* buffer) {
  if (!buffer || !*buffer) return false;
  auto w = LookupWindow(handle);
  return w && w->PresentBuffer(buffer);
}

bool PostWindowMessage(WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  auto w = LookupWindow(handle);
  return w && w->Post(msg, wParam, lParam);
}

}  // namespace vimra
