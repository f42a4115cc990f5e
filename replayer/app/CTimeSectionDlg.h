// The time-section page (dialog 130) and its hour and minute control
// CTimeCtrl (control 10000): 24 hour cells and 60 minute cells, marked
// where found records start. Clicking an hour lists the records starting in
// it and marks their minutes; clicking a minute lists those starting then.
// While a query runs, clicks are ignored.
// User-interface thread only.
#pragma once

#include <QScrollArea>
#include <array>

#include "PlayerPage.h"
#include "RecordCalendar.h"

namespace vimra::replayer {

class COVPlayerView;

class CTimeCtrl : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCtrlId = 10000;

  CTimeCtrl(COVPlayerView* view, QWidget* parent = nullptr);

  TimeMarks& Marks() { return marks_; }
  // The cells' rectangles (the layout of the client area).
  QRect HourCell(int h) const;
  QRect MinuteCell(int m) const;
  void ClickAt(const QPoint& at);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void Layout();

  COVPlayerView* const view_;
  TimeMarks marks_;
  std::array<QRect, 24> hours_;
  std::array<QRect, 60> minutes_;
  QRect hourColumn_, minuteColumn_;
};

class CTimeSectionDlg : public PlayerPage {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 130;

  CTimeSectionDlg(COVPlayerView* view, QWidget* parent = nullptr);

  CTimeCtrl* TimeCtrl() const { return ctrl_; }
  // A query or search starts: no marks, clicks ignored until it ends.
  void BeginQuery();
  void EndQuery();
  void AddEntry(const records::RecFileEntry& entry);
  void Retranslate();

 private:
  CTimeCtrl* ctrl_;
};

}  // namespace vimra::replayer
