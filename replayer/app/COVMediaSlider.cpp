/*
 * Draws a horizontal track with a thumb and turns mouse and key input into positions within [min_,
 * max_], using the shared slider metrics helpers (ThumbCenter for value to x, ValueAt for x to
 * value). A left press starts a drag and mouse moves then emit positionMoving; the release emits
 * positionReleased once. Every mouse move emits hoverValue when the value under the pointer
 * changes, whether or not a drag is on. Key moves emit only positionReleased, and SetPosition and
 * SetRange emit nothing, so the owner can push its own state in without it coming back as input.
 */
#include "COVMediaSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace vimra::replayer {

COVMediaSlider::COVMediaSlider(QWidget* parent) : QWidget(parent) {
  setProperty("ctrlId", kCtrlId);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumHeight(20);
}

// A max below min is raised to min, so SetRange(10, 5) gives 10..10 and SetRange(0, 0) a single
// value; the current position is clamped into the new range.
void COVMediaSlider::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  pos_ = std::clamp(pos_, min_, max_);
  update();
}

// Emits no signal, so the view can refresh the slider from the player's state every second without
// that reading as a user move.
void COVMediaSlider::SetPosition(int position) {
  position = std::clamp(position, min_, max_);
  if (position == pos_) return;
  pos_ = position;
  update();
}

void COVMediaSlider::SetMargins(int left, int right, int top, int bottom) {
  leftMargin_ = left;
  rightMargin_ = right;
  topMargin_ = top;
  bottomMargin_ = bottom;
  update();
}

SliderMetrics COVMediaSlider::Metrics() const { return {min_, max_, width(), leftMargin_, rightMargin_, kThumbWidth}; }

void COVMediaSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int top = topMargin_;
  // The track area never goes below 4 px, even when the margins take up the whole widget.
  const int height = std::max(4, this->height() - topMargin_ - bottomMargin_);
  // Centres the 4 px track in the area: with height 20 and top margin 3 the area is 17 px and
  // trackY is 3 + 8 - 2 = 9.
  const int trackY = top + height / 2 - 2;
  const QRect track(leftMargin_, trackY, width() - leftMargin_ - rightMargin_, 4);
  p.fillRect(track, QColor(120, 120, 120));
  const int center = ThumbCenter(Metrics(), pos_);
  // The played part runs from the track's left edge to the thumb centre.
  p.fillRect(QRect(track.left(), trackY, center - track.left(), 4), QColor(51, 153, 254));
  const QRect thumb(center - kThumbWidth / 2, top, kThumbWidth, height);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(thumb.adjusted(0, 0, -1, -1));
  if (hasFocus()) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// An unchanged value emits nothing; positionMoving goes out only for drag moves, never for keys.
void COVMediaSlider::MoveTo(int position, bool dragging) {
  position = std::clamp(position, min_, max_);
  if (position == pos_) return;
  pos_ = position;
  update();
  if (dragging) emit positionMoving(pos_);
}

void COVMediaSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus();
  dragging_ = true;
  const int x = event->position().toPoint().x();
  const int center = ThumbCenter(Metrics(), pos_);
  // A press on the thumb keeps the pointer's offset from its centre, so the thumb does not jump;
  // pressed 3 px right of centre, later moves use x - 3. A press elsewhere jumps straight to the
  // clicked value.
  if (std::abs(x - center) <= kThumbWidth / 2) {
    grabOffset_ = x - center;
  } else {
    grabOffset_ = 0;
    MoveTo(ValueAt(Metrics(), x), true);
  }
}

void COVMediaSlider::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  // lastHover_ starts at -1, so the first move emits unless the value there is -1.
  if (dragging_) MoveTo(ValueAt(Metrics(), x - grabOffset_), true);
  const int value = ValueAt(Metrics(), x);
  if (value != lastHover_) {
    lastHover_ = value;
    emit hoverValue(value);
  }
}

void COVMediaSlider::mouseReleaseEvent(QMouseEvent* event) {
  // Ignores releases of other buttons and releases with no drag started here.
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  emit positionReleased(pos_);
}

void COVMediaSlider::keyPressEvent(QKeyEvent* event) {
  int target = pos_;
  switch (event->key()) {
    case Qt::Key_PageUp: target = pos_ - page_; break;
    case Qt::Key_PageDown: target = pos_ + page_; break;
    case Qt::Key_Home: target = min_; break;
    case Qt::Key_End: target = max_; break;
    case Qt::Key_Left:
    case Qt::Key_Up: target = pos_ - 1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: target = pos_ + 1; break;
    default: QWidget::keyPressEvent(event); return;
  }
  // positionReleased goes out even when MoveTo changed nothing, e.g. Home pressed at the minimum.
  MoveTo(target, false);
  emit positionReleased(pos_);
}

}  // namespace vimra::replayer
