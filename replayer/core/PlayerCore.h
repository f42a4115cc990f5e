// The playback side of the player's view without its widgets: the four
// panes, the active pane and the pane count, the pending file, the control
// row's state (slider, time text, play and sound buttons), the one-second
// position timer that loops every file, seeking with the slider, speed,
// sound, frame step and snapshots.
//
// The view widget calls the actions and shows ControlState afterwards; the
// core tells it through the callbacks when the panes must be laid out again
// or the calendar and the panes change places.
//
// User-interface thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "Clock.h"
#include "PlaybackPane.h"
#include "ReplayerStrings.h"

namespace vimra::replayer {

inline constexpr int kPaneCount = 4;
inline constexpr int kBitmapPlay = 163;
inline constexpr int kBitmapPause = 166;

struct ControlState {
  int sliderMax = 0;  // the range is 0 .. sliderMax
  int sliderPos = 0;
  std::string timeText = "00:00/00:00";
  int playBitmap = kBitmapPlay;  // the play button: play (163) or pause (166)
  uint32_t playTip = IDS_PLAY;
  bool soundPressed = false;
  std::string sliderTip;
};

enum class SnapshotOutcome { NoFile, FolderFailed, Saved, Failed };

struct SnapshotResult {
  SnapshotOutcome outcome = SnapshotOutcome::NoFile;
  std::string path;
};

// "<folder>/Playback/<YYYY_MM_DD>/<hh_mm_ss>.jpg"
std::string SnapshotPath(const std::string& captureFolder, const LocalTime& now);
// "%02d:%02d/%02d:%02d" of a position and a length in seconds.
std::string TimeText(int seconds, int length);

class PlayerCore {
 public:
  explicit PlayerCore(IAVPlayer& player);

  std::function<void()> onLayout;               // pane count or shown pane changed
  std::function<void(bool panes)> onShowPanes;  // the panes (true) or the calendar
  std::function<void(int pane)> onRepaintPane;

  PlaybackPane& Pane(int i) { return *panes_[static_cast<size_t>(i)]; }
  const PlaybackPane& Pane(int i) const { return *panes_[static_cast<size_t>(i)]; }
  PlaybackPane& ActivePane() { return Pane(active_); }
  int Active() const { return active_; }
  int PaneCount() const { return paneCount_; }
  bool PanesVisible() const { return panesVisible_; }
  int ActiveLength() const { return activeLength_; }
  bool Dragging() const { return dragging_; }
  const std::string& PendingFile() const { return pending_; }
  void SetPendingFile(const std::string& path) { pending_ = path; }
  const ControlState& Controls() const { return controls_; }

  // The buttons, on the active pane.
  void PlayButton();
  void StopButton();
  void SlowerButton() { ActivePane().Slower(); }
  void FasterButton() { ActivePane().Faster(); }
  void StepButton() { ActivePane().Step(); }
  void SoundButton();
  SnapshotResult Snapshot(const std::string& captureFolder, const LocalTime& now);
  // The pane menu's "stop all playback".
  void StopAll();

  // 1044: makes pane i the active one.
  void SelectPane(int i);
  // 1045: one pane (pane i alone) or four.
  void TogglePaneCount(int i);
  // The panes (true) or the calendar in the view's upper area.
  void ShowPanes(bool panes);

  // A file from a list (result list, downloaded list, a download already
  // present): the panes come back and the active pane plays it.
  void PlayLocalFile(const std::string& path);
  // A file handed over from outside (command line, shared block, the open
  // button): it goes to the active pane when that has no file open, else to
  // the next pane without one (replacing the active pane's file when all
  // four play, or in one-pane mode), which becomes the active pane.
  void HandOverFile(const std::string& path);
  // A result row dropped on pane i; the result of its Play action.
  int PlayDropped(int pane, const std::string& path);

  // The one-second timer: the active pane's position and the end of every
  // pane's file, which starts it again.
  void OnTimer();
  // The slider (only with a file in the active pane): a position while the
  // thumb is dragged, the release (or a key's move), the value under the
  // mouse for the tool tip.
  void OnSliderMoving(int position);
  void OnSliderReleased(int position);
  void OnSliderHover(int value);

 private:
  void ShowPlayResult(int result);
  void ResetControls();
  void Layout() {
    if (onLayout) onLayout();
  }

  IAVPlayer& player_;
  std::array<std::unique_ptr<PlaybackPane>, kPaneCount> panes_;
  int paneCount_ = kPaneCount;
  int active_ = 0;
  bool panesVisible_ = true;
  std::string pending_;
  int activeLength_ = 0;
  int lastSeek_ = -1;
  bool dragging_ = false;
  bool resumeAfterDrag_ = false;
  ControlState controls_;
};

}  // namespace vimra::replayer
