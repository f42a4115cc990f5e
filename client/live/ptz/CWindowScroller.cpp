/*
 * Draws the drag window's cursors and marker from 32 x 32 character grids, and runs the single
 * drag window. Open ends any existing window, so only one at a time holds the mouse grab and the
 * application-wide event filter, and g_pActiveScroller points at it. Pointer moves go through
 * Track to the ScrollerRules, whose direction picks the cursor. A left press goes to the rules;
 * another button, a key or the wheel ends the window. End releases everything in order and closes,
 * which deletes the window.
 */
#include "CWindowScroller.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace vimra {

namespace {

CWindowScroller* g_pActiveScroller = nullptr;

// The shapes: '#' black, '.' white outline, ' ' transparent. The centre
// diamond and one arrowhead per direction; a cursor shows the diamond and
// its own arrowhead (neutral: all four).
constexpr int kSize = 32;

using Grid = std::array<std::array<char, kSize>, kSize>;

void Put(Grid& g, int x, int y, char c) {
  if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
  // An outline dot never overwrites black, so a later shape's outline cannot eat into an earlier
  // shape's fill.
  if (c == '.' && g[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') return;
  g[static_cast<size_t>(y)][static_cast<size_t>(x)] = c;
}

// A filled shape in black with a one-pixel white outline around it.
void Shape(Grid& g, const std::function<bool(int, int)>& inside) {
  // The outline is laid first and the fill second, so the fill wins over its own outline and only
  // a one-pixel ring stays white.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (inside(x, y)) {
        for (int oy = -1; oy <= 1; ++oy)
          for (int ox = -1; ox <= 1; ++ox) Put(g, x + ox, y + oy, '.');
      }
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (inside(x, y)) Put(g, x, y, '#');
}

Grid Pattern(int32_t direction) {
  Grid g;
  for (auto& row : g) row.fill(' ');
  const int c = 15;
  // The centre diamond: cells within city-block distance 3 of (15, 15).
  Shape(g, [](int x, int y) { return std::abs(x - c) + std::abs(y - c) <= 3; });
  // Arrowheads: triangles 6 deep, tip 12 pixels out from the centre.
  auto head = [&](int dir) {
    Shape(g, [dir](int x, int y) {
      int along = 0, across = 0;
      switch (dir) {
        // Direction 1 is up: along = 15 - y. The tip (depth 0, one pixel) is at y = 3 and the base
        // (depth 6, 13 pixels wide) at y = 9. Cases 2 to 4 are down, left and right.
        case 1: along = c - y, across = x - c; break;
        case 2: along = y - c, across = x - c; break;
        case 3: along = c - x, across = y - c; break;
        case 4: along = x - c, across = y - c; break;
      }
      const int depth = 12 - along;  // 0 at the tip
      return depth >= 0 && depth <= 6 && std::abs(across) <= depth;
    });
  };
  if (direction == 0)
    for (int d = 1; d <= 4; ++d) head(d);
  else
    head(direction);
  return g;
}

}  // namespace

QCursor ScrollerCursor(int32_t direction) {
  // A direction outside 0 to 4 shows the neutral cursor.
  const Grid g = Pattern(direction < 0 || direction > 4 ? 0 : direction);
  QImage shape(kSize, kSize, QImage::Format_MonoLSB), mask(kSize, kSize, QImage::Format_MonoLSB);
  shape.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const char p = g[static_cast<size_t>(y)][static_cast<size_t>(x)];
      // Shape bit 1 with mask 1 shows black, shape 0 with mask 1 shows white, and mask 0 is
      // transparent. The hot spot sits at the diamond's centre.
      shape.setPixel(x, y, p == '#' ? 1 : 0);
      mask.setPixel(x, y, p == ' ' ? 0 : 1);
    }
  return QCursor(QBitmap::fromImage(shape), QBitmap::fromImage(mask), 15, 15);
}

QImage ScrollerMarker() {
  // Only the black cells are drawn, in dark grey; the white outline is dropped.
  const Grid g = Pattern(0);
  QImage img(kSize, kSize, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (g[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') img.setPixel(x, y, qRgb(0x40, 0x40, 0x40));
  return img;
}

CWindowScroller* CWindowScroller::Open(QWidget* player, const QPoint& centre, IPtzHost& host,
                                       std::function<CIDevice*()> playerDevice, std::function<int32_t()> speed) {
  // Ends the running window first, which releases its grab and filter before the new one takes
  // them.
  if (g_pActiveScroller) g_pActiveScroller->End();
  return new CWindowScroller(player, centre, host, std::move(playerDevice), std::move(speed));
}

CWindowScroller* CWindowScroller::Active() { return g_pActiveScroller; }

CWindowScroller::CWindowScroller(QWidget* player, const QPoint& centre, IPtzHost& host,
                                 std::function<CIDevice*()> playerDevice, std::function<int32_t()> speed)
    : QWidget(player, Qt::Popup | Qt::FramelessWindowHint),
      player_(player),
      origin_(player->mapToGlobal(centre)),
      rules_(host, std::move(playerDevice), std::move(speed)) {
  setObjectName("CWindowScroller");
  setAttribute(Qt::WA_DeleteOnClose);
  // The 36 x 36 window is placed so the origin falls at its local (17, 17), and the mask makes it
  // round.
  setGeometry(origin_.x() - 17, origin_.y() - 17, 36, 36);
  setMask(QRegion(0, 0, 36, 36, QRegion::Ellipse));
  setMouseTracking(true);
  show();
  player->setFocus();
  // With the grab, every move and press reaches this window even far outside its 36 pixels, which
  // is why Track works in global coordinates.
  grabMouse();
  g_pActiveScroller = this;
  // Key and wheel events of any window pass through eventFilter while the scroller exists.
  qApp->installEventFilter(this);
  // The first cursor, wherever the pointer is; nothing is sent, the motion
  // is not running.
  const QPoint d = QCursor::pos() - origin_;
  setCursor(ScrollerCursor(rules_.UpdateDirection(d.x(), d.y(), player->width(), player->height())));
}

CWindowScroller::~CWindowScroller() {
  if (g_pActiveScroller == this) g_pActiveScroller = nullptr;
  qApp->removeEventFilter(this);
  // Covers deletion without End, for example with the player that parents the window, so a running
  // motion is still ended.
  if (!ended_) rules_.End();
}

void CWindowScroller::End() {
  // The flag makes End run once. The filter and global pointer are cleared before close, so the
  // destructor finds nothing left to undo.
  if (ended_) return;
  ended_ = true;
  qApp->removeEventFilter(this);
  if (g_pActiveScroller == this) g_pActiveScroller = nullptr;
  releaseMouse();
  rules_.End();
  close();  // deletes the window (WA_DeleteOnClose)
}

void CWindowScroller::Track(const QPoint& global) {
  // The QPointer becomes null once the player is destroyed, and the window then ends.
  if (!player_) {
    End();
    return;
  }
  // The player's rectangle in global coordinates: a player at global (100, 50) and 640 x 480
  // covers x 100 to 739 and y 50 to 529.
  const QRect area(player_->mapToGlobal(QPoint(0, 0)), player_->size());
  if (!area.contains(global)) {
    End();
    return;
  }
  const QPoint d = global - origin_;
  setCursor(ScrollerCursor(rules_.UpdateDirection(d.x(), d.y(), player_->width(), player_->height())));
}

bool CWindowScroller::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      // The key still reaches its window.
      End();
      return false;
    case QEvent::Wheel: End(); return true;  // the turn does not reach the player
    default: return QWidget::eventFilter(watched, event);
  }
}

void CWindowScroller::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(palette().color(QPalette::WindowText));
  p.setBrush(palette().color(QPalette::Base));
  // A circle of 33 pixels inside the 36-pixel round window, with the neutral marker drawn over it.
  p.drawEllipse(QRect(1, 1, 33, 33));
  p.drawImage(QRect(1, 1, 32, 32), ScrollerMarker());
}

void CWindowScroller::mousePressEvent(QMouseEvent* e) {
  // With the grab held, presses anywhere on the screen arrive here.
  if (e->button() == Qt::LeftButton)
    rules_.LeftButtonDown();
  else
    End();  // the middle or the right button
}

void CWindowScroller::mouseMoveEvent(QMouseEvent* e) { Track(e->globalPosition().toPoint()); }

}  // namespace vimra
