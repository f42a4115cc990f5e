// The PTZ bar's press-and-hold button: four skin pictures (normal,
// pressed, hover, disabled), an outline cut from the normal picture's white
// ground, and a press and a release told to the bar at once, wherever the
// pointer is let go (the button keeps the mouse while held). Its text (the
// window title, which the language pack sets) is shown as its tip.
//
// Threads: user-interface thread only.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "Window.h"

namespace vimra {

// Told to the bar (synchronously): wParam the button's control id.
inline constexpr uint32_t WM_UNIBUTTON_DOWN = WM_USER + 90;
inline constexpr uint32_t WM_UNIBUTTON_UP = WM_USER + 91;

// Which pixels of a button picture are cut away (1) by shape kind: 1 the
// white runs from the top and the bottom edge of each column to its middle,
// 2 the same along each row from the left and the right edge, 3 every white
// pixel, any other kind none. White is red, green and blue 255 once the
// picture is laid on a white ground (a transparent pixel counts as white).
std::vector<uint8_t> UniButtonCutAway(const QImage& normal, int shape);

class CUniButton : public QWidget {
 public:
  CUniButton(int control, QWidget* parent);

  // Replaces the pictures and cuts the outline from the normal one.
  int SetBitmaps(const QImage& normal, const QImage& pressed, const QImage& hover, const QImage& disabled, int shape);
  // Inside the outline.
  bool HitTest(const QPoint& point) const;
  // The bar's handler of WM_UNIBUTTON_DOWN and WM_UNIBUTTON_UP; none: the
  // button tells nothing.
  void SetNotify(std::function<void(uint32_t msg, int control)> notify) { notify_ = std::move(notify); }
  int Control() const { return control_; }
  bool IsPressed() const { return pressed_; }
  bool IsHover() const { return hover_; }
  const QRegion& Outline() const { return outline_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  void UpdateHover(const QPoint& point);
  void Tell(uint32_t msg);

  const int control_;
  QImage normal_, pressed_img_, hover_img_, disabled_;
  QRegion outline_;
  bool pressed_ = false;
  bool hover_ = false;
  std::function<void(uint32_t, int)> notify_;
};

}  // namespace vimra
