// One device icon on the map view: a small child window of the view's
// visible area, shaped from its skin picture (pure white pixels fall
// outside), with its name label (a CColorStatic, also a child of the view's
// area, centred under the icon). While blinking it alternates its normal
// and its blink picture every 500 ms; a left press stops the blinking.
// Clicks go to the view as messages (MapMessages.h) carrying the device id.
//
// User-interface thread only.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "MapStore.h"
#include "SmallWindows.h"

namespace vimra::emap {

class CDragIcon : public QWidget {
 public:
  // A hidden icon window in `area` with the control id.
  CDragIcon(QWidget* area, int controlId);
  ~CDragIcon() override;  // its label goes first

  // Where the icon's clicks go (the view), posted.
  std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> post;
  uint32_t deviceId = 0;

  // The three pictures are all needed; without one the icon keeps its empty
  // size. The shape is the normal picture without its pure white pixels.
  bool SetBitmaps(const QPixmap& normal, const QPixmap& spare, const QPixmap& blink);
  // 0x00BBGGRR.
  void SetLabelColor(uint32_t colorRef);
  void SetLabelText(const std::string& text);
  std::string LabelText() const;
  // Moves the icon (client point of the area) and its label; shows it when asked.
  void MoveIcon(int x, int y, bool show = false);
  void SetShowName(bool shown);
  void HideWithLabel();

  static constexpr int kBlinkMs = 500;  // TIMER_ICON_BLINK
  void StartBlink();
  void StopBlink();
  bool IsBlinking() const { return blinking_; }
  // One tick of the blink timer: the other picture.
  void BlinkTick();
  // The picture drawn now: 0 normal, 2 blink.
  int CurrentPicture() const { return current_ == &blink_ ? 2 : 0; }
  CColorStatic* Label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void PlaceLabel();
  void Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (post) post(msg, wParam, lParam);
  }

  QPixmap normal_, spare_, blink_;
  const QPixmap* current_ = &normal_;
  bool blinking_ = false;
  QTimer blinkTimer_;
  QPointer<CColorStatic> label_;
};

// The window of an icon as the store holds it: the icon widget, deleted
// with the icon unless Qt deleted it with its parent before.
class IconWindow : public IIconWindow {
 public:
  explicit IconWindow(CDragIcon* icon) : icon_(icon) {}
  ~IconWindow() override { delete icon_.data(); }
  CDragIcon* Icon() const { return icon_.data(); }

 private:
  QPointer<CDragIcon> icon_;
};

// The icon widget of a map icon; null without one.
CDragIcon* DragIconOf(const MapIcon& icon);

}  // namespace vimra::emap
