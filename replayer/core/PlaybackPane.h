// One playback pane of the player: its file in the player engine and the
// flags that make its states.
//
//   empty    no handle, no path           -> playing (a Play action opens a file)
//   playing  handle, playing 1, paused 0  -> paused (Play on the same file),
//                                            stopped, a new file, restarted at the end
//   paused   handle, playing 0, paused 1  -> playing, stopped, a new file
//   stopped  no handle, stopped 1, path kept -> playing (the path, or a new file)
//
// A file that does not open (engine refusal, no length, length 0) leaves the
// pane exactly as it was: the new file is opened before the old one closes.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "OVAVPlayer.h"

namespace vimra::replayer {

// Longest path the engine takes.
inline constexpr size_t kMaxPlayPath = 259;

class PlaybackPane {
 public:
  PlaybackPane(IAVPlayer& player, int index) : player_(player), index_(index) {}

  void SetVideoWindow(WindowHandle window) { video_ = window; }
  // Called when the pane's look changes with its file (background shown or
  // not).
  void SetRepaint(std::function<void()> repaint) { repaint_ = std::move(repaint); }

  // Opens `path`, mutes it and plays it into the video window at the pane's
  // speed step; on success the path becomes the pane's file and title.
  bool Open(const std::string& path);
  // The pane's own file from the start again (the end of a file that is not
  // in the active pane); path, title and has-file flag stay.
  void Reopen();
  // Closes the file; the path and the sound flag stay.
  void Stop();
  // 0 nothing plays, 1 playing, 2 paused.
  int PlayAction(const std::string& path);

  // Speed step one down (-4 at least) or up (4 at most); 0 without a file.
  void Slower();
  void Faster();
  void Step();
  // Sound on or off; the flag afterwards.
  bool ToggleSound();

  int Index() const { return index_; }
  AVHandle Handle() const { return handle_; }
  bool Stopped() const { return stopped_; }
  bool Paused() const { return paused_; }
  bool Playing() const { return playing_; }
  bool Sound() const { return sound_; }
  bool HasFile() const { return hasFile_; }
  bool Selected() const { return selected_; }
  void SetSelected(bool selected) { selected_ = selected; }
  int Length() const { return handle_ ? length_ : 0; }
  int Speed() const { return speed_; }
  const std::string& Path() const { return path_; }
  const std::string& Title() const { return title_; }

  IAVPlayer& Player() { return player_; }

 private:
  // Opens a new handle; on success the old one is closed and replaced.
  bool OpenHandle(const std::string& path);
  void Repaint() {
    if (repaint_) repaint_();
  }

  IAVPlayer& player_;
  const int index_;
  WindowHandle video_ = 0;
  std::function<void()> repaint_;

  AVHandle handle_ = 0;
  bool stopped_ = false;
  bool paused_ = false;
  bool playing_ = false;
  bool sound_ = false;
  bool hasFile_ = false;
  bool selected_ = false;
  int length_ = 0;
  int speed_ = 0;
  std::string path_;
  std::string title_;
};

}  // namespace vimra::replayer
