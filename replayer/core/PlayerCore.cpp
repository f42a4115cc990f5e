/*
 * Drives the four playback panes for the view. Each button, slider or file action goes to the
 * active pane, or to every pane for StopAll, and ControlState is then rewritten from that pane's
 * Play result, length and flags. Repaints, layout and pane-visibility changes reach the view only
 * through onRepaintPane, onLayout and onShowPanes. active_ is clamped or chosen from the pane
 * range wherever it is set, so ActivePane() is usable in every action. dragging_, resumeAfterDrag_
 * and lastSeek_ are shared by the slider handlers and OnTimer, which leaves all positions alone
 * while a drag runs.
 */
#include "PlayerCore.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vimra::replayer {

std::string SnapshotPath(const std::string& captureFolder, const LocalTime& now) {
  char day[32];
  char time[32];
  std::snprintf(day, sizeof day, "%04d_%02d_%02d", now.year, now.month, now.day);
  std::snprintf(time, sizeof time, "%02d_%02d_%02d", now.hour, now.minute, now.second);
  std::string folder = captureFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/Playback/" + day + "/" + time + ".jpg";
}

std::string TimeText(int seconds, int length) {
  char text[32];
  // Minutes are not wrapped into hours, so 3725 seconds shows as "62:05".
  std::snprintf(text, sizeof text, "%02d:%02d/%02d:%02d", seconds / 60, seconds % 60, length / 60, length % 60);
  return text;
}

PlayerCore::PlayerCore(IAVPlayer& player) : player_(player) {
  for (int i = 0; i < kPaneCount; ++i) {
    panes_[static_cast<size_t>(i)] = std::make_unique<PlaybackPane>(player, i);
    // Each pane's repaint is turned into a call naming the pane's index, captured by value for
    // each pane.
    Pane(i).SetRepaint([this, i] {
      if (onRepaintPane) onRepaintPane(i);
    });
  }
  Pane(0).SetSelected(true);
}

void PlayerCore::ResetControls() {
  controls_.sliderPos = 0;
  controls_.timeText = TimeText(0, 0);
  controls_.playBitmap = kBitmapPlay;
  controls_.playTip = IDS_PLAY;
  controls_.soundPressed = false;
}

void PlayerCore::ShowPlayResult(int result) {
  // Result 0 (nothing plays) leaves the controls exactly as they were; only 1 (playing) and 2
  // (paused) show the pane's length and button.
  if (result != 1 && result != 2) return;
  activeLength_ = ActivePane().Length();
  controls_.sliderMax = activeLength_;
  // A shorter new file must not leave the thumb past the end of the new range.
  controls_.sliderPos = std::min(controls_.sliderPos, activeLength_);
  controls_.playBitmap = result == 1 ? kBitmapPause : kBitmapPlay;
  controls_.playTip = result == 1 ? IDS_PAUSE : IDS_PLAY;
}

void PlayerCore::PlayButton() {
  std::string path = ActivePane().Path();
  // A pane that has never had a file falls back to the last file handed to the core.
  if (path.empty()) path = pending_;
  ShowPlayResult(ActivePane().PlayAction(path));
}

void PlayerCore::StopButton() {
  ActivePane().Stop();
  ResetControls();
}

void PlayerCore::SoundButton() { controls_.soundPressed = ActivePane().ToggleSound(); }

SnapshotResult PlayerCore::Snapshot(const std::string& captureFolder, const LocalTime& now) {
  SnapshotResult result;
  PlaybackPane& pane = ActivePane();
  // Without an open file the result stays NoFile with an empty path.
  if (!pane.Handle()) return result;
  result.path = SnapshotPath(captureFolder, now);
  std::error_code ec;
  // The dated folder is created first; a failure here is reported as FolderFailed before the
  // engine is asked.
  std::filesystem::create_directories(std::filesystem::path(result.path).parent_path(), ec);
  if (ec) {
    result.outcome = SnapshotOutcome::FolderFailed;
    return result;
  }
  const bool saved =
      result.path.size() <= kMaxPlayPath && player_.OV_Snapshot(pane.Handle(), result.path.c_str(), 0) == 0;
  result.outcome = saved ? SnapshotOutcome::Saved : SnapshotOutcome::Failed;
  return result;
}

void PlayerCore::StopAll() {
  for (int i = 0; i < kPaneCount; ++i) Pane(i).Stop();
  ResetControls();
}

void PlayerCore::SelectPane(int i) {
  // In four-pane mode an index past the panes falls back to pane 0; in one-pane mode the index is
  // kept and only clamped below.
  if (i >= paneCount_ && paneCount_ != 1) i = 0;
  ActivePane().SetSelected(false);
  active_ = std::clamp(i, 0, kPaneCount - 1);
  PlaybackPane& pane = ActivePane();
  pane.SetSelected(true);
  if (pane.Handle()) {
    activeLength_ = pane.Length();
    controls_.sliderMax = activeLength_;
    controls_.sliderPos = std::min(controls_.sliderPos, activeLength_);
    // The button shows the action it would take: play for a paused pane, pause otherwise.
    controls_.playBitmap = pane.Paused() ? kBitmapPlay : kBitmapPause;
    controls_.playTip = pane.Paused() ? IDS_PLAY : IDS_PAUSE;
    controls_.soundPressed = pane.Sound();
  } else {
    activeLength_ = 0;
    ResetControls();
  }
}

void PlayerCore::TogglePaneCount(int i) {
  if (paneCount_ == 1) {
    paneCount_ = kPaneCount;
    Layout();
    return;
  }
  // active_ is clamped before SelectPane reads ActivePane(), which deselects the old pane.
  active_ = std::clamp(active_, 0, kPaneCount - 1);
  paneCount_ = 1;
  SelectPane(i);
  Layout();
}

void PlayerCore::ShowPanes(bool panes) {
  panesVisible_ = panes;
  if (onShowPanes) onShowPanes(panes);
}

void PlayerCore::PlayLocalFile(const std::string& path) {
  ShowPanes(true);
  pending_ = path;
  ShowPlayResult(ActivePane().PlayAction(path));
}

void PlayerCore::HandOverFile(const std::string& path) {
  pending_ = path;
  // Without a free pane, or in one-pane mode, the active pane's file is replaced. The search runs
  // forward from the active pane and wraps, so with pane 2 active it tries 3, 0, then 1.
  int target = active_;
  if (paneCount_ != 1 && ActivePane().Handle()) {
    for (int k = 1; k < kPaneCount; ++k) {
      const int i = (active_ + k) % kPaneCount;
      if (!Pane(i).Handle()) {
        target = i;
        break;
      }
    }
  }
  if (target != active_) {
    SelectPane(target);
    Layout();
  }
  ShowPlayResult(ActivePane().PlayAction(path));
}

int PlayerCore::PlayDropped(int pane, const std::string& path) {
  if (pane < 0 || pane >= kPaneCount) return 0;
  const int result = Pane(pane).PlayAction(path);
  // Only a file that actually opened moves the selection to the pane it was dropped on.
  if (result == 1 || result == 2) {
    SelectPane(pane);
    Layout();
  }
  return result;
}

void PlayerCore::OnTimer() {
  for (int i = 0; i < kPaneCount; ++i) {
    PlaybackPane& pane = Pane(i);
    if (!pane.Handle()) continue;
    // While the thumb is dragged no pane is polled, so the slider keeps the dragged position.
    if (dragging_) return;
    int seconds = 0;
    player_.OV_GetPlayTime(pane.Handle(), &seconds);
    if (i == active_) {
      controls_.sliderPos = std::clamp(seconds, 0, controls_.sliderMax);
      controls_.timeText = TimeText(seconds, activeLength_);
      // At the end the active pane is stopped, which keeps its path, and Play opens that path from
      // the start again, so the file loops and the controls are reset and then refilled.
      if (seconds >= activeLength_) {
        StopButton();
        PlayButton();
      }
    } else if (seconds >= pane.Length()) {
      // Panes that are not active loop without touching the controls.
      pane.Reopen();
    }
  }
}

// Pausing while the thumb is dragged keeps the pictures from running away
// under the mouse; a pane that was playing plays on at the release.
void PlayerCore::OnSliderMoving(int position) {
  PlaybackPane& pane = ActivePane();
  if (!pane.Handle()) return;
  if (!dragging_) {
    // The pause state is taken only at the first move of a drag; later moves keep it.
    resumeAfterDrag_ = pane.Playing() && !pane.Paused();
    if (resumeAfterDrag_) player_.OV_Pause(pane.Handle(), 1);
    lastSeek_ = -1;  // a drag back to where the last one ended still seeks
  }
  // Repeated moves to the same value do not seek again.
  if (position != lastSeek_) {
    player_.OV_SetPlayTime(pane.Handle(), position);
    lastSeek_ = position;
  }
  controls_.sliderPos = position;
  controls_.timeText = TimeText(position, activeLength_);
  dragging_ = true;
}

void PlayerCore::OnSliderReleased(int position) {
  PlaybackPane& pane = ActivePane();
  if (dragging_) {
    // Only a pane this drag paused is resumed; a pane paused by the user stays paused.
    if (resumeAfterDrag_ && pane.Handle()) player_.OV_Pause(pane.Handle(), 0);
  } else if (pane.Handle() && position != controls_.sliderPos) {
    // A key moved the thumb: the picture follows it.
    player_.OV_SetPlayTime(pane.Handle(), position);
    lastSeek_ = position;
    controls_.sliderPos = position;
    controls_.timeText = TimeText(position, activeLength_);
  }
  resumeAfterDrag_ = false;
  dragging_ = false;
}

void PlayerCore::OnSliderHover(int value) {
  const PlaybackPane& pane = ActivePane();
  // A stopped pane keeps its path but has no length to show, so the tip is cleared.
  if (!pane.Handle() || pane.Stopped()) {
    controls_.sliderTip.clear();
    return;
  }
  // Values outside the file are clamped, so hovering past the end of a 90-second file shows
  // "01:30".
  const int v = std::clamp(value, 0, activeLength_);
  char tip[16];
  std::snprintf(tip, sizeof tip, "%02d:%02d", v / 60, v % 60);
  controls_.sliderTip = tip;
}

}  // namespace vimra::replayer
