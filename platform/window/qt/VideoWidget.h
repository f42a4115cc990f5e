// Qt side of the abstract window (platform/window/Window.h).
//
// WindowBinding turns any QWidget into an abstract window: it registers a
// handle, keeps the widget's size and visibility where worker threads can
// read them, keeps the latest picture a worker presented, and turns messages
// posted to the handle into Qt events that it dispatches by number on the
// widget's (GUI) thread. The main frame of a program binds its own window
// this way; VideoWidget is the pane that shows video.
//
// VideoWidget paints the latest picture on a 16 ms timer shared by every
// video widget, and only when a new one has arrived: workers never paint and
// the GUI thread never decodes or scales (pictures arrive window-sized).
//
// Threads: create, use and destroy bindings and widgets on the GUI thread;
// only the handle is used elsewhere.
#pragma once

#include <QImage>
#include <QObject>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Window.h"

namespace vimra {

class QtWindowPort;

class WindowBinding : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(uintptr_t wParam, intptr_t lParam)>;
  using AnyHandler = std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;

  // Becomes a child of `widget` and lives as long as it.
  explicit WindowBinding(QWidget* widget);
  ~WindowBinding() override;

  WindowHandle Handle() const { return handle_; }

  // The handler of one message number; replaces an earlier one.
  void OnMessage(uint32_t msg, Handler handler);
  // Messages without a handler of their own (ranges such as 11024 + id).
  void OnOtherMessages(AnyHandler handler);

  // The latest presented picture; true when it is newer than the last one
  // taken. The copy is shared, not duplicated.
  bool TakePicture(QImage* picture);
  bool HasNewPicture() const;
  // How many pictures workers have presented so far. A worker draws the
  // next picture only after presenting the one before, so the second one
  // presented after a moment was drawn wholly after it.
  uint64_t PresentedCount() const;
  // Blocks until `count` pictures were presented, at most `timeout`.
  bool WaitForPresented(uint64_t count, std::chrono::milliseconds timeout) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void UpdateGeometry();

  QWidget* const widget_;
  std::shared_ptr<QtWindowPort> port_;
  WindowHandle handle_ = 0;
  std::map<uint32_t, Handler> handlers_;
  AnyHandler other_;
};

class VideoWidget : public QWidget {
  Q_OBJECT
 public:
  explicit VideoWidget(QWidget* parent = nullptr);
  ~VideoWidget() override;

  WindowHandle Handle() const { return binding_->Handle(); }
  WindowBinding* Binding() const { return binding_; }

  // Called by the shared repaint timer.
  void RepaintIfNew();
  // Forgets the picture on screen and one not yet shown (the window shows
  // something else now); the next paint has none until a new one arrives.
  void ClearPicture();
  // Size of the picture the last paint showed (device pixels); empty when
  // none.
  QSize PictureSize() const { return shown_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Paints the latest picture at the top left, in device pixels; false when
  // there is none. Windows that paint more than the picture call it from
  // their own paintEvent.
  bool DrawLatestPicture(QPainter& painter);
  // The area the last drawn picture covers, in the widget's units.
  QRectF PictureArea() const;

 private:
  WindowBinding* binding_;
  QImage shown_;  // the picture on screen, kept for repaints of exposed areas
};

}  // namespace vimra
