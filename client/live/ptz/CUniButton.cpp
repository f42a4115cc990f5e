/*
 * Cuts a button's outline from the white ground of its normal picture and drives its look and
 * reports from the mouse. SetBitmaps stores the four pictures and turns UniButtonCutAway's
 * per-pixel marks into the widget's mask and hit region. pressed_ and hover_ pick the painted
 * picture, with disabled taking precedence over pressed, and pressed over hover. A left press
 * inside the outline reports down; the matching release reports up wherever it happens; moves and
 * leaving update the hover state only while the button is not held.
 */
#include "CUniButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace vimra {

namespace {

bool IsWhite(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);
  // Laid on white: a pixel is white when every channel ends at 255.
  const int a = qAlpha(p);
  // The pixel is premultiplied, so adding the white that shows through (255 - alpha) gives the
  // colour over white. A transparent pixel gives 0 + 255 = 255; a half-covered white pixel (alpha
  // 128, red 128) gives 255 too.
  auto onWhite = [a](int c) { return c + (255 - a); };  // premultiplied channel over white
  return onWhite(qRed(p)) >= 255 && onWhite(qGreen(p)) >= 255 && onWhite(qBlue(p)) >= 255;
}

}  // namespace

std::vector<uint8_t> UniButtonCutAway(const QImage& normal, int shape) {
  const QImage img = normal.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = img.width(), h = img.height();
  std::vector<uint8_t> cut(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  auto mark = [&](int x, int y) { cut[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1; };
  if (shape == 1) {
    for (int x = 0; x < w; ++x) {
      // Each column is walked from the top down to the middle row inclusive, and from the bottom
      // up to just below it, stopping at the first pixel that is not white. For h = 30 that is
      // rows 0 to 15 and rows 29 to 16, so white inside the button stays.
      for (int y = 0; y <= h / 2 && y < h && IsWhite(img, x, y); ++y) mark(x, y);
      for (int y = h - 1; y > h / 2 && IsWhite(img, x, y); --y) mark(x, y);
    }
  } else if (shape == 2) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x <= w / 2 && x < w && IsWhite(img, x, y); ++x) mark(x, y);
      for (int x = w - 1; x > w / 2 && IsWhite(img, x, y); --x) mark(x, y);
    }
  } else if (shape == 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (IsWhite(img, x, y)) mark(x, y);
  }
  return cut;
}

CUniButton::CUniButton(int control, QWidget* parent) : QWidget(parent), control_(control) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

int CUniButton::SetBitmaps(const QImage& normal, const QImage& pressed, const QImage& hover, const QImage& disabled,
                           int shape) {
  normal_ = normal;
  pressed_img_ = pressed;
  hover_img_ = hover;
  disabled_ = disabled;
  const int w = normal.width(), h = normal.height();
  const std::vector<uint8_t> cut = UniButtonCutAway(normal, shape);
  // Starts from the full picture rectangle and subtracts the cut pixels, so a shape that cuts
  // nothing leaves a plain rectangle.
  QRegion region(0, 0, w, h);
  for (int y = 0; y < h; ++y) {
    // One rectangle per run of cut pixels keeps the region small.
    for (int x = 0; x < w;) {
      if (!cut[static_cast<size_t>(y * w + x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < w && cut[static_cast<size_t>(y * w + end)]) ++end;
      region -= QRegion(x, y, end - x, 1);
      x = end;
    }
  }
  outline_ = region;
  setFixedSize(w, h);
  setMask(outline_);
  update();
  // Returns 1 whatever the pictures are.
  return 1;
}

bool CUniButton::HitTest(const QPoint& point) const {
  // The cheap rectangle test runs before the region test.
  return outline_.boundingRect().contains(point) && outline_.contains(point);
}

void CUniButton::Tell(uint32_t msg) {
  if (notify_) notify_(msg, control_);
}

void CUniButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setClipRegion(outline_);
  const QImage& img = !isEnabled() ? disabled_ : pressed_ ? pressed_img_ : hover_ ? hover_img_ : normal_;
  p.drawImage(rect(), img);
}

void CUniButton::mousePressEvent(QMouseEvent* e) {
  // An ignored event goes on to the parent widget, so a click outside the outline is not taken by
  // the button.
  if (e->button() != Qt::LeftButton || !HitTest(e->position().toPoint())) {
    e->ignore();
    return;
  }
  // The button keeps the mouse until the release (Qt's grab of a press).
  pressed_ = true;
  update();
  Tell(WM_UNIBUTTON_DOWN);
}

void CUniButton::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second click presses like a plain press but tells nothing; its
  // release is told as usual.
  if (e->button() != Qt::LeftButton || !HitTest(e->position().toPoint())) {
    e->ignore();
    return;
  }
  pressed_ = true;
  update();
}

void CUniButton::mouseReleaseEvent(QMouseEvent* e) {
  // Only a release that ends this button's own press reports up, so a stray release reports
  // nothing.
  if (e->button() != Qt::LeftButton || !pressed_) {
    e->ignore();
    return;
  }
  pressed_ = false;
  update();
  Tell(WM_UNIBUTTON_UP);
  // Hover is frozen while the button is held, so it is worked out again at the release point.
  UpdateHover(e->position().toPoint());
}

void CUniButton::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) UpdateHover(e->position().toPoint());
}

void CUniButton::leaveEvent(QEvent*) {
  // (-1, -1) lies outside any outline, since the region starts at (0, 0), so hover clears.
  if (!pressed_) UpdateHover(QPoint(-1, -1));
}

void CUniButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  // The button shows no text: its text, which the language pack sets, is
  // its tip.
  if (e->type() == QEvent::WindowTitleChange) setToolTip(windowTitle());
  QWidget::changeEvent(e);
}

void CUniButton::UpdateHover(const QPoint& point) {
  const bool inside = HitTest(point);
  if (inside == hover_) return;
  hover_ = inside;
  update();
}

}  // namespace vimra
