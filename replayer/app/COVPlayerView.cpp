// The view's playback: panes, buttons, slider, timer and layout. Queries,
// results and downloads are in COVPlayerView_Query.cpp.
#include "COVPlayerView.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "CFileSpreadTable.h"
#include "CImageDlg.h"
#include "CMainFrame.h"
#include "COVMediaSlider.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "PlayerInputs.h"
#include "RecordText.h"
#include "ReplayerUi.h"
#include "VideoWidget.h"

namespace vimra::replayer {

namespace {

constexpr int kButtonSize = 28;
constexpr int kSliderHeight = 20;

// A button of the row: its control id, the string id of its tooltip and the standard icon it
// starts with.
struct ButtonSpec {
  int id;
  uint32_t tip;
  QStyle::StandardPixmap icon;
};
// In their order along the row.
constexpr ButtonSpec kButtons[] = {
    {COVPlayerView::kPlay, IDS_PLAY, QStyle::SP_MediaPlay},
    {COVPlayerView::kStop, IDS_STOP, QStyle::SP_MediaStop},
    {COVPlayerView::kSlow, IDS_SLOW, QStyle::SP_MediaSeekBackward},
    {COVPlayerView::kFast, IDS_FAST, QStyle::SP_MediaSeekForward},
    {COVPlayerView::kStep, IDS_FRAME_STEP, QStyle::SP_MediaSkipForward},
    {COVPlayerView::kSound, IDS_SOUND, QStyle::SP_MediaVolume},
    {COVPlayerView::kSnapshot, IDS_SNAPSHOT, QStyle::SP_DialogSaveButton},
};

}  // namespace

// The query client and the download manager get this widget as their listener; each pane widget
// wraps the core's pane of the same index.
COVPlayerView::COVPlayerView(IAVPlayer& player, QWidget* parent, QueryTimeouts queryTimeouts,
                             DownloadTimeouts downloadTimeouts)
    : QWidget(parent),
      core_(player),
      query_(std::make_unique<RecordQueryClient>(this, queryTimeouts)),
      downloads_(std::make_unique<DownloadManager>(this, downloadTimeouts)) {
  setProperty("ctrlId", 0);
  setMinimumSize(300, 200);
  for (int i = 0; i < kPaneCount; ++i) {
    auto* pane = new CImageDlg(this, core_.Pane(i), this);
    paneWidgets_[static_cast<size_t>(i)] = pane;
    // The pane's video handle goes back to the core so that pane's playback draws into this
    // widget.
    core_.Pane(i).SetVideoWindow(pane->VideoHandle());
    pane->Refresh();
  }
  slider_ = new COVMediaSlider(this);
  slider_->SetMargins(2, 2, 3, 0);
  // Empty range until ShowControls copies the core's sliderMax.
  slider_->SetRange(0, 0);
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    auto* button = new QToolButton(this);
    button->setProperty("ctrlId", kButtons[i].id);
    button->setIcon(style()->standardIcon(kButtons[i].icon));
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    // Only the sound button toggles; ShowControls sets its checked state from the core's
    // soundPressed.
    if (kButtons[i].id == kSound) button->setCheckable(true);
    // Each lambda holds its own id by value, so one handler serves all seven buttons.
    connect(button, &QToolButton::clicked, this, [this, id = kButtons[i].id] { OnButton(id); });
    buttons_[i] = button;
  }
  timeText_ = new QLabel("00:00/00:00", this);
  timeText_->setProperty("ctrlId", kTimeText);
  calendar_ = new CFileSpreadTable(this);
  calendar_->hide();

  // Drags and releases go to the core first, then the controls are redrawn from the state it
  // leaves.
  connect(slider_, &COVMediaSlider::positionMoving, this, [this](int p) {
    core_.OnSliderMoving(p);
    ShowControls();
  });
  connect(slider_, &COVMediaSlider::positionReleased, this, [this](int p) {
    core_.OnSliderReleased(p);
    ShowControls();
  });
  connect(slider_, &COVMediaSlider::hoverValue, this, [this](int v) {
    core_.OnSliderHover(v);
    // The tooltip is read from the core's state after it has taken the hovered value.
    slider_->setToolTip(Q(core_.Controls().sliderTip));
  });

  core_.onLayout = [this] {
    LayoutPanes();
    for (CImageDlg* pane : paneWidgets_) pane->Refresh();
    update();
  };
  core_.onShowPanes = [this](bool panes) {
    // True when the calendar was hidden before this call; then the calendar's viewport is
    // repainted when it is shown again.
    const bool wasVisible = !calendar_->isVisible();
    // All panes are hidden first; LayoutPanes then shows only those of the current layout.
    for (CImageDlg* pane : paneWidgets_) pane->setVisible(false);
    if (panes) LayoutPanes();
    slider_->setVisible(panes);
    timeText_->setVisible(panes);
    for (QToolButton* b : buttons_) b->setVisible(panes);
    calendar_->setVisible(!panes);
    if (!panes && wasVisible) calendar_->viewport()->update();
    update();
  };
  core_.onRepaintPane = [this](int i) { paneWidgets_[static_cast<size_t>(i)]->Refresh(); };

  // The binding gives the view a window handle; messages posted to it through PostToView arrive in
  // these handlers.
  binding_ = new WindowBinding(this);
  binding_->OnMessage(WM_SELECT_PANE, [this](uintptr_t w, intptr_t) { SelectPane(static_cast<int>(w)); });
  binding_->OnMessage(WM_TOGGLE_PANES, [this](uintptr_t w, intptr_t) {
    core_.TogglePaneCount(static_cast<int>(w));
    ShowControls();
  });
  binding_->OnMessage(WM_PLAY_SHARED_FILE, [this](uintptr_t, intptr_t) { PlaySharedFile(); });

  timer_ = new QTimer(this);
  // Ticks every second once InitialUpdate starts it.
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &COVPlayerView::OnTimer);
  // Needs the buttons to exist: it sets their tooltips and the first control state.
  Retranslate();
}

COVPlayerView::~COVPlayerView() {
  // The workers go first: they report to the widgets.
  downloads_.reset();
  query_.reset();
}

void COVPlayerView::SetPages(const Pages& pages) { pages_ = pages; }

WindowHandle COVPlayerView::Handle() const { return binding_->Handle(); }

// Linear search by the ctrlId property; nullptr for an id not in the row. ShowControls relies on
// the play and sound buttons being found.
QToolButton* COVPlayerView::Button(int ctrlId) const {
  for (QToolButton* b : buttons_)
    if (b->property("ctrlId").toInt() == ctrlId) return b;
  return nullptr;
}

void COVPlayerView::InitialUpdate(const std::string& commandLine) {
  // Command-line files are handed over in their order before the position timer starts.
  for (const std::string& file : FilesToPlay(TokenizeCommandLine(commandLine))) HandOverFile(file);
  timer_->start();
}

void COVPlayerView::Retranslate() {
  lang::TranslateDialog(this, IDD_PLAYER_VIEW);
  for (size_t i = 0; i < std::size(kButtons); ++i) buttons_[i]->setToolTip(Tr(kButtons[i].tip));
  ShowControls();
}

void COVPlayerView::ShowControls() {
  const ControlState& c = core_.Controls();
  slider_->SetRange(0, c.sliderMax);
  slider_->SetPosition(c.sliderPos);
  timeText_->setText(Q(c.timeText));
  QToolButton* play = Button(kPlay);
  // The play button shows pause while the core reports the pause bitmap; the bitmap value is also
  // kept as a property.
  play->setIcon(style()->standardIcon(c.playBitmap == kBitmapPause ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  play->setProperty("bitmap", c.playBitmap);
  play->setToolTip(Tr(c.playTip));
  Button(kSound)->setChecked(c.soundPressed);
}

// An unknown id returns before ShowControls, so nothing is redrawn.
void COVPlayerView::OnButton(int ctrlId) {
  switch (ctrlId) {
    case kPlay: core_.PlayButton(); break;
    case kStop: core_.StopButton(); break;
    case kSlow: core_.SlowerButton(); break;
    case kFast: core_.FasterButton(); break;
    case kStep: core_.StepButton(); break;
    case kSound: core_.SoundButton(); break;
    case kSnapshot: Snapshot(); break;
    default: return;
  }
  ShowControls();
}

void COVPlayerView::Snapshot() {
  // The core chooses the outcome from the capture folder and the local time; with no file playing
  // nothing is shown.
  const SnapshotResult result = core_.Snapshot(captureFolder_, LocalNow());
  switch (result.outcome) {
    case SnapshotOutcome::NoFile: return;
    case SnapshotOutcome::FolderFailed:
      ShowMessage(this, Tr(IDS_SNAPSHOT_PATH_FAILED), Tr(IDS_FAILED), BoxIcon::Exclamation);
      return;
    case SnapshotOutcome::Saved:
      ShowMessage(this, Q(lang::LangFormat(IDS_SNAPSHOT_SAVED, "%s", result.path.c_str())), Tr(IDS_SUCCEEDED),
                  BoxIcon::Information);
      return;
    case SnapshotOutcome::Failed:
      ShowMessage(this, Tr(IDS_SNAPSHOT_FAILED), Tr(IDS_FAILED), BoxIcon::Exclamation);
      return;
  }
}

void COVPlayerView::OnTimer() {
  core_.OnTimer();
  ShowControls();
}

void COVPlayerView::PlayLocalFile(const std::string& path) {
  core_.PlayLocalFile(path);
  ShowControls();
}

void COVPlayerView::HandOverFile(const std::string& path) {
  core_.HandOverFile(path);
  ShowControls();
}

void COVPlayerView::PlaySharedFile() {
  // Does nothing when the shared block cannot be read.
  if (const std::optional<std::string> path = ReadSharedBlock(SharedBlockPath())) HandOverFile(*path);
}

// The core answers through onShowPanes, which swaps the panes and the calendar.
void COVPlayerView::ShowPanes(bool panes) { core_.ShowPanes(panes); }

void COVPlayerView::SelectPane(int i) {
  core_.SelectPane(i);
  // Every pane is refreshed, and update() redraws the red frame around the new active pane.
  for (CImageDlg* pane : paneWidgets_) pane->Refresh();
  ShowControls();
  update();
}

void COVPlayerView::PostToView(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  PostWindowMessage(binding_->Handle(), msg, wParam, lParam);
}

void COVPlayerView::OnPaneCommand(int command) {
  switch (command) {
    case ID_PANE_PLAY: OnButton(kPlay); break;
    case ID_PANE_STOP: OnButton(kStop); break;
    case ID_PANE_STOP_ALL:
      core_.StopAll();
      ShowControls();
      break;
    case ID_PANE_FULLSCREEN:
      if (pages_.frame) pages_.frame->ToggleFullScreen();
      break;
    default: break;
  }
}

bool COVPlayerView::IsFullScreen() const { return pages_.frame && pages_.frame->IsFullScreenOn(); }

// Tests set menuHook to choose an action; otherwise the menu runs modally at the point.
QAction* COVPlayerView::ExecMenu(QMenu* menu, const QPoint& at) { return menuHook ? menuHook(menu) : menu->exec(at); }

int COVPlayerView::ChooseCommand(QWidget* parent, const std::vector<MenuItem>& items, int menuId, const QPoint& at) {
  QMenu menu(parent);
  for (const MenuItem& item : items) {
    QAction* a = menu.addAction(item.text);
    lang::SetCmdId(a, item.id);
    a->setCheckable(item.checkable);
    a->setChecked(item.checked);
  }
  lang::TranslateMenu(&menu, menuId);
  QAction* chosen = ExecMenu(&menu, at);
  // The command id comes from the property SetCmdId set; a cancelled menu gives 0.
  return chosen ? chosen->property(lang::kCmdIdProperty).toInt() : 0;
}

void COVPlayerView::PlayDraggedRow(int pane, const std::string& path) {
  if (records::Utf16Length(path) > 255) return;  // the row's text would not fit: nothing plays
  core_.PlayDropped(pane, path);
  ShowControls();
}

void COVPlayerView::PlayDroppedFile(int pane, const std::string& path) {
  core_.PlayDropped(pane, path);
  ShowControls();
}

// The panes take everything down to 10 px above the slider, never a negative height.
QRect COVPlayerView::PaneArea() const { return QRect(0, 0, width(), std::max(0, slider_->y() - 10)); }

void COVPlayerView::LayoutControls() {
  // Laid out from the bottom up: at height 400 the buttons sit at y 367 from x 5 to 201, the time
  // text at x 211, the slider at y 337 and the pane area is 327 px high.
  const int buttonsTop = height() - 5 - kButtonSize;
  int x = 5;
  for (QToolButton* b : buttons_) {
    b->move(x, buttonsTop);
    x += kButtonSize;
  }
  timeText_->setGeometry(x + 10, buttonsTop + 10, 120, kButtonSize - 10);
  slider_->setGeometry(5, buttonsTop - 10 - kSliderHeight, std::max(0, width() - 10), kSliderHeight);
  calendar_->setGeometry(rect());
}

void COVPlayerView::LayoutPanes() {
  // Nothing is laid out while the calendar stands in the panes' place.
  if (!core_.PanesVisible()) return;
  const QRect area = PaneArea();
  if (core_.PaneCount() == 1) {
    // With one pane only the active one is shown; when SinglePane gives no rectangle it keeps its
    // old geometry.
    for (int i = 0; i < kPaneCount; ++i) paneWidgets_[static_cast<size_t>(i)]->setVisible(i == core_.Active());
    if (const auto r = SinglePane(area.width(), area.height()))
      PaneWidget(core_.Active())->setGeometry(r->left, r->top, r->Width(), r->Height());
    return;
  }
  for (int i = 0; i < kPaneCount; ++i) {
    CImageDlg* pane = PaneWidget(i);
    // A pane with no grid cell is still shown, at its old geometry.
    if (const auto r = GridCell(kPaneCount, i, area.width(), area.height()))
      pane->setGeometry(r->left, r->top, r->Width(), r->Height());
    pane->setVisible(true);
  }
}

void COVPlayerView::resizeEvent(QResizeEvent*) {
  LayoutControls();
  // Controls first: PaneArea reads the slider's new position.
  LayoutPanes();
}

void COVPlayerView::paintEvent(QPaintEvent*) {
  // The calendar covers the view, so nothing is painted under it.
  if (!core_.PanesVisible()) return;
  QPainter p(this);
  p.fillRect(PaneArea(), QColor(10, 10, 10));
  const CImageDlg* active = PaneWidget(core_.Active());
  if (!active->isVisible()) return;
  p.setPen(QColor(255, 0, 0));
  p.setBrush(Qt::NoBrush);
  // A red frame around the active pane, starting one pixel left of it and above it.
  p.drawRect(active->geometry().adjusted(-1, -1, 0, 0));
}

}  // namespace vimra::replayer
