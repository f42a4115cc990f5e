// PTZ by mouse drag: the small round window that a middle press on a player
// opens at the player's centre. The pointer's direction from the centre
// picks up, down, left or right (shown by the cursor); a left click starts
// the player's camera moving that way, the next click stops it, and a turn
// of the pointer while it moves turns the camera. Any other button, a key,
// the wheel or the pointer leaving the player ends the window, and a
// running motion with it.
//
// Threads: user-interface thread only. The window filters the application's
// events while it exists (in place of thread keyboard and mouse hooks).
#pragma once

#include <QCursor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "ScrollerRules.h"

namespace vimra {

class CIDevice;
class IPtzHost;

// The five cursors (neutral, up, down, left, right) and the marker picture,
// drawn from pixel rows held here: 32 x 32, hot spot (15, 15).
QCursor ScrollerCursor(int32_t direction);
QImage ScrollerMarker();

class CWindowScroller : public QWidget {
 public:
  // Opens the window at `centre` (the player's client coordinates) and
  // takes the mouse. It deletes itself when it ends.
  static CWindowScroller* Open(QWidget* player, const QPoint& centre, IPtzHost& host,
                               std::function<CIDevice*()> playerDevice, std::function<int32_t()> speed);
  // The one window that exists, null when none.
  static CWindowScroller* Active();

  // Ends the window (what any loss of the mouse does): a running motion is
  // stopped, the window closes and deletes itself later.
  void End();
  const ScrollerRules& Rules() const { return rules_; }
  QPoint Origin() const { return origin_; }
  ~CWindowScroller() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  CWindowScroller(QWidget* player, const QPoint& centre, IPtzHost& host, std::function<CIDevice*()> playerDevice,
                  std::function<int32_t()> speed);
  void Track(const QPoint& global);

  QPointer<QWidget> player_;
  QPoint origin_;  // global
  ScrollerRules rules_;
  bool ended_ = false;
};

}  // namespace vimra
