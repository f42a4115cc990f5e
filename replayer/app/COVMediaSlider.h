// The time slider of the view (control 1006): a horizontal track with a
// thumb, its value range, page size 20 and margins. It tells its parent,
// with the control id, of a position changed by dragging (WM_USER+9425), of
// the release or a key's move (WM_USER+9426) and of the value under the
// mouse (WM_USER+9427), as signals.
// User-interface thread only.
#pragma once

#include <QWidget>

#include "PlayerGeometry.h"

namespace vimra::replayer {

class COVMediaSlider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCtrlId = 1006;
  static constexpr int kThumbWidth = 10;

  explicit COVMediaSlider(QWidget* parent = nullptr);

  void SetRange(int min, int max);
  void SetPosition(int position);
  int Position() const { return pos_; }
  int Minimum() const { return min_; }
  int Maximum() const { return max_; }
  void SetMargins(int left, int right, int top, int bottom);
  SliderMetrics Metrics() const;

 signals:
  void positionMoving(int position);    // WM_USER+9425
  void positionReleased(int position);  // WM_USER+9426
  void hoverValue(int value);           // WM_USER+9427

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void MoveTo(int position, bool dragging);

  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int page_ = 20;
  int leftMargin_ = 2, rightMargin_ = 2, topMargin_ = 3, bottomMargin_ = 0;
  bool dragging_ = false;
  int grabOffset_ = 0;
  int lastHover_ = -1;
};

}  // namespace vimra::replayer
