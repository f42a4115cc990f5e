/*
 * Builds the icon properties dialog at fixed dialog-unit positions, lets the user edit the label
 * text, whether it is shown and its colour, and returns what OK accepted. The colour lives only in
 * color_ as 0x00BBGGRR. paintEvent converts it to Qt's form to fill the swatch inside the group
 * box, and a left press on the swatch opens the colour dialog and converts the choice back.
 * RunIconProperty runs the dialog modally and reads Result only after an accept.
 */
#include "CIconProperty.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "LangTranslate.h"
#include "MapRules.h"

namespace vimra::emap {

namespace {

// Dialog units of the 8-point dialog font, roughly, in pixels.
QRect Dlu(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }

// Tags a control with its id through lang::SetCtrlId, sets its geometry and returns the same
// pointer, typed, so creating, tagging and placing fit in one expression.
template <typename W>
W* Place(W* w, int id, const QRect& r) {
  lang::SetCtrlId(w, id);
  w->setGeometry(r);
  return w;
}

}  // namespace

CIconProperty::CIconProperty(const IconProperties& now, const std::string& deviceName, QWidget* parent)
    : QDialog(parent), color_(now.color) {
  setWindowTitle("Icon Attributes");
  // The size uses integer division: Dlu(0, 0, 179, 147) gives 268 by 238 pixels (179 * 3 / 2 =
  // 268, 147 * 13 / 8 = 238).
  setFixedSize(Dlu(0, 0, 179, 147).size());
  auto* linked = Place(new QLabel("Linked device:", this), 1228, Dlu(13, 14, 47, 8));
  device_ = Place(new QLabel(this), 1112, Dlu(65, 15, 109, 8));
  Place(new QLabel("Icon name:", this), 1229, Dlu(13, 39, 49, 8));
  name_ = Place(new QLineEdit(QString::fromStdString(now.name), this), 1090, Dlu(65, 35, 100, 14));
  // Typing stops at 127 characters; Result cuts the text to the same limit again.
  name_->setMaxLength(kNameLimit);
  show_ = Place(new QCheckBox("Show text", this), 1092, Dlu(13, 59, 53, 10));
  show_->setChecked(now.showName);
  colorBox_ = Place(new QGroupBox("Text color", this), 1093, Dlu(76, 57, 48, 40));
  // The group box lets mouse events through to the dialog, so a press on the swatch inside it
  // reaches mousePressEvent below.
  colorBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* ok = Place(new QPushButton("OK", this), 1, Dlu(64, 127, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Translation runs before the width fixes below, so they measure the translated captions.
  lang::TranslateDialog(this, kDialogId);
  // Our fonts are wider than the dialog units assume: captions keep their
  // whole text and the device name moves right of its caption.
  linked->resize(std::max(linked->width(), linked->sizeHint().width()), linked->height());
  // The device name starts 6 pixels right of the caption's right edge, or at its own designed x if
  // that is further right, and its width runs to 8 pixels short of the dialog's right edge.
  const int nameLeft = std::max(device_->x(), linked->geometry().right() + 6);
  device_->setGeometry(nameLeft, device_->y(), width() - nameLeft - 8, device_->height());
  const QString name = QString::fromStdString(deviceName);
  // A name wider than the label ends in an ellipsis instead of being cut off.
  device_->setText(device_->fontMetrics().elidedText(name, Qt::ElideRight, device_->width()));
  // The dialog's top-left corner goes to the mouse position.
  move(QCursor::pos());
}

IconProperties CIconProperty::Result() const {
  return {name_->text().left(kNameLimit).toStdString(), show_->isChecked(), color_};
}

// The group box's area inset 3 pixels on each side, and 12 more at the top to clear its title.
QRect CIconProperty::SwatchRect() const { return colorBox_->geometry().adjusted(3, 3 + 12, -3, -3); }

void CIconProperty::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  p.fillRect(SwatchRect(), QColor::fromRgb(ColorRefToRgb(color_)));
}

void CIconProperty::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && SwatchRect().contains(event->position().toPoint())) {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(ColorRefToRgb(color_)), this);
    // A cancelled colour dialog gives an invalid colour, which leaves color_ as it was; the swatch
    // is repainted either way.
    if (chosen.isValid()) color_ = RgbToColorRef(chosen.rgb());
    update(SwatchRect());
    return;
  }
  QDialog::mousePressEvent(event);
}

std::optional<IconProperties> RunIconProperty(QWidget* parent, const IconProperties& now,
                                              const std::string& deviceName) {
  CIconProperty dialog(now, deviceName, parent);
  // Any close other than OK, Esc or the close button included, gives nullopt and reads no Result.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Result();
}

}  // namespace vimra::emap
