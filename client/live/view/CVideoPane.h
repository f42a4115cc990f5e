// The live-view grid of one screen: 36 players, of which the first n in
// grid order show for a layout of n panes. The pane starts and stops live
// views in its players, chooses which of a device's streams draws into each
// player (the first stream with 1 or 4 panes, else the second), keeps one
// selected player, maximises a player on a double click, moves a player to
// another cell by dragging, and carries out the players' context menu and
// button bar commands. Devices are driven through their CIDevice
// operations; the pane keeps only which device each player shows and which
// device has its sound and talk.
// User-interface thread only.
#pragma once

#include <QCursor>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CVideoPlayer.h"

class QMenu;

namespace vimra {

class CIDevice;
class ILiveViewHost;

// What the grid uses of a group record: its layout and its members' device
// IDs in order.
struct PaneGroup {
  int layout = 9;
  std::vector<uint32_t> members;
};

class CVideoPane : public QWidget {
 public:
  static constexpr int kPlayers = 36;
  static constexpr uint32_t TIMER_PATROL = 5000;

  explicit CVideoPane(ILiveViewHost* host, QWidget* parent = nullptr);
  ~CVideoPane() override;

  // ---- layout and players
  void SetLayout(int paneCount);
  int PaneCount() const { return paneCount_; }
  int Screen() const { return screen_; }
  void SetScreen(int screen) { screen_ = screen; }
  CVideoPlayer* Player(int index) const { return players_[index]; }
  // The player in a cell (grid order).
  CVideoPlayer* PlayerInCell(int cell) const { return players_[gridOrder_[cell]]; }
  int CellOf(const CVideoPlayer* player) const;
  CVideoPlayer* SelectedPlayer() const { return selected_; }
  bool IsMaximised() const { return maximised_; }
  bool BarsShown() const { return barsShown_; }
  bool KeepAspect() const { return keepAspect_; }
  bool IsFullScreen() const { return fullScreen_; }
  void ClearFullScreenFlag() { fullScreen_ = false; }
  bool IsDragging() const { return dragging_; }

  // ---- live view
  int StartLiveView(CIDevice* device, CVideoPlayer* player);
  void StopLiveView(CIDevice* device);
  void RestartDeviceInPane(CIDevice* device, bool view, bool rec);
  // After the device's clients were stopped to take new connection
  // settings: its picture comes back in the player that showed it, with
  // its sound and talk as they were.
  void RenewDeviceInPane(CIDevice* device);
  // The device is going away: no player, sound or talk keeps it, whatever
  // the user may stop.
  void ForgetDevice(CIDevice* device);
  void OpenGroup(const PaneGroup* group);
  int ShowInFreePlayer(CIDevice* device);
  void SelectPlayerOfDevice(CIDevice* device);
  CVideoPlayer* FindPlayerOfDevice(CIDevice* device) const;
  int PressRecordButton(CIDevice* device);
  void ShowPlayerBars(bool shown);
  void SetKeepAspect(bool keep);
  void SetFullScreen(bool full);
  void MaximisePlayer(CVideoPlayer* player);
  void SelectPlayer(CVideoPlayer* player);
  void SwapPlayers(CVideoPlayer* a, CVideoPlayer* b);
  void SelectDisplayStreams(int paneCount);
  void SelectDisplayStream(CVideoPlayer* player, int stream);

  // ---- device commands of the players' bars and menu (pane commands)
  void SetPaneRecord(CIDevice* device, bool on, bool silent);
  int PaneSoundOff(CIDevice* device);
  int PaneTalkOff(CIDevice* device);
  CIDevice* SoundDevice() const { return soundDevice_; }
  CIDevice* TalkDevice() const { return talkDevice_; }

  // ---- patrol
  int patrolSlot = -1;  // the group slot patrol shows, -1 before the first
  void SetPatrolTimer(uint32_t periodMs);
  void KillPatrolTimer();
  bool PatrolTimerRunning() const { return patrolTimer_.isActive(); }
  int PatrolTimerPeriod() const { return patrolTimer_.interval(); }
  // The cells of the last player moved by dragging: where it came from and
  // where it went (-1 before any move).
  std::pair<int, int> LastMovedCells() const { return lastMove_; }

  // ---- messages and commands
  // The players' messages (sent), by number.
  void OnPlayerMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  // A menu command of the context menu.
  void OnCommand(int id);
  // The context menu for a player as it would open, built and greyed; the
  // caller owns it.
  QMenu* BuildContextMenu(CVideoPlayer* player);
  // Moving a player: the mouse while dragging, in pane coordinates.
  void OnDragMove(QPoint at);
  void OnDragRelease(QPoint at);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ArrangePlayers(int paneCount);
  void EndDrag();
  bool MovesAllowed();
  CVideoPlayer* PlayerAtPoint(QPoint at) const;
  CIDevice* DeviceOfMessage(uintptr_t wParam) const;
  void StopView(CIDevice* device);
  void TakeSoundAndTalk(CVideoPane* from, CIDevice* device);
  void RecordToggle(CIDevice* device, bool fromMenu);
  void SnapshotDevice(CIDevice* device);
  int PaneSoundOn(CIDevice* device);
  int PaneTalkOn(CIDevice* device);
  void AlarmOutputRequest(bool on);

  ILiveViewHost* const host_;
  std::array<CVideoPlayer*, kPlayers> players_{};
  std::array<int, kPlayers> gridOrder_{};  // cell -> player index
  CVideoPlayer* selected_ = nullptr;
  int paneCount_ = 1;
  int screen_ = 0;
  bool dragging_ = false;
  bool barsShown_ = true;
  bool maximised_ = false;
  CIDevice* soundDevice_ = nullptr;
  CIDevice* talkDevice_ = nullptr;
  std::string lastSnapshotFolder_;
  std::optional<QCursor> savedCursor_;
  bool keepAspect_ = false;
  bool fullScreen_ = false;
  QTimer patrolTimer_;
  std::pair<int, int> lastMove_{-1, -1};
};

}  // namespace vimra
