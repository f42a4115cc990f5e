/*
 * A picture button that draws one of four pixmaps by state, or a styled push button with its text
 * when no normal picture is set. SetPictures stores the pixmaps and repaints, and sizeHint follows
 * the normal picture's size.
 */
#include "COVBitmapButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vimra {

COVBitmapButton::COVBitmapButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

void COVBitmapButton::SetPictures(const QPixmap& normal, const QPixmap& pressed, const QPixmap& focused,
                                  const QPixmap& disabled) {
  normal_ = normal;
  pressed_ = pressed;
  focused_ = focused;
  disabled_ = disabled;
  update();
}

QSize COVBitmapButton::sizeHint() const {
  if (!normal_.isNull()) return normal_.size();
  return QSize(80, 30);
}

void COVBitmapButton::paintEvent(QPaintEvent*) {
  if (normal_.isNull()) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.text = text();
    if (isDown()) opt.state |= QStyle::State_Sunken;
    p.drawControl(QStyle::CE_PushButton, opt);
    return;
  }
  // The first match wins: pressed, then focused, then disabled; a state whose picture is null
  // falls through to the next, and in the end to the normal picture.
  const QPixmap* pic = &normal_;
  if (isDown() && !pressed_.isNull()) {
    pic = &pressed_;
  } else if (hasFocus() && !focused_.isNull()) {
    pic = &focused_;
  } else if (!isEnabled() && !disabled_.isNull()) {
    pic = &disabled_;
  }
  QPainter p(this);
  p.drawPixmap(0, 0, *pic);
}

}  // namespace vimra
