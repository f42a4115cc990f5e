/*
 * One playback pane: a video widget above a title label, drawn from the shared PlaybackPane state.
 * Mouse input on the pane or its children becomes a message posted to the view (select the pane,
 * toggle the pane count) or opens the pane menu, whose command the view carries out. Record rows
 * or local files dropped here are handed to the view to play in this pane's index. Refresh must be
 * called after the pane's file or selection changes, since nothing in this class watches
 * PlaybackPane.
 */
#include "CImageDlg.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "COVPlayerView.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"
#include "VideoWidget.h"

namespace vimra::replayer {

namespace {
// The backgrounds of a selected and an unselected pane, seen wherever the video window is hidden.
const QColor kSelectedBackground(200, 201, 240);
const QColor kBackground(221, 222, 240);
}  // namespace

CImageDlg::CImageDlg(COVPlayerView* view, PlaybackPane& pane, QWidget* parent)
    : QWidget(parent), view_(view), pane_(pane) {
  setAcceptDrops(true);
  video_ = new VideoWidget(this);
  video_->setProperty("ctrlId", 1005);
  // The filters send mouse input on the video and the title to this pane's handlers.
  video_->installEventFilter(this);
  video_->hide();  // the pane's background shows while no file is open
  title_ = new QLabel(this);
  title_->setProperty("ctrlId", 1004);
  title_->setAutoFillBackground(true);
  QPalette palette = title_->palette();
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::WindowText, Qt::white);
  title_->setPalette(palette);
  title_->installEventFilter(this);
}

WindowHandle CImageDlg::VideoHandle() const { return video_->Handle(); }

void CImageDlg::Refresh() {
  title_->setText(Q(pane_.Title()));
  // The video window shows only while the pane has a file.
  video_->setVisible(pane_.HasFile());
  update();
}

void CImageDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pane_.Selected() ? kSelectedBackground : kBackground);
}

void CImageDlg::resizeEvent(QResizeEvent*) {
  // The title takes the bottom 15 pixels: a 300-pixel pane gets a 285-pixel video and a title at y
  // 285. Below 15 pixels the video gets no height.
  const int h = std::max(0, height() - kTitleHeight);
  video_->setGeometry(0, 0, width(), h);
  title_->setGeometry(0, h, width(), kTitleHeight);
}

// The video window and the title line pass the mouse on to the pane.
bool CImageDlg::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // Each of the three mouse events is consumed here, so the children never handle them.
    case QEvent::MouseButtonPress: mousePressEvent(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonDblClick: mouseDoubleClickEvent(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::RightButton)
        ShowMenu(static_cast<QWidget*>(watched)->mapTo(this, mouse->position().toPoint()));
      return true;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

void CImageDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
    view_->PostToView(WM_SELECT_PANE, static_cast<uintptr_t>(pane_.Index()), 0);
}

void CImageDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  view_->PostToView(WM_TOGGLE_PANES, static_cast<uintptr_t>(pane_.Index()), 0);
  // An empty pane repaints its background at once.
  if (!pane_.HasFile()) update();
}

void CImageDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) ShowMenu(event->position().toPoint());
}

// A pane is no dialog that Escape or Enter would close.
void CImageDlg::keyPressEvent(QKeyEvent* event) { event->accept(); }

void CImageDlg::ShowMenu(const QPoint& at) {
  // The menu's commands act on the active pane: this one, from now on.
  view_->SelectPane(pane_.Index());
  // A pane without a handle counts as stopped, so its menu offers play instead of stop.
  const bool stopped = pane_.Stopped() || !pane_.Handle();
  const int command = view_->ChooseCommand(this,
                                           {stopped ? COVPlayerView::MenuItem{ID_PANE_PLAY, "Start playback"}
                                                    : COVPlayerView::MenuItem{ID_PANE_STOP, "Stop playback"},
                                            {ID_PANE_STOP_ALL, "Stop all playback"},
                                            {ID_PANE_FULLSCREEN, "Full screen", true, view_->IsFullScreen()}},
                                           IDR_MENU_PANE, mapToGlobal(at));
  // Zero means no command was chosen.
  if (command) view_->OnPaneCommand(command);
}

bool CImageDlg::Acceptable(const QDropEvent* event) const {
  const QMimeData* data = event->mimeData();
  // A record row dragged from a list is accepted. The second argument tells whether the drag came
  // from inside this application.
  if (ReadRecordDrag(data, event->source() != nullptr)) return true;
  // Otherwise only a drop from outside the application whose first URL is a local file is
  // accepted.
  return !event->source() && data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile();
}

void CImageDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!Acceptable(event)) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CImageDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (!Acceptable(event)) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CImageDlg::dropEvent(QDropEvent* event) {
  if (!Acceptable(event)) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // A record row is checked before any URLs; its path is played as a dragged row.
  if (auto path = ReadRecordDrag(event->mimeData(), event->source() != nullptr)) {
    view_->PlayDraggedRow(pane_.Index(), *path);
    return;
  }
  view_->PlayDroppedFile(pane_.Index(), S(event->mimeData()->urls().first().toLocalFile()));
}

}  // namespace vimra::replayer
