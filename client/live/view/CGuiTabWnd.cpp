/*
 * Draws and drives the main view's tab strip as a Qt widget, while the TabStrip member keeps the
 * tab rules. Each public call turns the QWidget into the strip's window id and the QString into a
 * std::string, then forwards to the strip. The strip acts back through the Effects lambdas built
 * in the constructor: it shows or hides windows, sends the pop-out and tab-change messages,
 * re-lays the windows and sets the parent's title. Painting, resizing and mouse handling read the
 * strip's tab rectangles and its stripPosition, and keep the pop-out button's rectangle and its
 * hover and press state.
 */
#include "CGuiTabWnd.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "LangPack.h"

namespace vimra {

namespace {

// A window id is the widget's own pointer reinterpreted, so a round trip through AsId and AsWidget
// gives back the same widget.
QWidget* AsWidget(TabStrip::WindowId id) { return reinterpret_cast<QWidget*>(id); }
TabStrip::WindowId AsId(QWidget* w) { return reinterpret_cast<TabStrip::WindowId>(w); }

// The current tab's caption is drawn bold and underlined, the other captions normal, all 11 pixels
// high.
QFont StripFont(bool bold) {
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  f.setUnderline(bold);
  return f;
}

// The gradient runs vertically, from the top colour at the rectangle's top edge to the bottom
// colour at its bottom edge.
void FillGradient(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(r, g);
}

}  // namespace

CGuiTabWnd::CGuiTabWnd(QWidget* parent)
    : QWidget(parent),
      strip_(TabStrip::Effects{[](TabStrip::WindowId w, bool show) {
                                 if (QWidget* window = AsWidget(w)) window->setVisible(show);
                               },
                               [this](TabStrip::WindowId w) {
                                 // The senders are set after construction, so until SetFrameSender
                                 // or SetMainWindowSender runs, these messages are dropped.
                                 if (toFrame_) toFrame_(WM_TAB_POPOUT, w, 0);
                               },
                               [this](int current, int clicked) {
                                 if (toMainWindow_)
                                   toMainWindow_(WM_SCREEN_TAB_CHANGED, static_cast<uintptr_t>(current), clicked);
                               },
                               [this] { RecalcTabs(); },
                               [this](const std::string& caption) {
                                 if (parentWidget()) parentWidget()->setWindowTitle(QString::fromStdString(caption));
                               }}),
      normalFont_(StripFont(false)),
      boldFont_(StripFont(true)) {
  setObjectName("CGuiTabWnd");
  setMouseTracking(true);
  strip_.tabColour = palette().color(QPalette::Base).rgb();
}

CGuiTabWnd::~CGuiTabWnd() = default;

void CGuiTabWnd::AddTab(QWidget* window, const QString& caption, int image, int position) {
  if (!window) return;
  // The window is reparented before the strip learns of it, because RecalcTabs sizes only the
  // windows whose parent is this widget.
  if (window->parentWidget() != this) window->setParent(this);
  strip_.AddTab(AsId(window), caption.toStdString(), image, position);
}

void CGuiTabWnd::RemoveTab(QWidget* window) {
  strip_.RemoveTab(AsId(window));
  update();
}

void CGuiTabWnd::RemoveTabAt(int index) {
  strip_.RemoveTabAt(index);
  update();
}

int CGuiTabWnd::HasTab(QWidget* window) const { return strip_.HasTab(AsId(window)); }

int CGuiTabWnd::indexOf(QWidget* window) const { return strip_.IndexOf(AsId(window)); }

void CGuiTabWnd::removeTab(int index) {
  strip_.DropTabAt(index);
  update();
}

void CGuiTabWnd::ActivateTab(QWidget* window) { strip_.ActivateTab(AsId(window)); }

void CGuiTabWnd::SelectTabAt(int index) { strip_.SelectTabAt(index); }

void CGuiTabWnd::SetTabCaption(int index, const QString& caption) {
  strip_.SetTabCaption(index, caption.toStdString());
}

QWidget* CGuiTabWnd::TabWindow(int index) const {
  // An index outside 0..Count()-1 gives null instead of reading past the strip's tabs; TabCaption
  // likewise gives an empty string.
  return index >= 0 && index < Count() ? AsWidget(strip_.Tabs()[index].window) : nullptr;
}

QString CGuiTabWnd::TabCaption(int index) const {
  return index >= 0 && index < Count() ? QString::fromStdString(strip_.Tabs()[index].caption) : QString();
}

QRect CGuiTabWnd::StripRect() const {
  const QRect r = rect();
  // A stripPosition of 0 puts the strip along the top edge; any other value puts it along the
  // bottom. Because bottom() + 1 equals the widget's height, the strip then starts kStripHeight
  // pixels above the lower edge.
  return strip_.stripPosition == 0
             ? QRect(r.left(), r.top(), r.width(), TabStrip::kStripHeight)
             : QRect(r.left(), r.bottom() + 1 - TabStrip::kStripHeight, r.width(), TabStrip::kStripHeight);
}

QRect CGuiTabWnd::AreaBelowStrip() const {
  QRect r = rect();
  if (strip_.stripPosition == 0)
    r.setTop(r.top() + TabStrip::kStripHeight);
  else
    r.setBottom(r.bottom() - TabStrip::kStripHeight);
  return r;
}

void CGuiTabWnd::RecalcTabs() {
  const QRect area = AreaBelowStrip();
  // Every tab window parented here gets the same rectangle; the strip's show effect decides which
  // one is visible.
  for (const TabStrip::Tab& t : strip_.Tabs())
    if (QWidget* w = AsWidget(t.window); w && w->parentWidget() == this) w->setGeometry(area);
  LayoutTabs();
  update();
}

void CGuiTabWnd::LayoutTabs() {
  // Captions are measured in the normal font, although the current caption is painted bold.
  const QFontMetrics metrics(normalFont_);
  strip_.Layout({0, 0, width(), height()}, [&metrics](const std::string& caption) {
    return metrics.horizontalAdvance(QString::fromStdString(caption));
  });
}

QRect CGuiTabWnd::PopOutButtonRect() const { return button_; }

void CGuiTabWnd::PlaceButton() {
  const QRect strip = StripRect();
  // The button is 14 pixels square, 15 pixels in from the strip's right and 4 down from its top.
  // For a width of 400, right() is 399, so the button covers x 385 to 398.
  button_ = QRect(strip.right() + 1 - 15, strip.top() + 4, 14, 14);
}

void CGuiTabWnd::OnPopOutButton() { strip_.OnPopOutButton(); }

void CGuiTabWnd::PaintTabStrip(QPainter& p) {
  const QRect strip = StripRect();
  FillGradient(p, strip, QColor(221, 221, 255), Qt::white);
  p.save();
  // The clip keeps tabs out of the strip's last 47 pixels, where the button sits. A strip narrower
  // than 47 pixels gets an empty clip, so no tabs are drawn.
  p.setClipRect(QRect(strip.left(), strip.top(), std::max(0, strip.width() - 47), strip.height()));
  const QColor frame = palette().color(QPalette::WindowText);
  const QColor highlight = palette().color(QPalette::Light);
  const QColor blue(59, 116, 207);
  for (int i = 0; i < Count(); ++i) {
    const PaneRect& pr = strip_.Tabs()[i].rect;
    const QRect r(pr.x, pr.y, pr.width, pr.height);
    const bool current = i == Current();
    if (current) {
      // The current tab with its slanted left edge, 14 pixels wide.
      QPainterPath shape;
      shape.moveTo(r.left(), r.bottom());
      shape.lineTo(r.left() + 14, r.top());
      shape.lineTo(r.right(), r.top());
      shape.lineTo(r.right(), r.bottom());
      shape.closeSubpath();
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, Qt::white);
      g.setColorAt(1, QColor(150, 150, 255));
      p.fillPath(shape, g);
      p.setPen(QPen(blue, 1));
      p.drawPath(shape);
    } else {
      FillGradient(p, r, Qt::white, QColor(160, 160, 160));
      p.setPen(QPen(highlight, 1));
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(QPen(frame, 1));
      p.drawLine(r.topRight(), r.bottomRight());
    }
    p.setFont(current ? boldFont_ : normalFont_);
    p.setPen(Qt::black);
    p.drawText(r.adjusted(4, 4, 0, 0), Qt::AlignCenter | Qt::TextSingleLine,
               QString::fromStdString(strip_.Tabs()[i].caption));
  }
  p.restore();
  // The line that closes the strip towards the tab windows.
  p.setPen(QPen(blue, 1));
  // The closing line lies on the strip edge that faces the tab windows.
  const int y = strip_.stripPosition == 0 ? strip.bottom() : strip.top();
  p.drawLine(strip.left(), y, strip.right(), y);
}

void CGuiTabWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // With no tabs, no window covers the area below the strip, so the whole widget is filled.
  if (Count() == 0) p.fillRect(rect(), palette().color(QPalette::Button));
  PaintTabStrip(p);
  // The rectangle placed here is the one PopOutButtonRect returns until the next paint or resize.
  PlaceButton();
  // The button's glyph: two small windows, the front one raised while the
  // mouse is over it.
  p.setPen(QPen(buttonHover_ ? QColor(59, 116, 207) : QColor(110, 110, 140), 1));
  p.drawRect(button_.adjusted(2, 4, -5, -3));
  p.drawRect(button_.adjusted(5, 1, -2, -6));
  if (buttonPressed_) p.drawRect(button_.adjusted(-1, -1, 0, 0));
}

void CGuiTabWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RecalcTabs();
  PlaceButton();
  update(StripRect());
}

void CGuiTabWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A right press clears tabClicked before the strip gets the click; only left and right presses
  // go further.
  if (event->button() == Qt::RightButton) strip_.tabClicked = false;
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  PlaceButton();
  // A left press on the button only marks it pressed; the pop-out waits for the release.
  if (event->button() == Qt::LeftButton && button_.contains(pos)) {
    buttonPressed_ = true;
    update(button_.adjusted(-1, -1, 1, 1));
    return;  // the press grabs the mouse until the release
  }
  // The hit test's result goes straight to ClickTab, even when the point misses every tab.
  strip_.ClickTab(strip_.TabAt(pos.x(), pos.y()));
}

void CGuiTabWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !buttonPressed_) return;
  buttonPressed_ = false;
  update(button_.adjusted(-1, -1, 1, 1));
  // The pop-out happens only if the release is still over the button, so dragging off the button
  // cancels it.
  if (button_.contains(event->position().toPoint())) OnPopOutButton();
}

void CGuiTabWnd::SetHover(bool inside) {
  // Only a change of state acts. Leaving the button also cancels a press, so a later release does
  // nothing.
  if (inside == buttonHover_) return;
  buttonHover_ = inside;
  if (!inside) {
    buttonPressed_ = false;
    QToolTip::hideText();
  } else {
    QToolTip::showText(mapToGlobal(button_.bottomLeft()), QString::fromStdString(lang::GetLangString(251)), this,
                       button_);
  }
  update(button_.adjusted(-1, -1, 1, 1));
}

// Mouse tracking is turned on in the constructor, so these moves arrive with no button held.
void CGuiTabWnd::mouseMoveEvent(QMouseEvent* event) { SetHover(button_.contains(event->position().toPoint())); }

void CGuiTabWnd::leaveEvent(QEvent*) { SetHover(false); }

}  // namespace vimra
