/*
 * Draws a record calendar in a vertically scrolling area: a label line, one cell per day and four
 * bars of minutes, all laid out by RecordCalendar. A query calls Reset, then Add for each entry,
 * then Finish, which sizes the scroll bar and repaints; Add alone draws nothing. A click on a day
 * lets the calendar refill the view's result list through callbacks.
 */
#include "CFileSpreadTable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "COVPlayerView.h"
#include "RecordText.h"
#include "ReplayerUi.h"

namespace vimra::replayer {

CFileSpreadTable::CFileSpreadTable(COVPlayerView* view) : QAbstractScrollArea(view), view_(view) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::PointingHandCursor);
}

void CFileSpreadTable::Reset(uint32_t labelId, const std::string& text) {
  calendar_.Reset(labelId, text);
  UpdateScrollBar();
  viewport()->update();
}

void CFileSpreadTable::Add(const records::RecFileEntry& entry) { calendar_.Add(entry); }

void CFileSpreadTable::Finish() {
  calendar_.Finish();
  UpdateScrollBar();
  viewport()->update();
}

void CFileSpreadTable::ClickDay(int day) {
  ResultUpkeep upkeep;
  // The calendar decides what a click does. These callbacks route its clearing, its rows and its
  // caption updates to the view's result list.
  upkeep.clear = [this] { view_->ClearResults(); };
  upkeep.add = [this](const records::RecFileEntry& e) { view_->AddResultRow(e, false); };
  upkeep.captions = [this] { view_->UpdateResultCaptions(); };
  calendar_.Click(day, upkeep);
  viewport()->update();
}

void CFileSpreadTable::UpdateScrollBar() {
  // The range is the content height less what the viewport shows. 1400 pixels of content in a
  // 400-pixel viewport give 1000, with steps of 50 and 100; a range of 60 gives steps of 5 and 6.
  const int range = std::max(0, calendar_.TotalHeight() - viewport()->height());
  verticalScrollBar()->setRange(0, range);
  // Line steps of a twentieth and page steps of a tenth of the range, 5 at least.
  verticalScrollBar()->setSingleStep(std::max(5, range / 20));
  verticalScrollBar()->setPageStep(std::max(5, range / 10));
}

void CFileSpreadTable::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBar();
}

void CFileSpreadTable::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Adding the scroll value turns the viewport point into calendar coordinates.
  const int day = calendar_.DayAt(at.x(), at.y() + verticalScrollBar()->value());
  if (day >= 0) ClickDay(day);
}

void CFileSpreadTable::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().button());
  const int scroll = verticalScrollBar()->value();
  // After this shift everything is drawn in calendar coordinates, the same ones DayAt receives in
  // mousePressEvent.
  p.translate(0, -scroll);
  p.setPen(Qt::black);
  if (calendar_.LabelId())
    p.drawText(QRect(RecordCalendar::kMargin, 5, 700, 20), Qt::AlignLeft | Qt::AlignVCenter,
               Tr(calendar_.LabelId()) + ": " + Q(calendar_.Text()));
  const auto& days = calendar_.Days();
  for (int i = 0; i < static_cast<int>(days.size()); ++i) {
    const PaneRect r = calendar_.DayCell(i);
    const QRect cell(r.left, r.top, r.Width(), r.Height());
    const bool selected = i == calendar_.Selected();
    if (selected) p.fillRect(cell, QColor(0, 64, 0));
    p.setPen(Qt::black);
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    p.setPen(selected ? Qt::white : Qt::black);
    const RecordCalendar::Day& d = days[static_cast<size_t>(i)];
    p.drawText(cell, Qt::AlignCenter, QString::asprintf("%d-%d-%d", d.year, d.month, d.day));
  }
  const std::string& minutes = calendar_.MinuteMap();
  for (int k = 0; k < 4; ++k) {
    const PaneRect b = calendar_.MinuteBar(k);
    for (int m = 0; m < 360; ++m) {
      // The map holds one character per minute, 360 per bar, so it must have at least 1440
      // characters. A '1' marks a minute with records.
      const bool marked = minutes[static_cast<size_t>(k * 360 + m)] == '1';
      p.fillRect(QRect(b.left + 1 + 2 * m, b.top, 2, b.Height()), marked ? QColor(0, 128, 0) : QColor(194, 222, 255));
    }
    p.setPen(Qt::black);
    p.drawRect(QRect(b.left, b.top, b.Width(), b.Height()).adjusted(0, 0, -1, -1));
    for (int h = 0; h < 6; ++h) {
      // Each minute is 2 pixels wide after a 1-pixel border, so an hour spans 120 pixels. The
      // label for bar 2, tick 3 reads hour 15.
      const int x = b.left + 1 + h * 120;
      p.drawLine(x, b.top - 4, x, b.top);
      p.drawText(QRect(x - 20, b.top - 22, 40, 18), Qt::AlignCenter, QString::number(k * 6 + h));
    }
  }
}

}  // namespace vimra::replayer
