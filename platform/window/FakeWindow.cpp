// Threads: any; mu_ guards everything the window records.
#include "FakeWindow.h"

#include <chrono>
#include <cstring>

namespace vimra {

std::shared_ptr<FakeWindow> FakeWindow::Create(int width, int height) {
  // The constructor is private, so the window is made with new; it is registered only afterwards
  // because the registry needs the shared pointer, and it keeps just a weak reference to it.
  std::shared_ptr<FakeWindow> w(new FakeWindow(width, height));
  w->handle_ = RegisterWindow(w);
  return w;
}

FakeWindow::~FakeWindow() { UnregisterWindow(handle_); }

void FakeWindow::SetSize(int width, int height) {
  std::lock_guard<std::mutex> lock(mu_);
  width_ = width;
  height_ = height;
}

void FakeWindow::SetVisible(bool visible) {
  std::lock_guard<std::mutex> lock(mu_);
  visible_ = visible;
}

void FakeWindow::SetSizeFails(bool fails) {
  std::lock_guard<std::mutex> lock(mu_);
  sizeFails_ = fails;
}

std::vector<FakeWindow::Message> FakeWindow::Messages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return messages_;
}

int FakeWindow::PresentCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return presents_;
}

std::vector<uint8_t> FakeWindow::LastPicture(int* width, int* height) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (width) *width = pictureWidth_;
  if (height) *height = pictureHeight_;
  return picture_;
}

int64_t FakeWindow::LastPixel(int x, int y) const {
  std::lock_guard<std::mutex> lock(mu_);
  // Before any Present both picture sides are 0, so every pixel is outside and gives -1.
  if (x < 0 || y < 0 || x >= pictureWidth_ || y >= pictureHeight_) return -1;
  const uint8_t* p = picture_.data() + (static_cast<size_t>(y) * pictureWidth_ + x) * 4;
  // Bytes are B, G, R: a pixel stored as 0x10, 0x20, 0x30 gives 0x302010.
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

bool FakeWindow::WaitForPresents(int count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  // Present and Post notify this one condition variable; the predicate is checked again on every
  // wake, and the result is false if the count was not reached before the timeout.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return presents_ >= count; });
}

bool FakeWindow::WaitForMessages(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return messages_.size() >= count; });
}

bool FakeWindow::ClientSize(int* width, int* height) {
  std::lock_guard<std::mutex> lock(mu_);
  // When failing, *width and *height are left untouched.
  if (sizeFails_) return false;
  *width = width_;
  *height = height_;
  return true;
}

bool FakeWindow::IsVisible() {
  std::lock_guard<std::mutex> lock(mu_);
  return visible_;
}

bool FakeWindow::Present(const uint8_t* bgrx, int width, int height, int stride) {
  std::lock_guard<std::mutex> lock(mu_);
  const size_t row = static_cast<size_t>(width) * 4;
  // The copy is packed at width x 4 bytes per row, whatever `stride` is: width 352 keeps 1408
  // bytes of each row and drops the padding.
  picture_.resize(row * height);
  for (int y = 0; y < height; ++y) std::memcpy(picture_.data() + row * y, bgrx + static_cast<size_t>(stride) * y, row);
  pictureWidth_ = width;
  pictureHeight_ = height;
  ++presents_;
  cv_.notify_all();
  return true;
}

bool FakeWindow::Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> lock(mu_);
  messages_.push_back({msg, wParam, lParam});
  cv_.notify_all();
  return true;
}

}  // namespace vimra
