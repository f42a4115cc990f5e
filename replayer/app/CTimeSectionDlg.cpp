/*
 * Draws 24 hour cells and 60 minute cells in two columns, coloured from TimeMarks, and passes
 * clicks to TimeMarks with callbacks that rebuild the view's result list. CTimeSectionDlg places
 * the control at a fixed size inside a scroll area and drives its marks with BeginQuery, AddEntry
 * and EndQuery. Cell rectangles are recomputed on every resize, and painting, clicks and tooltips
 * all use them.
 */
#include "CTimeSectionDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include "COVPlayerView.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"

namespace vimra::replayer {

namespace {

// Plain cell; a selected cell (darkest) is painted over a marked one.
const QColor kCellColor(194, 222, 255);
const QColor kSelectedColor(0, 50, 0);
const QColor kMarkedColor(0, 128, 0);

}  // namespace

CTimeCtrl::CTimeCtrl(COVPlayerView* view, QWidget* parent) : QWidget(parent), view_(view) {
  setProperty("ctrlId", kCtrlId);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

// Column headers take the top 20 px, and row heights use integer division, so leftover pixels stay
// below the last cell. For the 210x630 control: rows 610, hour cells 25 px (600 used), minute
// cells 10 px, hour column x 20 to 100, minute column x 110 to 190.
void CTimeCtrl::Layout() {
  const int w = width();
  hourColumn_ = QRect(QPoint(20, 20), QPoint(w / 2 - 5, height() - 1));
  minuteColumn_ = QRect(QPoint(hourColumn_.right() + 10, 20), QPoint(w - 20, height() - 1));
  const int rows = std::max(0, height() - 20);
  const int hourHeight = rows / 24;
  const int minuteHeight = rows / 60;
  for (int h = 0; h < 24; ++h)
    hours_[h] = QRect(hourColumn_.left(), 20 + h * hourHeight, hourColumn_.width(), hourHeight);
  for (int m = 0; m < 60; ++m)
    minutes_[m] = QRect(minuteColumn_.left(), 20 + m * minuteHeight, minuteColumn_.width(), minuteHeight);
}

// No bounds check: h must be within 0 to 23 and m within 0 to 59.
QRect CTimeCtrl::HourCell(int h) const { return hours_[static_cast<size_t>(h)]; }
QRect CTimeCtrl::MinuteCell(int m) const { return minutes_[static_cast<size_t>(m)]; }

void CTimeCtrl::resizeEvent(QResizeEvent*) { Layout(); }

void CTimeCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().button());
  p.setPen(Qt::black);
  p.drawText(QRect(hourColumn_.left(), 0, hourColumn_.width(), 20), Qt::AlignCenter, Tr(IDS_HOUR));
  p.drawText(QRect(minuteColumn_.left(), 0, minuteColumn_.width(), 20), Qt::AlignCenter, Tr(IDS_MINUTE));
  const auto cell = [&p](const QRect& r, const TimeMarks::Cell& c, const QString& label) {
    p.fillRect(r, c.selected ? kSelectedColor : c.marked ? kMarkedColor : kCellColor);
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (!label.isEmpty()) {
      // White text is used on the dark marked and selected fills.
      p.setPen(c.selected || c.marked ? Qt::white : Qt::black);
      p.drawText(r, Qt::AlignCenter, label);
    }
  };
  for (int h = 0; h < 24; ++h) cell(hours_[h], marks_.Hours()[h], QString::asprintf("%02d", h));
  for (int m = 0; m < 60; ++m)
    cell(minutes_[m], marks_.Minutes()[m], m % 5 == 0 || m == 59 ? QString::asprintf("%02d", m) : QString());
}

// TimeMarks clears and adds result rows through the view, not adding them as selected (the false
// argument), and refreshes the captions; the control repaints only when a click reports a change.
void CTimeCtrl::ClickAt(const QPoint& at) {
  ResultUpkeep upkeep;
  upkeep.clear = [this] { view_->ClearResults(); };
  upkeep.add = [this](const records::RecFileEntry& e) { view_->AddResultRow(e, false); };
  upkeep.captions = [this] { view_->UpdateResultCaptions(); };
  for (int h = 0; h < 24; ++h)
    if (hours_[h].contains(at) && marks_.ClickHour(h, upkeep)) update();
  for (int m = 0; m < 60; ++m)
    if (minutes_[m].contains(at) && marks_.ClickMinute(m, upkeep)) update();
}

void CTimeCtrl::mousePressEvent(QMouseEvent* event) {
  // The parent takes focus before the click is handled.
  if (parentWidget()) parentWidget()->setFocus();
  ClickAt(event->position().toPoint());
}

void CTimeCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  QString tip;
  for (int h = 0; h < 24; ++h)
    if (hours_[h].contains(at)) tip = Q(lang::LangFormat(IDS_HOUR_TIP, "%02d", h));
  for (int m = 0; m < 60; ++m)
    if (minutes_[m].contains(at)) tip = Q(lang::LangFormat(IDS_MINUTE_TIP, "%02d", m));
  // Outside every cell the tip is empty, which clears it.
  setToolTip(tip);
}

CTimeSectionDlg::CTimeSectionDlg(COVPlayerView* view, QWidget* parent) : PlayerPage(parent) {
  setProperty("ctrlId", 0);
  auto* scroll = new QScrollArea(this);
  auto* content = new QWidget;
  content->setMinimumSize(270, 670);
  ctrl_ = new CTimeCtrl(view, content);
  // The corners are inclusive, giving 210x630 inside the 270x670 scroll content; Layout derives
  // all cells from that size.
  ctrl_->setGeometry(QRect(QPoint(40, 20), QPoint(249, 649)));
  scroll->setWidget(content);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
  SetCaption(Tr(IDS_TIME_SECTION));
}

void CTimeSectionDlg::BeginQuery() {
  // Old marks are dropped before the busy flag is set, so the repaint shows an empty grid.
  ctrl_->Marks().Clear();
  ctrl_->Marks().SetBusy(true);
  ctrl_->update();
}

void CTimeSectionDlg::EndQuery() {
  ctrl_->Marks().SetBusy(false);
  ctrl_->update();
}

void CTimeSectionDlg::AddEntry(const records::RecFileEntry& entry) {
  ctrl_->Marks().Add(entry);
  ctrl_->update();
}

void CTimeSectionDlg::Retranslate() {
  lang::TranslateDialog(this, kDialogId);
  SetCaption(Tr(IDS_TIME_SECTION));
  ctrl_->update();
}

}  // namespace vimra::replayer
