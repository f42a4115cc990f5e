// The pop-out window: a resizable top-level window that holds one window
// taken out of the main view's tabs, and that covers the primary screen
// while a pane or the map is shown full screen. It gives its window back to
// the main frame with WM_POPPANE_CLOSED: posted when the operator closes it
// or it takes another window, sent when full screen ends.
//
// States: hidden and empty; showing a window (PutWindow); full screen with
// a window (FullScreenOn). Closing in the second state, or FullScreenOff in
// the third, returns to the first. While full screen, closing does nothing.
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "LiveViewMessages.h"

namespace vimra {

class CPopWndPane : public QWidget {
 public:
  explicit CPopWndPane(QWidget* owner = nullptr);

  void SetFrameSenders(MessageSender send, MessageSender post) {
    send_ = std::move(send);
    post_ = std::move(post);
  }

  // Holds the window (a window held before is given back first) over the
  // whole client area and shows it.
  void PutWindow(QWidget* window);
  void FullScreenOn();
  void FullScreenOff();

  QWidget* HostedWindow() const { return hosted_; }
  bool IsFullScreen() const { return fullScreen_; }
  // Set by the main frame while a window is popped out into it.
  bool shown = false;

  static constexpr int kMinWidth = 800;
  static constexpr int kMinHeight = 600;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Post(QWidget* window) {
    if (post_) post_(WM_POPPANE_CLOSED, reinterpret_cast<uintptr_t>(window), 0);
  }

  bool fullScreen_ = false;
  // The placement saved when full screen began.
  QRect placement_;
  bool placementMaximised_ = false;
  QPointer<QWidget> hosted_;
  MessageSender send_;
  MessageSender post_;
};

}  // namespace vimra
