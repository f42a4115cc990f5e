// The record file player engine of the record player: open a record file,
// play it into a window, pause, step, change the speed, seek, snapshot.
// Every call returns 0 on success; handles are small positive integers.
//
// IAVPlayer is what the player's panes call; COVAVPlayer plays through the
// stream library's replay clients (libvidlink), tests give the panes a fake.
//
// A file has ended when the library tells so (replay notification 0) or when
// the played time reaches the length: from then on OV_GetPlayTime gives the
// length, so the caller's end-of-file rule sees the end either way; a seek
// clears it.
//
// Threads: the calls belong to the user-interface thread; the library's
// notification arrives on its own threads and only marks the file ended.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Window.h"

namespace vimra {

using AVHandle = int32_t;

class IAVPlayer {
 public:
  virtual ~IAVPlayer() = default;
  virtual int OV_Initial(int reserved) = 0;
  virtual int OV_Free() = 0;
  // Opens a record file (UTF-8 path) paused and without a window.
  virtual int OV_OpenFile(const char* path, AVHandle* handle) = 0;
  // The length in whole seconds.
  virtual int OV_GetFileTime(AVHandle handle, int* seconds) = 0;
  virtual int OV_StopSound(AVHandle handle) = 0;
  virtual int OV_PlaySound(AVHandle handle) = 0;
  // Renders into the window and plays.
  virtual int OV_Play(AVHandle handle, WindowHandle window) = 0;
  // Speed steps -4 (a sixteenth) .. 4 (sixteen times); 0 normal.
  virtual int OV_SetSpeed(AVHandle handle, int step) = 0;
  virtual int OV_GetSpeed(AVHandle handle, int* step) = 0;
  // 1 pauses, 0 plays on.
  virtual int OV_Pause(AVHandle handle, int pause) = 0;
  virtual int OV_GetPlayTime(AVHandle handle, int* seconds) = 0;
  virtual int OV_SetPlayTime(AVHandle handle, int seconds) = 0;
  // Shows the next picture and holds.
  virtual int OV_OneByOne(AVHandle handle) = 0;
  // Saves the picture on show as a JPEG file at `path` (its folders made).
  virtual int OV_Snapshot(AVHandle handle, const char* path, int reserved) = 0;
  virtual int OV_Refresh(AVHandle handle) = 0;
  virtual int OV_CloseFile(AVHandle handle) = 0;
};

// Over libvidlink's replay clients. One per process (the library's
// notification callback is process-wide).
class COVAVPlayer : public IAVPlayer {
 public:
  // How long OV_Snapshot waits for the library to write the picture; the
  // display saves the next picture it handles, or the held one while paused.
  static constexpr int kSnapshotWaitMs = 3000;

  COVAVPlayer() = default;
  ~COVAVPlayer() override;

  int OV_Initial(int reserved) override;
  int OV_Free() override;
  int OV_OpenFile(const char* path, AVHandle* handle) override;
  int OV_GetFileTime(AVHandle handle, int* seconds) override;
  int OV_StopSound(AVHandle handle) override;
  int OV_PlaySound(AVHandle handle) override;
  int OV_Play(AVHandle handle, WindowHandle window) override;
  int OV_SetSpeed(AVHandle handle, int step) override;
  int OV_GetSpeed(AVHandle handle, int* step) override;
  int OV_Pause(AVHandle handle, int pause) override;
  int OV_GetPlayTime(AVHandle handle, int* seconds) override;
  int OV_SetPlayTime(AVHandle handle, int seconds) override;
  int OV_OneByOne(AVHandle handle) override;
  int OV_Snapshot(AVHandle handle, const char* path, int reserved) override;
  int OV_Refresh(AVHandle handle) override;
  int OV_CloseFile(AVHandle handle) override;

 private:
  struct File;
  std::shared_ptr<File> Find(AVHandle handle);

  std::mutex mu_;  // guards files_ and nextHandle_
  std::map<AVHandle, std::shared_ptr<File>> files_;
  AVHandle nextHandle_ = 1;
  bool started_ = false;
};

}  // namespace vimra
