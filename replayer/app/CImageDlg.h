// One playback pane of the view (dialog 135): the video window the engine
// draws into (control 1005) and the title line along its bottom (control
// 1004, the open file's path). A press selects it, a double click switches
// between one and four panes, the right button opens its menu; files from
// the file manager and result rows of the player's lists can be dropped on
// it. Its state is the core's PlaybackPane.
// User-interface thread only.
#pragma once

#include <QWidget>

#include "PlaybackPane.h"

class QLabel;

namespace vimra {
class VideoWidget;
}

namespace vimra::replayer {

class COVPlayerView;

class CImageDlg : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTitleHeight = 15;

  CImageDlg(COVPlayerView* view, PlaybackPane& pane, QWidget* parent);

  WindowHandle VideoHandle() const;
  VideoWidget* Video() const { return video_; }
  // The pane's look after its file or selection changed.
  void Refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Acceptable(const QDropEvent* event) const;
  void ShowMenu(const QPoint& at);

  COVPlayerView* const view_;
  PlaybackPane& pane_;
  VideoWidget* video_;
  QLabel* title_;
};

}  // namespace vimra::replayer
