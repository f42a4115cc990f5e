/*
 * Draws the time tool's two icons on transparent pixmaps with antialiasing, one for the device
 * rows (20 by 20) and one for the window and notification area (32 by 32).
 */
#include "ChronoIcons.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace vimra::chrono {

QIcon DeviceRowIcon() {
  // A small camera: body, lens and viewfinder.
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(40, 70, 110));
  p.setBrush(QColor(90, 140, 200));
  // The body of the camera, with the viewfinder at its top right made by the polygon below.
  p.drawRoundedRect(QRectF(2.5, 6.5, 13, 9), 2, 2);
  p.drawPolygon(QPolygonF({QPointF(15.5, 9), QPointF(18.5, 7), QPointF(18.5, 15), QPointF(15.5, 13)}));
  p.setBrush(Qt::white);
  // The lens is drawn white, over the body.
  p.drawEllipse(QPointF(9, 11), 2.5, 2.5);
  return QIcon(pm);
}

QIcon ChronoIcon() {
  // A clock face at ten past ten.
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 60, 100), 2));
  p.setBrush(QColor(240, 246, 252));
  p.drawEllipse(QPointF(16, 16), 13, 13);
  p.setPen(QPen(QColor(30, 60, 100), 2.5, Qt::SolidLine, Qt::RoundCap));
  // The hour hand reaches about 7.8 pixels from the centre (6 left, 5 up), and the minute hand
  // below it about 9.9 (7 right, 7 up).
  p.drawLine(QPointF(16, 16), QPointF(10, 11));
  p.drawLine(QPointF(16, 16), QPointF(23, 9));
  return QIcon(pm);
}

}  // namespace vimra::chrono
