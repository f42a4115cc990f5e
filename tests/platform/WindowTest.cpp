// The abstract window: handles, the recording fake, and the Qt widget that
// paints pictures from worker threads and dispatches posted messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "FakeWindow.h"
#include "QtApp.h"
#include "TestSupport.h"
#include "VideoWidget.h"
#include "Window.h"
#include "WindowFront.h"

namespace vimra {
namespace {

std::vector<uint8_t> SolidPicture(int width, int height, uint8_t b, uint8_t g, uint8_t r, int stride) {
  std::vector<uint8_t> p(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.data() + y * stride + x * 4;
      px[0] = b;
      px[1] = g;
      px[2] = r;
      px[3] = 255;
    }
  return p;
}

// Runs the GUI thread's events until `done`; the bound only fails the test.
template <typename Pred>
bool ProcessUntil(Pred done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

TEST(Window, HandlesFailOnceTheWindowIsGone) {
  WindowHandle handle;
  {
    auto w = FakeWindow::Create(320, 200);
    handle = w->Handle();
    EXPECT_NE(handle, 0u);
    EXPECT_NE(FakeWindow::Create()->Handle(), handle);
    int width = 0, height = 0;
    ASSERT_TRUE(GetWindowClientSize(handle, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_TRUE(IsWindowVisible(handle));
    w->SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(handle));
    w->SetSizeFails(true);
    EXPECT_FALSE(GetWindowClientSize(handle, &width, &height));

    const auto picture = SolidPicture(4, 2, 1, 2, 3, 20);
    EXPECT_FALSE(PresentToWindow(handle, picture.data(), 4, 2, 15));  // stride below a row
    ASSERT_TRUE(PresentToWindow(handle, picture.data(), 4, 2, 20));
    EXPECT_EQ(w->LastPixel(3, 1), 0x030201);
    EXPECT_EQ(w->LastPixel(4, 1), -1);
    ASSERT_TRUE(PostWindowMessage(handle, WM_USER + 7, 11, -12));
    ASSERT_EQ(w->Messages().size(), 1u);
    EXPECT_EQ(w->Messages()[0].msg, WM_USER + 7);
    EXPECT_EQ(w->Messages()[0].wParam, 11u);
    EXPECT_EQ(w->Messages()[0].lParam, -12);
  }
  int width, height;
  EXPECT_FALSE(GetWindowClientSize(handle, &width, &height));
  EXPECT_FALSE(IsWindowVisible(handle));
  EXPECT_FALSE(PostWindowMessage(handle, WM_USER, 0, 0));
  EXPECT_FALSE(PostWindowMessage(0, WM_USER, 0, 0));
}

using QtWindowTest = test::WithQtApp<QApplication>;

TEST_F(QtWindowTest, VideoWidgetPaintsTheLatestPictureFromAWorker) {
  test::TempDir dir;
  VideoWidget widget;
  widget.resize(320, 240);
  const WindowHandle handle = widget.Handle();
  EXPECT_FALSE(IsWindowVisible(handle));
  widget.show();
  ASSERT_TRUE(ProcessUntil([&] { return IsWindowVisible(handle); }));
  int width = 0, height = 0;
  ASSERT_TRUE(GetWindowClientSize(handle, &width, &height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);

  // Two pictures from a worker: only the latest is shown.
  std::thread worker([&] {
    const auto red = SolidPicture(320, 240, 0, 0, 255, 320 * 4);
    const auto blue = SolidPicture(320, 240, 255, 0, 0, 320 * 4 + 64);
    EXPECT_TRUE(PresentToWindow(handle, red.data(), 320, 240, 320 * 4));
    EXPECT_TRUE(PresentToWindow(handle, blue.data(), 320, 240, 320 * 4 + 64));
  });
  worker.join();
  // The shared timer repaints the widget and takes the picture.
  ASSERT_TRUE(ProcessUntil([&] { return !widget.Binding()->HasNewPicture(); }));
  QImage shot = widget.grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(dir.file("video.png"))));
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(319, 239), QColor(0, 0, 255));

  // A picture of the old size after a resize fills what it can; the rest is black.
  widget.resize(400, 300);
  ASSERT_TRUE(ProcessUntil([&] { return GetWindowClientSize(handle, &width, &height) && width == 400; }));
  EXPECT_EQ(height, 300);
  const auto green = SolidPicture(320, 240, 0, 255, 0, 320 * 4);
  ASSERT_TRUE(PresentToWindow(handle, green.data(), 320, 240, 320 * 4));
  shot = widget.grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(dir.file("resized.png"))));
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(399, 299), QColor(0, 0, 0));

  widget.hide();
  ASSERT_TRUE(ProcessUntil([&] { return !IsWindowVisible(handle); }));
}

// Pictures handed over whole: the widget shows the latest, and the buffers
// it no longer shows come back for the next pictures, so a steady stream
// circulates a few buffers and never copies. A window without its own
// hand-over copies the picture and leaves the buffer with the caller.
TEST_F(QtWindowTest, PictureBuffersChangeHandsWithoutCopies) {
  auto fake = FakeWindow::Create(8, 4);
  auto mine = PictureBuffer::Create(8, 4);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->Stride() % 32, 0);
  const uint8_t* const mineBits = mine->Bits();
  std::memset(mine->Bits(), 0x40, mine->Size());
  ASSERT_TRUE(PresentBufferToWindow(fake->Handle(), &mine));
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->Bits(), mineBits);
  EXPECT_EQ(fake->LastPixel(7, 3), 0x404040);

  VideoWidget widget;
  widget.resize(64, 48);
  widget.show();
  const WindowHandle handle = widget.Handle();
  ASSERT_TRUE(ProcessUntil([&] { return IsWindowVisible(handle); }));
  std::set<const uint8_t*> seen;
  std::unique_ptr<PictureBuffer> buffer;
  int returned = 0;
  for (int i = 0; i < 12; ++i) {
    if (!buffer) buffer = PictureBuffer::Create(64, 48);
    ASSERT_NE(buffer, nullptr);
    seen.insert(buffer->Bits());
    const uint8_t level = static_cast<uint8_t>(20 * i);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t* px = buffer->Bits() + y * buffer->Stride() + 4 * x;
        px[0] = level, px[1] = 0, px[2] = 0, px[3] = 255;
      }
    const uint8_t* given = buffer->Bits();
    ASSERT_TRUE(PresentBufferToWindow(handle, &buffer));
    if (buffer) {
      EXPECT_NE(buffer->Bits(), given);  // that one is on screen now
      EXPECT_EQ(buffer->Width(), 64);
      EXPECT_EQ(buffer->Height(), 48);
      ++returned;
    }
    ASSERT_TRUE(ProcessUntil([&] { return !widget.Binding()->HasNewPicture(); }));
    EXPECT_EQ(widget.grab().toImage().pixelColor(63, 47), QColor(0, 0, level));
  }
  EXPECT_LE(seen.size(), 3u);
  EXPECT_GE(returned, 10);
  buffer.reset();
  widget.hide();
  // The widget goes first; buffers it still holds are freed after it.
}

TEST_F(QtWindowTest, PostedMessagesAreDispatchedByNumberOnTheGuiThread) {
  auto* widget = new VideoWidget();
  const WindowHandle handle = widget->Handle();
  struct Seen {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
    std::thread::id thread;
  };
  std::vector<Seen> seen;
  widget->Binding()->OnMessage(WM_USER + 102, [&](uintptr_t w, intptr_t l) {
    seen.push_back({WM_USER + 102, w, l, std::this_thread::get_id()});
  });
  widget->Binding()->OnOtherMessages([&](uint32_t m, uintptr_t w, intptr_t l) {
    seen.push_back({m, w, l, std::this_thread::get_id()});
  });
  std::thread worker([&] {
    EXPECT_TRUE(PostWindowMessage(handle, 11024 + 30, (1u << 16) | 3u, 1));
    EXPECT_TRUE(PostWindowMessage(handle, WM_USER + 102, 77, -1));
  });
  worker.join();
  ASSERT_TRUE(ProcessUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0].msg, 11024u + 30);
  EXPECT_EQ(seen[0].wParam, (1u << 16) | 3u);
  EXPECT_EQ(seen[0].lParam, 1);
  EXPECT_EQ(seen[1].msg, WM_USER + 102);
  EXPECT_EQ(seen[1].wParam, 77u);
  EXPECT_EQ(seen[1].lParam, -1);
  for (const auto& s : seen) EXPECT_EQ(s.thread, std::this_thread::get_id());

  // Posted but not yet delivered when the widget goes: dropped, no crash;
  // afterwards the handle takes nothing.
  EXPECT_TRUE(PostWindowMessage(handle, WM_USER + 102, 1, 1));
  delete widget;
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(PostWindowMessage(handle, WM_USER + 102, 1, 1));
  const auto picture = SolidPicture(2, 2, 0, 0, 0, 8);
  EXPECT_FALSE(PresentToWindow(handle, picture.data(), 2, 2, 8));
}

// A window brought to the front: shown when hidden, restored from the task
// bar only when asked, and otherwise as it was: a maximised window stays
// maximised.
TEST_F(QtWindowTest, BringingToTheFrontKeepsTheWindowsState) {
  enum Start { kNormal, kMaximised, kMinimisedFromMaximised, kMinimised, kHiddenMaximised };
  struct Case {
    const char* name;
    Start start;
    bool restore;
    bool maximised, minimised;
  };
  const Case cases[] = {
      {"maximised", kMaximised, false, true, false},
      {"maximised, restoring", kMaximised, true, true, false},
      {"normal, restoring", kNormal, true, false, false},
      {"minimised from maximised, restoring", kMinimisedFromMaximised, true, true, false},
      {"minimised, as it is", kMinimised, false, false, true},
      {"hidden while maximised", kHiddenMaximised, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(200, 100);
    switch (c.start) {
      case kNormal: window.show(); break;
      case kMaximised: window.showMaximized(); break;
      case kMinimisedFromMaximised:
        window.showMaximized();
        window.showMinimized();
        break;
      case kMinimised: window.showMinimized(); break;
      case kHiddenMaximised:
        window.showMaximized();
        window.hide();
        break;
    }
    BringWindowToFront(&window, c.restore);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.isMaximized(), c.maximised);
    EXPECT_EQ(window.isMinimized(), c.minimised);
  }
}

}  // namespace
}  // namespace vimra
