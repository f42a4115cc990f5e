/*
 * Runs one screen of the live view: a grid of kPlayers CVideoPlayer widgets, with gridOrder_
 * mapping each cell to the index of the player shown there. Moving a picture between cells
 * therefore swaps gridOrder_ entries and geometries, and no stream is reattached. Layout calls
 * arrange the first paneCount cells and pick each device's display stream. Live-view calls start,
 * move and stop device views, and keep soundDevice_ and talkDevice_, the devices whose sound and
 * talk this pane holds, in step with them. Player messages, drags and context-menu commands all
 * lead into these calls. The host supplies devices by id, other screens' players, patrol state,
 * and the tab and pop-out windows.
 */
#include "CVideoPane.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "CGuiTabWnd.h"
#include "CIDevice.h"
#include "CPopWndPane.h"
#include "ILiveViewHost.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "LiveViewMessages.h"
#include "PaneGeometry.h"
#include "UserRight.h"
#include "Util.h"

namespace vimra {

namespace {

// The split-screen commands and their pane counts.
constexpr std::pair<int, int> kLayoutCommands[] = {{32919, 1},  {32921, 4},  {32923, 6},  {32925, 8}, {32927, 9},
                                                   {32929, 16}, {32930, 20}, {32932, 25}, {32933, 36}};

}  // namespace

CVideoPane::CVideoPane(ILiveViewHost* host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName("CVideoPane");
  for (int i = 0; i < kPlayers; ++i) {
    players_[i] = new CVideoPlayer(this, i, host);
    // Each player starts in the cell matching its own index.
    gridOrder_[i] = i;
  }
  patrolTimer_.setSingleShot(false);
  // The timer repeats once started; each tick asks the host for one patrol step on this pane.
  connect(&patrolTimer_, &QTimer::timeout, this, [this] { host_->PatrolCommand(this, TIMER_PATROL); });

  // The dialog's initialisation.
  lang::TranslateDialog(this, 160);
  // The pane opens with nine cells showing, and the first cell's player is marked selected.
  SetLayout(9);
  selected_ = PlayerInCell(0);
  selected_->SetSelected(true);
}

CVideoPane::~CVideoPane() = default;

int CVideoPane::CellOf(const CVideoPlayer* player) const {
  // This is a linear search; a player not in the grid gives -1, which SwapPlayers treats as a
  // refusal.
  for (int cell = 0; cell < kPlayers; ++cell)
    if (players_[gridOrder_[cell]] == player) return cell;
  return -1;
}

// ---------------------------------------------------------------------------
// Layout

void CVideoPane::ArrangePlayers(int paneCount) {
  const std::vector<PaneRect> cells = ArrangeCells(paneCount, width(), height());
  // Cells past those ArrangeCells returns keep their old geometry; SetLayout hides them.
  for (int cell = 0; cell < static_cast<int>(cells.size()) && cell < kPlayers; ++cell)
    PlayerInCell(cell)->setGeometry(ToQRect(cells[cell]));
}

void CVideoPane::SetLayout(int paneCount) {
  // Counts outside 1..kPlayers are ignored. A valid count also ends a maximised player. For
  // example, SetLayout(4) shows cells 0 to 3 and hides the rest.
  if (paneCount < 1 || paneCount > kPlayers) return;
  maximised_ = false;
  ArrangePlayers(paneCount);
  for (int cell = 0; cell < kPlayers; ++cell) PlayerInCell(cell)->setVisible(cell < paneCount);
  paneCount_ = paneCount;
  SelectDisplayStreams(paneCount);
  update();
}

void CVideoPane::SelectDisplayStreams(int paneCount) {
  // Layouts of 1 or 4 panes use stream 0, and any other count uses stream 1. For example, 9 panes
  // give stream 1.
  const int stream = paneCount == 1 || paneCount == 4 ? 0 : 1;
  for (int cell = 0; cell < paneCount && cell < kPlayers; ++cell)
    if (PlayerInCell(cell)->Device()) SelectDisplayStream(PlayerInCell(cell), stream);
}

void CVideoPane::SelectDisplayStream(CVideoPlayer* player, int stream) {
  CIDevice* d = player ? player->Device() : nullptr;
  if (!d) return;
  // The device has a record window and a view window. The player's display goes to the record
  // window when the record stream mode matches the wanted stream, otherwise to the view window,
  // and the other window is cleared. Nothing changes when both modes already match.
  if (d->GetRecStreamMode() == stream) {
    if (d->GetPlayStreamMode() == stream) return;
    d->SetViewWnd(0);
    d->SetRecordWnd(player->DisplayHandle());
  } else {
    d->SetRecordWnd(0);
    d->SetViewWnd(player->DisplayHandle());
  }
}

void CVideoPane::MaximisePlayer(CVideoPlayer* player) {
  // Only one player can be maximised at a time. paneCount_ is left as it was, so
  // SetLayout(paneCount_) brings the grid back.
  if (maximised_ || !player) return;
  for (CVideoPlayer* p : players_)
    if (p != player && !p->isHidden()) p->hide();
  player->setGeometry(rect());
  SelectPlayer(player);
  maximised_ = true;
}

void CVideoPane::resizeEvent(QResizeEvent*) {
  // While maximised, only the selected player is resized; the hidden cells keep their old geometry
  // until SetLayout arranges them again.
  if (maximised_ && selected_)
    selected_->setGeometry(rect());
  else
    ArrangePlayers(paneCount_);
}

void CVideoPane::paintEvent(QPaintEvent*) {
  // The players cover their cells; what shows of the pane is the gaps.
  if (maximised_) return;
  QPainter p(this);
  p.fillRect(rect(), QColor(kGridColour));
}

void CVideoPane::SelectPlayer(CVideoPlayer* player) {
  // A null player or the current one changes nothing, which keeps exactly one player marked
  // selected.
  if (!player || player == selected_) return;
  if (selected_) selected_->SetSelected(false);
  selected_ = player;
  player->SetSelected(true);
}

void CVideoPane::SelectPlayerOfDevice(CIDevice* device) {
  if (!device) return;
  CVideoPlayer* p = FindPlayerOfDevice(device);
  if (p && p != selected_) SelectPlayer(p);
}

CVideoPlayer* CVideoPane::FindPlayerOfDevice(CIDevice* device) const {
  if (!device) return nullptr;
  // The search runs in cell order, so the first cell showing the device wins.
  for (int cell = 0; cell < kPlayers; ++cell)
    if (PlayerInCell(cell)->Device() == device) return PlayerInCell(cell);
  return nullptr;
}

void CVideoPane::SwapPlayers(CVideoPlayer* a, CVideoPlayer* b) {
  if (!a || !b || a == b) return;
  const int cellA = CellOf(a);
  const int cellB = CellOf(b);
  if (cellA < 0 || cellB < 0) return;
  const bool shownA = !a->isHidden();
  const bool shownB = !b->isHidden();
  const QRect rectA = a->geometry();
  const QRect rectB = b->geometry();
  // Visibility and geometry are exchanged along with gridOrder_, so each player takes over the
  // other's place while keeping its device. For example, with players 2 and 5 in their own cells,
  // the swap gives gridOrder_[2] = 5 and gridOrder_[5] = 2.
  a->setVisible(shownB);
  b->setVisible(shownA);
  a->setGeometry(rectB);
  b->setGeometry(rectA);
  std::swap(gridOrder_[cellA], gridOrder_[cellB]);
  a->update();
  b->update();
}

void CVideoPane::ShowPlayerBars(bool shown) {
  for (CVideoPlayer* p : players_) p->SetBarShown(shown);
  barsShown_ = shown;
}

void CVideoPane::SetKeepAspect(bool keep) {
  // The flag is kept for the context menu's check mark.
  keepAspect_ = keep;
  for (CVideoPlayer* p : players_) p->SetKeepAspect(keep);
}

void CVideoPane::SetFullScreen(bool full) {
  if (full == fullScreen_) return;
  CPopWndPane* pop = host_->PopOutWindow();
  if (full) {
    // Removing the tab makes the frame move this pane into the pop-out
    // window (WM_TAB_POPOUT).
    if (CGuiTabWnd* tabs = host_->MainViewTabs()) tabs->RemoveTab(this);
    if (pop) pop->FullScreenOn();
  } else {
    // Gives the pane back to its tab (WM_POPPANE_CLOSED).
    if (pop) pop->FullScreenOff();
    host_->RepaintMainWindow();
  }
  // The flag changes even when the host has no tab window or pop-out window.
  fullScreen_ = full;
}

// ---------------------------------------------------------------------------
// Live view

int CVideoPane::StartLiveView(CIDevice* device, CVideoPlayer* player) {
  // The return is 0 for null input or a refused stop; otherwise it is 1, even when StartView
  // fails, since that failure is only logged.
  if (!device || !player) return 0;
  CIDevice* const oldDevice = player->Device();
  CVideoPlayer* const here = FindPlayerOfDevice(device);
  // Both lookups happen before anything changes; a device found in this pane takes the move path
  // below.
  CVideoPlayer* const elsewhere = host_->FindDevicePlayer(device);

  if (here) {
    // Already shown in this pane: the player showing it moves into the
    // chosen cell; nothing restarts.
    SwapPlayers(here, player);
    SelectPlayer(player);
    return 1;
  }
  // The view shown in the player must stop first; when the user may not
  // stop it, nothing changes: two streams never draw into one player.
  if (oldDevice && !CheckUserRight(RightStopVideo, 1)) return 0;

  // The other pane is read before its player forgets the device.
  CVideoPane* const from = elsewhere ? elsewhere->Pane() : nullptr;
  if (elsewhere) {
    // Shown on another screen: that player empties, the picture moves here.
    elsewhere->ForgetDevice();
    elsewhere->ClearPlayer();
  }
  // The old device stops only after the moved picture has left its former player.
  if (oldDevice) StopView(oldDevice);
  if (from) TakeSoundAndTalk(from, device);

  // While a player is maximised the view starts as a single pane; otherwise it starts with the
  // pane count.
  if (!device->StartView(player->DisplayHandle(), maximised_ ? 1 : paneCount_))
    WriteLog("StartLiveView failed! device:%s", device->GetName().c_str());
  // The view tag records the index of the screen this pane belongs to.
  device->SetViewTag(screen_);
  player->SetPlayerDevice(device);
  if (from) player->UpdatePlayerBar();
  return 1;
}

// The device's sound and talk go on with its picture: this pane takes them
// from the pane it left, so that its buttons show them and turn them off.
// A pane has one sound and one talk: its own of another device goes off
// first, and when that is refused the device's own stops instead.
void CVideoPane::TakeSoundAndTalk(CVideoPane* from, CIDevice* device) {
  if (from == this) return;
  if (from->soundDevice_ == device) {
    from->soundDevice_ = nullptr;
    if (soundDevice_) PaneSoundOff(soundDevice_);
    // soundDevice_ is read again after PaneSoundOff. While it still names the old device, the
    // moved device's sound is closed instead of taken over; talk follows the same rule below.
    if (soundDevice_)
      device->OpenAudio(0);
    else
      soundDevice_ = device;
  }
  if (from->talkDevice_ == device) {
    from->talkDevice_ = nullptr;
    if (talkDevice_) PaneTalkOff(talkDevice_);
    if (talkDevice_)
      device->OpenTalk(0);
    else
      talkDevice_ = device;
  }
}

void CVideoPane::StopLiveView(CIDevice* device) {
  // The right check comes before the null check.
  if (!CheckUserRight(RightStopVideo, 1)) return;
  if (!device) return;
  StopView(device);
}

// StopLiveView after its right check.
void CVideoPane::StopView(CIDevice* device) {
  PaneSoundOff(device);
  PaneTalkOff(device);
  // This is read before the device stops: the log line is skipped only while the play and record
  // streams match and recording runs.
  const bool keepsRecording = device->GetPlayStreamMode() == device->GetRecStreamMode() && device->IsRecording();
  // The PTZ drag ends while the player still holds the device; the player is looked up again after
  // StopView.
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->EndPtzDrag();
  device->StopView();
  if (!keepsRecording) WriteLog("断开实时预览连接\n");
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) {
    p->ForgetDevice();
    p->ClearPlayer();
  }
}

void CVideoPane::ForgetDevice(CIDevice* device) {
  // Unlike StopView, this leaves the device's view running. It empties every player showing the
  // device and releases this pane's sound and talk.
  if (!device) return;
  for (CVideoPlayer* p : players_) {
    if (p->Device() != device) continue;
    p->ForgetDevice();
    p->ClearPlayer();
  }
  if (soundDevice_ == device) soundDevice_ = nullptr;
  if (talkDevice_ == device) talkDevice_ = nullptr;
}

void CVideoPane::RestartDeviceInPane(CIDevice* device, bool view, bool rec) {
  // Nothing happens unless view is set. Recording resumes through SetPaneRecord when rec is set,
  // even if no player shows the device.
  if (!device || !view) return;
  PaneSoundOff(device);
  PaneTalkOff(device);
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) {
    if (!device->StartView(p->DisplayHandle(), paneCount_))
      WriteLog("StartLiveView failed! device:%s", device->GetName().c_str());
    p->UpdatePlayerBar();
    p->RefreshPlayerState(device);
  }
  if (rec) SetPaneRecord(device, true, false);
}

void CVideoPane::RenewDeviceInPane(CIDevice* device) {
  if (!device) return;
  CVideoPlayer* p = FindPlayerOfDevice(device);
  // A device no longer shown here only loses this pane's sound and talk.
  if (!p) {
    if (soundDevice_ == device) soundDevice_ = nullptr;
    if (talkDevice_ == device) talkDevice_ = nullptr;
    return;
  }
  if (!device->StartView(p->DisplayHandle(), maximised_ ? 1 : paneCount_))
    WriteLog("StartLiveView failed! device:%s", device->GetName().c_str());
  // Sound and talk ended with the old client; the new one takes them up.
  // The buttons follow the device's flags below.
  if (soundDevice_ == device && !device->OpenAudio(1)) soundDevice_ = nullptr;
  if (talkDevice_ == device && !device->OpenTalk(1)) talkDevice_ = nullptr;
  p->UpdatePlayerBar();
  p->RefreshPlayerState(device);
}

void CVideoPane::OpenGroup(const PaneGroup* group) {
  // A null or empty group changes nothing; otherwise the group's layout is applied first.
  if (!group || group->members.empty()) return;
  if (paneCount_ != group->layout) SetLayout(group->layout);
  for (int cell = 0; cell < kPlayers; ++cell) {
    CVideoPlayer* p = PlayerInCell(cell);
    CIDevice* d = p->Device();
    if (!d) continue;
    // The connections stay; only the windows go.
    d->SetViewWnd(0);
    d->SetRecordWnd(0);
    p->ForgetDevice();
    p->ClearPlayer();
  }
  // For example, three members in a 4-pane layout fill cells 0 to 2, and cell 3 stays empty after
  // the clearing above.
  const int count = std::min<int>(static_cast<int>(group->members.size()), kPlayers);
  for (int cell = 0; cell < count; ++cell) {
    CVideoPlayer* p = PlayerInCell(cell);
    // A member the device map no longer knows leaves its cell empty.
    CIDevice* d = host_->GetDevice(group->members[cell]);
    if (!d) continue;
    if (d->IsViewOpen()) {
      // An open view is only redirected: up to 4 panes it uses the record window, above that the
      // view window.
      if (paneCount_ <= 4)
        d->SetRecordWnd(p->DisplayHandle());
      else
        d->SetViewWnd(p->DisplayHandle());
      p->SetPlayerDevice(d);
      p->UpdatePlayerBar();
    } else {
      // A closed view starts as a drop would, with the right check and the move from other
      // screens.
      StartLiveView(d, p);
    }
  }
}

int CVideoPane::ShowInFreePlayer(CIDevice* device) {
  // Only visible cells are searched, in cell order, and the result is 1 whether or not a free cell
  // was found.
  for (int cell = 0; cell < paneCount_ && cell < kPlayers; ++cell) {
    CVideoPlayer* p = PlayerInCell(cell);
    if (!p->Device()) {
      StartLiveView(device, p);
      break;
    }
  }
  return 1;
}

int CVideoPane::PressRecordButton(CIDevice* device) {
  for (CVideoPlayer* p : players_) {
    // The first player showing the device with an open view has its bar's record button clicked
    // and 1 is returned; otherwise, including for a null device, the result is 0.
    if (p->Device() != device || !device || !device->IsViewOpen()) continue;
    p->Bar()->ClickRecordButton();
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Messages from the players

CIDevice* CVideoPane::DeviceOfMessage(uintptr_t wParam) const {
  // Bar and drop messages carry the device id in wParam.
  return host_->GetDevice(static_cast<uint32_t>(wParam));
}

// Cells can be rearranged outside patrol play, or while patrol play is paused.
bool CVideoPane::MovesAllowed() { return !host_->InPatrolPlay() || host_->PatrolPaused(); }

void CVideoPane::OnPlayerMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  CVideoPlayer* player = nullptr;
  if (msg == WM_PLAYER_CLICK || msg == WM_PLAYER_DBLCLK || msg == WM_PLAYER_RCLICK) {
    // Click messages carry a players_ index, not a cell; out-of-range indexes are dropped.
    if (wParam >= kPlayers) return;
    player = players_[wParam];
  }
  switch (msg) {
    case WM_PLAYER_CLICK:
      SelectPlayer(player);
      // The click arms a drag, which OnDragMove or OnDragRelease ends.
      if (!maximised_ && MovesAllowed()) dragging_ = true;
      break;
    case WM_PLAYER_DBLCLK:
      SelectPlayer(player);
      // A double click toggles. Restoring uses SetLayout, which also picks the streams again.
      // Maximising switches to stream 0 unless the layout already has one pane, where stream 0 is
      // in use.
      if (maximised_) {
        SetLayout(paneCount_);
      } else {
        MaximisePlayer(player);
        if (paneCount_ != 1) SelectDisplayStream(player, 0);
      }
      break;
    case WM_PLAYER_RCLICK: {
      SelectPlayer(player);
      QMenu* menu = BuildContextMenu(player);
      // lParam packs x in its low 16 bits and y in the next 16, in player coordinates. For
      // example, 0x00320064 gives x 100 and y 50.
      const QPoint at(static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
      QAction* chosen = menu->exec(player->mapToGlobal(at));
      const QVariant id = chosen ? chosen->property(lang::kCmdIdProperty) : QVariant();
      // The id is read before the menu is deleted, and the command runs after the deletion.
      delete menu;
      if (id.isValid()) OnCommand(id.toInt());
      break;
    }
    case WM_PANE_DROP:
      // lParam is the target's players_ index; an unknown device id gives null, which
      // StartLiveView refuses.
      if (lParam >= 0 && lParam < kPlayers) StartLiveView(DeviceOfMessage(wParam), players_[lParam]);
      break;
    case WM_BAR_STOPVIEW: StopLiveView(DeviceOfMessage(wParam)); break;
    case WM_BAR_RECORD:
      if (CIDevice* d = DeviceOfMessage(wParam)) RecordToggle(d, false);
      break;
    case WM_BAR_SNAPSHOT:
      if (CIDevice* d = DeviceOfMessage(wParam)) SnapshotDevice(d);
      break;
    case WM_BAR_SOUND:
      if (CIDevice* d = DeviceOfMessage(wParam)) d->IsAudioOn() ? PaneSoundOff(d) : PaneSoundOn(d);
      break;
    case WM_BAR_TALK:
      if (CIDevice* d = DeviceOfMessage(wParam)) d->IsTalking() ? PaneTalkOff(d) : PaneTalkOn(d);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Moving a player to another cell

CVideoPlayer* CVideoPane::PlayerAtPoint(QPoint at) const {
  for (int cell = 0; cell < kPlayers; ++cell) {
    CVideoPlayer* p = PlayerInCell(cell);
    // Hidden players are skipped, so only visible cells can be hit.
    if (!p->isHidden() && p->geometry().contains(at)) return p;
  }
  return nullptr;
}

void CVideoPane::EndDrag() {
  // This releases the grab taken by OnDragRelease, and restores the cursor only if OnDragMove
  // replaced it.
  if (QWidget::mouseGrabber() == this) releaseMouse();
  if (savedCursor_) {
    QApplication::restoreOverrideCursor();
    savedCursor_.reset();
  }
  dragging_ = false;
}

void CVideoPane::OnDragMove(QPoint at) {
  if (!dragging_) return;
  // Leaving the pane ends the drag. Over the selected player the normal cursor returns. Elsewhere
  // the pointing hand is set only once per stretch, because override cursors stack and each must
  // be restored once.
  if (!rect().contains(at)) {
    EndDrag();
  } else if (selected_ && selected_->geometry().contains(at)) {
    if (savedCursor_) {
      QApplication::restoreOverrideCursor();
      savedCursor_.reset();
    }
  } else if (!savedCursor_) {
    savedCursor_ = cursor();
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
  }
}

void CVideoPane::OnDragRelease(QPoint at) {
  if (!dragging_) return;
  CVideoPlayer* target = PlayerAtPoint(at);
  // A release that misses every visible player ends the drag without moving anything.
  if (!target) {
    EndDrag();
    return;
  }
  const bool paused = host_->InPatrolPlay() && host_->PatrolPaused();
  // During a paused patrol, a cell past the group's members is not a valid drop. For example, with
  // 3 members, cell 3 gives 4 > 3 and the drag goes on.
  if (paused && CellOf(target) + 1 > host_->CurrentGroupMemberCount(this)) {
    // Not a member's cell: the move goes on, and the next release in the
    // pane is taken as the drop.
    grabMouse();
    return;
  }
  // A drop on the selected player swaps nothing, but lastMove_ still records the same cell twice.
  const bool moved = target != selected_;
  lastMove_ = {CellOf(selected_), CellOf(target)};
  SwapPlayers(selected_, target);
  // The group order is saved only for a real move during a paused patrol.
  if (moved && paused) host_->SaveGroupOrder(this);
  EndDrag();
}

void CVideoPane::mouseMoveEvent(QMouseEvent* event) { OnDragMove(event->position().toPoint()); }

void CVideoPane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnDragRelease(event->position().toPoint());
}

// ---------------------------------------------------------------------------
// Context menu and commands

QMenu* CVideoPane::BuildContextMenu(CVideoPlayer* player) {
  // The caller deletes the menu. Each item carries its command id, and its text is replaced by the
  // language texts. Patrol play gets a short menu, and other times the full one.
  CIDevice* d = player ? player->Device() : nullptr;
  auto* menu = new QMenu(this);
  auto add = [](QMenu* to, int id, const char* text) {
    QAction* a = to->addAction(QString::fromUtf8(text));
    lang::SetCmdId(a, id);
    return a;
  };
  const bool patrol = host_->InPatrolPlay();
  QAction* fullScreen = nullptr;
  QAction* bars = nullptr;
  QAction* aspect = nullptr;
  if (patrol) {
    // The pause item's text is set afterwards to string 247 while paused, or 248 otherwise.
    QAction* pause = add(menu, 32891, "");
    menu->addSeparator();
    add(menu, 32899, "Previous Group");
    add(menu, 32898, "Next Group");
    menu->addSeparator();
    bars = add(menu, 32934, "Show Play Bar");
    aspect = add(menu, 32935, "Default Video Aspect Ratio");
    fullScreen = add(menu, 32939, "Full Screen");
    // The first item's text comes from the language texts, not the menu's.
    lang::TranslateMenuItems(menu, "178", "|6");
    pause->setText(QString::fromStdString(lang::GetLangString(host_->PatrolPaused() ? 247 : 248)));
  } else {
    QAction* stop = add(menu, 32907, "Stop Video");
    menu->addSeparator();
    QAction* record = add(menu, 32914, "Start Recording");
    menu->addSeparator();
    QAction* snapshot = add(menu, 32916, "Snapshot");
    menu->addSeparator();
    QAction* sound = add(menu, 32910, "Open Sound");
    QAction* talk = add(menu, 32912, "Open Talk");
    menu->addSeparator();
    add(menu, 32997, "Start Alarm Output");
    add(menu, 32998, "Stop Alarm Output");
    menu->addSeparator();
    QAction* stopAll = add(menu, 32909, "Stop All Video");
    menu->addSeparator();
    QMenu* split = menu->addMenu("Split Screen");
    for (const auto& [id, count] : kLayoutCommands) {
      // Split items are labelled with their pane counts, and the current count is checked.
      QAction* a = add(split, id, std::to_string(count).c_str());
      a->setCheckable(true);
      a->setChecked(count == paneCount_);
    }
    menu->addSeparator();
    bars = add(menu, 32934, "Show Play Bar");
    aspect = add(menu, 32935, "Default Video Aspect Ratio");
    fullScreen = add(menu, 32939, "Full Screen");
    lang::TranslateMenuItems(menu, "178", "|7");

    // Rights here are checked with 0, while StopLiveView checks with 1.
    const bool layoutRight = CheckUserRight(RightLayout, 0) != 0;
    const bool stopRight = CheckUserRight(RightStopVideo, 0) != 0;
    if (d) {
      for (auto [action, on] : {std::pair{sound, d->IsAudioOn() != 0}, std::pair{talk, d->IsTalking() != 0}}) {
        action->setCheckable(true);
        action->setChecked(on);
      }
      // While the device records the item offers to stop it, rather than a
      // checked "Start Recording".
      if (d->IsRecording()) record->setText(QString::fromStdString(lang::GetLangString(206)));
      split->setEnabled(layoutRight);
      stopAll->setEnabled(stopRight);
      stop->setEnabled(stopRight);
      record->setEnabled(CheckUserRight(RightRecord, 0) != 0);
      const bool audio = CheckUserRight(RightAudioTalk, 0) != 0;
      sound->setEnabled(audio);
      talk->setEnabled(audio);
      snapshot->setEnabled(CheckUserRight(RightSnapshot, 0) != 0);
    } else {
      // With no device, the device items are disabled; layout and stop-all still follow the
      // rights.
      for (QAction* a : {record, snapshot, stop, sound, talk}) a->setEnabled(false);
      split->setEnabled(layoutRight);
      stopAll->setEnabled(stopRight);
    }
    // Full screen is offered only on screen 0.
    fullScreen->setEnabled(screen_ == 0);
  }
  // In both menus these three items show the pane's flags.
  for (auto [action, on] :
       {std::pair{fullScreen, fullScreen_}, std::pair{bars, barsShown_}, std::pair{aspect, keepAspect_}}) {
    action->setCheckable(true);
    action->setChecked(on);
  }
  return menu;
}

void CVideoPane::OnCommand(int id) {
  // Layout commands come first, then commands that need no device. Device commands act on the
  // selected player's device and are ignored when there is none.
  for (const auto& [command, count] : kLayoutCommands) {
    if (command == id) {
      SetLayout(count);
      return;
    }
  }
  CIDevice* s = selected_ ? selected_->Device() : nullptr;
  switch (id) {
    case 32909: host_->StopAllViews(); return;
    case 32934: ShowPlayerBars(!barsShown_); return;
    case 32935: SetKeepAspect(!keepAspect_); return;
    case 32939: SetFullScreen(!fullScreen_); return;
    case 32891:
    case 32899:
    case 32898: host_->PatrolCommand(this, id); return;
    case 32997:
    // 32997 switches the alarm output on and 32998 switches it off.
    case 32998: AlarmOutputRequest(id == 32997); return;
    default: break;
  }
  if (!s) return;
  switch (id) {
    case 32907: StopLiveView(s); break;
    case 32910: s->IsAudioOn() ? PaneSoundOff(s) : PaneSoundOn(s); break;
    case 32912: s->IsTalking() ? PaneTalkOff(s) : PaneTalkOn(s); break;
    case 32914: RecordToggle(s, true); break;
    case 32916: SnapshotDevice(s); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Patrol timer

void CVideoPane::SetPatrolTimer(uint32_t periodMs) {
  // A zero period stops the timer; any other period restarts it. For example, 5000 ticks every
  // five seconds.
  if (periodMs == 0) {
    patrolTimer_.stop();
    return;
  }
  patrolTimer_.start(static_cast<int>(periodMs));
}

void CVideoPane::KillPatrolTimer() { patrolTimer_.stop(); }

}  // namespace vimra
