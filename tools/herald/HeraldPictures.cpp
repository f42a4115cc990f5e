/*
 * Draws each row picture once, on the first request, into a 25 by 25 transparent pixmap, and keeps
 * them for the rest of the run. HeraldPicture hands out references into that fixed array, and
 * HeraldIcon scales one of them up for the window. Each picture is built from a few Qt primitives.
 * The two door pictures share their frame, and the two speaker pictures share their body.
 */
#include "HeraldPictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <array>

#include "HeraldController.h"

namespace vimra::herald {

namespace {

constexpr int kPictureSize = 25;

// The speaker body is a small box at the left with a cone widening to the right. This leaves the
// right third of the picture free for the cross or the sound arcs drawn after it.
void DrawSpeaker(QPainter& p, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRect(QRectF(3, 9, 5, 7));
  p.drawPolygon(QPolygonF({QPointF(8, 9), QPointF(14, 4), QPointF(14, 21), QPointF(8, 16)}));
}

QPixmap Draw(int image) {
  QPixmap pm(kPictureSize, kPictureSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Any image number without a case falls to default and comes back as a fully transparent
  // picture.
  switch (image) {
    case kImageDevice:
      // A camera: body, lens and its hood.
      p.setPen(QColor(40, 70, 110));
      p.setBrush(QColor(90, 140, 200));
      p.drawRoundedRect(QRectF(2.5, 8.5, 15, 10), 2, 2);
      p.drawPolygon(QPolygonF({QPointF(17.5, 11), QPointF(22.5, 8.5), QPointF(22.5, 18.5), QPointF(17.5, 16)}));
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(10, 13.5), 3, 3);
      break;
    case kImageSiren:
      // A beacon with its rays.
      p.setPen(QPen(QColor(200, 30, 30), 1.5));
      p.drawLine(QPointF(12.5, 1.5), QPointF(12.5, 4.5));
      p.drawLine(QPointF(4, 5), QPointF(6, 7));
      p.drawLine(QPointF(21, 5), QPointF(19, 7));
      p.setPen(QColor(120, 20, 20));
      p.setBrush(QColor(230, 40, 40));
      // Qt angles are in sixteenths of a degree. Starting at 0 and spanning 180 × 16 fills the
      // upper half of the ellipse, the dome of the beacon.
      p.drawChord(QRectF(6, 7, 13, 14), 0, 180 * 16);
      p.drawRect(QRectF(6, 14, 13, 5));
      p.setBrush(QColor(80, 80, 80));
      p.drawRect(QRectF(4, 19, 17, 4));
      break;
    case kImageDoorClosed:
    case kImageDoorOpen: {
      // A door frame; the leaf shut or swung open.
      p.setPen(QPen(QColor(90, 60, 30), 1.5));
      p.setBrush(QColor(240, 230, 210));
      p.drawRect(QRectF(5, 2.5, 15, 20));
      p.setBrush(QColor(170, 110, 50));
      if (image == kImageDoorClosed) {
        p.drawRect(QRectF(7, 4.5, 11, 16));
        p.setBrush(QColor(250, 210, 60));
        p.drawEllipse(QPointF(15.5, 13), 1.3, 1.3);
      } else {
        // The open leaf is drawn as a trapezoid narrower than the frame, so that it looks turned
        // on its hinge at the left.
        p.drawPolygon(QPolygonF({QPointF(7, 4.5), QPointF(13, 2), QPointF(13, 23), QPointF(7, 20.5)}));
      }
      break;
    }
    case kImageMuted:
      DrawSpeaker(p, QColor(120, 120, 120));
      p.setPen(QPen(QColor(200, 30, 30), 2));
      p.drawLine(QPointF(16, 9), QPointF(22, 16));
      p.drawLine(QPointF(22, 9), QPointF(16, 16));
      break;
    case kImageSounding:
      DrawSpeaker(p, QColor(30, 120, 40));
      p.setPen(QPen(QColor(30, 120, 40), 1.8));
      p.setBrush(Qt::NoBrush);
      // Both arcs span from −50° to +50°, the right-hand side of their ellipses, which faces away
      // from the cone. The wider ellipse gives the outer wave.
      p.drawArc(QRectF(11, 7, 8, 11), -50 * 16, 100 * 16);
      p.drawArc(QRectF(10, 3, 13, 19), -50 * 16, 100 * 16);
      break;
    default: break;
  }
  return pm;
}

}  // namespace

const QPixmap& HeraldPicture(int image) {
  // The function-local static is filled by the lambda on the first call only. Later calls return
  // references to the same pixmaps, so callers may keep the reference.
  static const std::array<QPixmap, kImageCount> pictures = [] {
    std::array<QPixmap, kImageCount> all;
    for (int i = 0; i < kImageCount; ++i) all[static_cast<size_t>(i)] = Draw(i);
    return all;
  }();
  // An image number outside 0 to kImageCount − 1 gets the device picture rather than reading past
  // the array.
  return pictures[static_cast<size_t>(image >= 0 && image < kImageCount ? image : kImageDevice)];
}

// The 25 by 25 sounding speaker is stretched to 32 by 32 for the window icon.
QPixmap HeraldIcon() { return HeraldPicture(kImageSounding).scaled(32, 32); }

}  // namespace vimra::herald
