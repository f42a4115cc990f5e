/*
 * Implements the map's device icon widget. SetBitmaps stores the three pictures and shapes the
 * window from the normal one. The name label is a separate widget in the same area, and PlaceLabel
 * re-centres it under the icon after each move or text change. A QTimer drives BlinkTick, which
 * swaps the drawn picture while blinking. Presses and double clicks are not acted on here; they
 * are passed to the view through Post with the device id and a point packed into one integer.
 */
#include "CDragIcon.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "MapMessages.h"
#include "MapRules.h"
#include "SmallWindows.h"

namespace vimra::emap {

namespace {

// Puts x in the low 16 bits and y in the next 16, the layout the view's click handler unpacks.
// Each coordinate is cut to 16 bits; (20, 30) becomes 0x001E0014.
uintptr_t PackPoint(int x, int y) {
  return (static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF);
}

}  // namespace

CDragIcon* DragIconOf(const MapIcon& icon) {
  auto* w = dynamic_cast<IconWindow*>(icon.window.get());
  return w ? w->Icon() : nullptr;
}

CDragIcon::CDragIcon(QWidget* area, int controlId) : QWidget(area) {
  setProperty("ctrlId", controlId);
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(0, 0);
  hide();
  // The label is a child of the area, not of the icon, so it can sit outside the icon's shaped
  // window. The destructor deletes it itself.
  label_ = new CColorStatic(area);
  label_->setProperty("ctrlId", 65535);
  label_->resize(0, 0);
  label_->hide();
  blinkTimer_.setInterval(kBlinkMs);
  QObject::connect(&blinkTimer_, &QTimer::timeout, this, [this] { BlinkTick(); });
}

CDragIcon::~CDragIcon() {
  blinkTimer_.stop();
  delete label_.data();
}

bool CDragIcon::SetBitmaps(const QPixmap& normal, const QPixmap& spare, const QPixmap& blink) {
  if (normal.isNull() || spare.isNull() || blink.isNull()) return false;
  normal_ = normal;
  spare_ = spare;
  blink_ = blink;
  current_ = &normal_;
  // Compared without alpha: a pixel is outside when its colour is pure white.
  const QPixmap opaque = QPixmap::fromImage(normal_.toImage().convertToFormat(QImage::Format_RGB32));
  setMask(opaque.createMaskFromColor(Qt::white, Qt::MaskInColor));
  setGeometry(0, 0, normal_.width(), normal_.height());
  return true;
}

void CDragIcon::SetLabelColor(uint32_t colorRef) { label_->SetTextColor(QColor::fromRgb(ColorRefToRgb(colorRef))); }

void CDragIcon::SetLabelText(const std::string& text) {
  label_->SetText(text);
  PlaceLabel();
}

std::string CDragIcon::LabelText() const { return label_->Text().toStdString(); }

void CDragIcon::PlaceLabel() {
  const QFontMetrics metrics(label_->font());
  const int w = metrics.horizontalAdvance(label_->Text());
  const QRect old = label_->geometry();
  // Centres the label on the icon and puts it just below it. For an icon at x 100 that is 32 wide,
  // and a text 50 wide, the label starts at (100 + 100 + 32 - 50) / 2 = 91.
  label_->setGeometry((x() + x() + width() - w) / 2, y() + height(), w, metrics.height());
  // The area under the label's old place shows the picture again.
  if (label_->isVisible() && parentWidget()) parentWidget()->update(old.adjusted(-2, -2, 2, 2));
}

void CDragIcon::MoveIcon(int x, int y, bool show) {
  move(x, y);
  if (show) this->show();
  PlaceLabel();
}

void CDragIcon::SetShowName(bool shown) { label_->setVisible(shown); }

void CDragIcon::HideWithLabel() {
  hide();
  label_->hide();
}

void CDragIcon::StartBlink() {
  if (blinking_) return;
  blinkTimer_.start();
  blinking_ = true;
  current_ = &normal_;
  update();
}

void CDragIcon::StopBlink() {
  blinkTimer_.stop();
  blinking_ = false;
  current_ = &normal_;
  update();
}

void CDragIcon::BlinkTick() {
  if (!blinking_) return;
  // Only the normal and blink pictures take turns; nothing in this widget ever selects the spare
  // picture.
  current_ = current_ == &normal_ ? &blink_ : &normal_;
  update();
}

void CDragIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, *current_);
}

void CDragIcon::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    StopBlink();
    // A left press reports the icon's centre as the grab point, not the pressed pixel. The view
    // then moves the cursor there, so the dragged icon stays centred on it.
    Post(WM_ICON_CLICK, deviceId, static_cast<intptr_t>(PackPoint(width() / 2, height() / 2)));
  } else if (event->button() == Qt::RightButton) {
    Post(WM_ICON_RCLICK, deviceId, 0);
  }
}

void CDragIcon::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  Post(WM_ICON_DBLCLK, deviceId, static_cast<intptr_t>(PackPoint(p.x(), p.y())));
}

}  // namespace vimra::emap
