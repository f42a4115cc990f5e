/*
 * Drives one playback pane on the player engine. It keeps the open handle, the file's length, the
 * speed, the sound state and the play, pause and stop flags, and most controls return early when
 * no handle is open. Open and Reopen both go through OpenHandle, which replaces the current handle
 * only after the new file opens and reports a positive length.
 */
#include "PlaybackPane.h"

namespace vimra::replayer {

bool PlaybackPane::OpenHandle(const std::string& path) {
  // Empty or over-long paths fail before the engine is called.
  if (path.empty() || path.size() > kMaxPlayPath) return false;
  AVHandle handle = 0;
  if (player_.OV_OpenFile(path.c_str(), &handle) != 0) return false;
  int seconds = 0;
  // A file with no length is closed again, so a failed open keeps no handle and the old file keeps
  // playing.
  if (player_.OV_GetFileTime(handle, &seconds) != 0 || seconds <= 0) {
    player_.OV_CloseFile(handle);
    return false;
  }
  if (handle_) {
    player_.OV_CloseFile(handle_);
    paused_ = false;
  }
  handle_ = handle;
  length_ = seconds;
  // Each newly opened file starts muted and playing, at the pane's current speed.
  player_.OV_StopSound(handle_);
  sound_ = false;
  playing_ = true;
  player_.OV_Play(handle_, video_);
  player_.OV_SetSpeed(handle_, speed_);
  return true;
}

bool PlaybackPane::Open(const std::string& path) {
  if (!OpenHandle(path)) return false;
  hasFile_ = true;
  path_ = path;
  title_ = path;
  Repaint();
  return true;
}

void PlaybackPane::Reopen() {
  if (path_.empty()) return;
  stopped_ = false;
  OpenHandle(path_);
}

void PlaybackPane::Stop() {
  if (handle_) {
    player_.OV_CloseFile(handle_);
    handle_ = 0;
    paused_ = false;
  }
  stopped_ = true;
  playing_ = false;
  hasFile_ = false;
  title_.clear();
  Repaint();
}

// Returns 0 when an open failed, 1 when playing and 2 when now paused.
int PlaybackPane::PlayAction(const std::string& path) {
  if (path != path_ && !path.empty()) {
    if (!Open(path)) return 0;
    stopped_ = false;
    return 1;
  }
  if (stopped_) {
    if (!Open(path_)) return 0;
    stopped_ = false;
    return 1;
  }
  if (!handle_) {
    if (!Open(path)) return 0;
    stopped_ = false;
    paused_ = false;
    return 1;
  }
  // Passes 1 to pause when not paused and 0 to resume.
  player_.OV_Pause(handle_, paused_ ? 0 : 1);
  if (playing_) {
    paused_ = true;
    playing_ = false;
    return 2;
  }
  playing_ = true;
  paused_ = false;
  return 1;
}

void PlaybackPane::Slower() {
  if (!handle_) return;
  int step = speed_;
  player_.OV_GetSpeed(handle_, &step);
  // The engine's reported speed takes precedence over speed_. Slower stops at -4 and Faster stops
  // at 4.
  if (step >= -3) speed_ = step - 1;
  player_.OV_SetSpeed(handle_, speed_);
}

void PlaybackPane::Faster() {
  if (!handle_) return;
  int step = speed_;
  player_.OV_GetSpeed(handle_, &step);
  if (step < 4) speed_ = step + 1;
  player_.OV_SetSpeed(handle_, speed_);
}

void PlaybackPane::Step() {
  if (handle_) player_.OV_OneByOne(handle_);
}

bool PlaybackPane::ToggleSound() {
  if (!handle_) return false;
  if (sound_) {
    // sound_ changes only when the engine call succeeds, so the return value follows the engine.
    if (player_.OV_StopSound(handle_) == 0) sound_ = false;
  } else if (player_.OV_PlaySound(handle_) == 0) {
    sound_ = true;
  }
  return sound_;
}

}  // namespace vimra::replayer
