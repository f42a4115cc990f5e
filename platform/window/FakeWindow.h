// A recording window for tests: answers with the size and visibility the
// test sets, and keeps every message and the last picture it was given.
// Any thread may call any member.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Window.h"

namespace vimra {

class FakeWindow : public IWindow {
 public:
  // A registered window of the given client size, visible.
  static std::shared_ptr<FakeWindow> Create(int width = 352, int height = 288);
  ~FakeWindow() override;
  WindowHandle Handle() const { return handle_; }

  // --- what the window answers
  void SetSize(int width, int height);
  void SetVisible(bool visible);
  // ClientSize fails, as for a window being destroyed.
  void SetSizeFails(bool fails);

  // --- what it was given
  struct Message {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
  };
  std::vector<Message> Messages() const;
  int PresentCount() const;
  // The last picture as packed B, G, R, X rows (width x 4 bytes each).
  std::vector<uint8_t> LastPicture(int* width, int* height) const;
  // 0xRRGGBB of a pixel of the last picture; -1 outside it or without one.
  int64_t LastPixel(int x, int y) const;
  // Wait until at least `count` pictures / messages have arrived.
  bool WaitForPresents(int count, uint32_t timeoutMs) const;
  bool WaitForMessages(size_t count, uint32_t timeoutMs) const;

  // IWindow
  bool ClientSize(int* width, int* height) override;
  bool IsVisible() override;
  bool Present(const uint8_t* bgrx, int width, int height, int stride) override;
  bool Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 private:
  FakeWindow(int width, int height) : width_(width), height_(height) {}

  WindowHandle handle_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  // --- guarded by mu_
  int width_;
  int height_;
  bool visible_ = true;
  bool sizeFails_ = false;
  std::vector<Message> messages_;
  int presents_ = 0;
  std::vector<uint8_t> picture_;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
};

}  // namespace vimra
