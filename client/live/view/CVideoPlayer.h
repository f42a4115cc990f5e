// One cell of the live-view grid: the player window (a 1-pixel frame, red
// while selected), its display child (the window the stream library draws
// the device's pictures into, with the connection-state text), its button
// bar (stop, record, snapshot, sound, talk and the device's name) and its
// drop target for devices dragged from the device tree. The player does no
// device work: clicks, buttons and drops become messages to its pane, which
// checks rights and drives the device.
// User-interface thread only; the library draws into the display child
// from its own threads through the child's window handle.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <array>

#include "PaneGeometry.h"
#include "VideoWidget.h"

class QMimeData;

namespace vimra {

class CIDevice;
class CPlayerBar;
class CVideoPane;
class CVideoPlayer;
class CWindowScroller;
class ILiveViewHost;

inline constexpr QRgb kSelectedFrameColour = qRgb(255, 0, 0);
inline constexpr QRgb kGridColour = qRgb(64, 64, 96);  // frame, gaps, a device without an open view
inline constexpr QRgb kPlayerBackground = qRgb(221, 221, 240);

// A rectangle of the grid's arithmetic as a widget takes it (no negative
// sizes).
inline QRect ToQRect(const PaneRect& r) { return QRect(r.x, r.y, std::max(0, r.width), std::max(0, r.height)); }

// The display child: the library's pictures arrive here already scaled to
// its size; it paints the latest one, or a plain background, and the state
// of the view link as text.
class CMyStatic : public VideoWidget {
 public:
  explicit CMyStatic(CVideoPlayer* player);
  // The text it draws for its device's view link state; empty for none.
  QString StateText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CVideoPlayer* const player_;
};

class CPlayerButton {
 public:
  virtual ~CPlayerButton() = default;
  virtual void Draw(QPainter& painter);
  // Sets the toggle and repaints the button.
  void SetState(bool on);

  bool pressed = false;
  bool hover = false;
  bool state = false;
  QRect rect;
  CPlayerBar* owner = nullptr;
  QPixmap bitmap;
};

class CPlayerBar : public QWidget {
 public:
  explicit CPlayerBar(CVideoPlayer* player);

  CPlayerButton& Button(int i) { return buttons_[i]; }
  void SetText(const QString& text);
  const QString& Text() const { return text_; }
  // Acts as a click on the record button for the device list's command.
  void ClickRecordButton();
  // The tooltip text of a button for its state.
  QString TooltipOf(int i) const;
  const QString& CurrentTooltip() const { return tooltip_; }

  // The mouse as the bar takes it (bar coordinates), for the event handlers
  // and tests alike. While the left button is held a pressed button stays
  // pressed wherever the mouse goes: its release anywhere counts.
  void MouseMove(QPoint at, bool leftHeld = false);
  void MouseDown(QPoint at);
  void MouseUp(QPoint at);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Press(int i);
  void SetTooltip(int i);

  CVideoPlayer* const player_;
  std::array<CPlayerButton, 5> buttons_;
  QString text_;
  QString tooltip_;
};

class CVideoPlayer : public QWidget {
 public:
  static constexpr int kControlIdBase = 30000;

  CVideoPlayer(CVideoPane* pane, int index, ILiveViewHost* host);

  int Index() const { return index_; }
  CVideoPane* Pane() const { return pane_; }
  CMyStatic* Display() const { return display_; }
  WindowHandle DisplayHandle() const { return display_->Handle(); }
  CPlayerBar* Bar() const { return bar_; }
  CIDevice* Device() const { return device_; }
  bool IsSelected() const { return selected_; }

  void LayoutPlayer();
  void SetSelected(bool selected);
  void SetPlayerDevice(CIDevice* device);
  void UpdatePlayerBar();
  void ClearPlayer();
  void RefreshPlayerState(CIDevice* device);
  void SetSoundButton(bool on);
  void SetBarShown(bool shown);
  void SetKeepAspect(bool keep);
  // The pane sets the device to null before ClearPlayer.
  void ForgetDevice() {
    EndPtzDrag();
    device_ = nullptr;
  }
  // Ends the PTZ drag window of the last middle press, if it is open: a
  // running motion gets its stop, so this comes before the device's live
  // view stops (the stop needs its link).
  void EndPtzDrag();

  // The drop target's rules. A drag is taken only when it started in this
  // process (DeviceDrag.h) and names a channel or camera of the device map;
  // a drop during patrol play is refused with text 211.
  bool AcceptsDrag(const QMimeData* data) const;
  bool Drop(const QMimeData* data);

  // To the pane, sent.
  void SendToPane(uint32_t msg, uintptr_t wParam, intptr_t lParam);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  CIDevice* DraggedChannelOrCamera(const QMimeData* data) const;

  CVideoPane* const pane_;
  const int index_;
  ILiveViewHost* const host_;
  CMyStatic* display_;
  bool barShown_ = true;
  CPlayerBar* bar_;
  bool selected_ = false;
  bool acceptDrag_ = false;
  QPointer<CWindowScroller> ptzDragWindow_;  // it deletes itself when it ends
  CIDevice* device_ = nullptr;
  bool keepAspect_ = false;
};

}  // namespace vimra
