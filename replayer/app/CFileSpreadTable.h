// The record calendar window: in the view's place of the panes after a
// query by device name or address, a cell for every day with records and
// four bars of six hours' minutes. Clicking a day lists its records.
// The rules are RecordCalendar's.
// User-interface thread only.
#pragma once

#include <QAbstractScrollArea>

#include "RecordCalendar.h"

namespace vimra::replayer {

class COVPlayerView;

class CFileSpreadTable : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CFileSpreadTable(COVPlayerView* view);

  RecordCalendar& Calendar() { return calendar_; }
  void Reset(uint32_t labelId, const std::string& text);
  void Add(const records::RecFileEntry& entry);
  void Finish();
  void ClickDay(int day);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateScrollBar();

  COVPlayerView* const view_;
  RecordCalendar calendar_;
};

}  // namespace vimra::replayer
