// Threads: the OV_* calls come from the user-interface thread. The
// library's notification callback runs on a replay client's reader thread:
// under gEndedMu it looks the client up and sets its ended flag, nothing
// more. A client leaves the map before it is closed, so a late
// notification of a closed client finds nothing.
#include "OVAVPlayer.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Vidlink.h"

namespace vimra {

namespace {

// Each open replay client's ended flag, shared with its File, so either the map or the File keeps
// the flag alive on its own.
std::mutex gEndedMu;
std::map<OVNET_HANDLE, std::shared_ptr<std::atomic<bool>>> gEnded;  // guarded by gEndedMu

// Only a replay-class notice with value 0 marks an end; any other class or value returns 0 without
// taking the lock.
int OnLibraryNotice(OVNET_HANDLE handle, int32_t evtClass, int32_t value, uintptr_t) {
  if (evtClass != OVNET_EVT_REPLAY || value != 0) return 0;
  std::lock_guard<std::mutex> lock(gEndedMu);
  const auto it = gEnded.find(handle);
  if (it != gEnded.end()) it->second->store(true);
  return 0;
}

// A JPEG file is complete once it ends with the end-of-image marker.
bool IsCompleteJpeg(const char* path) {
  // The file is opened afresh on each call; a file shorter than two bytes fails the seek or the
  // read and counts as incomplete.
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char tail[2] = {0, 0};
  const bool ok = std::fseek(f, -2, SEEK_END) == 0 && std::fread(tail, 1, 2, f) == 2;
  std::fclose(f);
  return ok && tail[0] == 0xFF && tail[1] == 0xD9;
}

}  // namespace

// One open record: its replay client, the last step OV_SetSpeed set (kept here, not asked of the
// library), and the ended flag also held in gEnded.
struct COVAVPlayer::File {
  OVNET_HANDLE client = nullptr;
  int speed = 0;
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

COVAVPlayer::~COVAVPlayer() { OV_Free(); }

int COVAVPlayer::OV_Initial(int) {
  // A failed startup leaves started_ false, so the next call tries again; OnLibraryNotice then
  // receives the notices of every client.
  if (!started_) started_ = OVNET_Startup(0, 0, &OnLibraryNotice, 0) != 0;
  return started_ ? 0 : -1;
}

int COVAVPlayer::OV_Free() {
  std::map<AVHandle, std::shared_ptr<File>> files;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The table is taken out under mu_ so that the clients are closed without holding it.
    files.swap(files_);
  }
  for (auto& [handle, file] : files) {
    {
      std::lock_guard<std::mutex> lock(gEndedMu);
      // Each client leaves gEnded before it is closed, as in OV_CloseFile.
      gEnded.erase(file->client);
    }
    OVNET_CloseFile(file->client);
  }
  // Cleanup runs only after a successful startup; a later OV_Initial starts the library again.
  if (started_) OVNET_Cleanup();
  started_ = false;
  return 0;
}

std::shared_ptr<COVAVPlayer::File> COVAVPlayer::Find(AVHandle handle) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second;
}

int COVAVPlayer::OV_OpenFile(const char* path, AVHandle* handle) {
  if (!path || !*path || !handle) return -1;
  // Paused and without a window until OV_Play names one.
  OVNET_HANDLE client = OVNET_OpenFile(path, nullptr, 1);
  if (!client) return -1;
  auto file = std::make_shared<File>();
  file->client = client;
  {
    std::lock_guard<std::mutex> lock(gEndedMu);
    // Registered before the handle is given out, so an end notice that comes right after opening
    // is not lost.
    gEnded[client] = file->ended;
  }
  std::lock_guard<std::mutex> lock(mu_);
  *handle = nextHandle_++;
  files_[*handle] = file;
  return 0;
}

int COVAVPlayer::OV_GetFileTime(AVHandle handle, int* seconds) {
  const auto file = Find(handle);
  if (!file || !seconds) return -1;
  *seconds = OVNET_ReplayTotalTime(file->client);
  return 0;
}

int COVAVPlayer::OV_StopSound(AVHandle handle) {
  const auto file = Find(handle);
  return file && OVNET_ClientStopAudio(file->client) ? 0 : -1;
}

int COVAVPlayer::OV_PlaySound(AVHandle handle) {
  const auto file = Find(handle);
  return file && OVNET_ClientPlayAudio(file->client) ? 0 : -1;
}

int COVAVPlayer::OV_Play(AVHandle handle, WindowHandle window) {
  const auto file = Find(handle);
  if (!file) return -1;
  OVNET_ClientSetWnd(file->client, reinterpret_cast<OVNET_HWND>(window));
  return OVNET_ReplayContinue(file->client) ? 0 : -1;
}

int COVAVPlayer::OV_SetSpeed(AVHandle handle, int step) {
  const auto file = Find(handle);
  if (!file) return -1;
  // The library moves one step at a time from normal speed.
  step = std::clamp(step, -4, 4);
  // When the reset fails, the step kept from before stays as it was.
  if (!OVNET_SpeedNormal(file->client)) return -1;
  for (int i = 0; i < step; ++i) OVNET_SpeedFast(file->client);
  for (int i = 0; i > step; --i) OVNET_SpeedSlow(file->client);
  file->speed = step;
  return 0;
}

int COVAVPlayer::OV_GetSpeed(AVHandle handle, int* step) {
  const auto file = Find(handle);
  if (!file || !step) return -1;
  *step = file->speed;
  return 0;
}

int COVAVPlayer::OV_Pause(AVHandle handle, int pause) {
  const auto file = Find(handle);
  if (!file) return -1;
  return (pause ? OVNET_ReplayPause(file->client) : OVNET_ReplayContinue(file->client)) ? 0 : -1;
}

int COVAVPlayer::OV_GetPlayTime(AVHandle handle, int* seconds) {
  const auto file = Find(handle);
  if (!file || !seconds) return -1;
  *seconds = file->ended->load() ? OVNET_ReplayTotalTime(file->client) : OVNET_ReplayCurTime(file->client);
  return 0;
}

int COVAVPlayer::OV_SetPlayTime(AVHandle handle, int seconds) {
  const auto file = Find(handle);
  if (!file) return -1;
  // Cleared before the seek, even when the seek then fails.
  file->ended->store(false);
  return OVNET_ReplaySeek(file->client, seconds) ? 0 : -1;
}

int COVAVPlayer::OV_OneByOne(AVHandle handle) {
  const auto file = Find(handle);
  return file && OVNET_ReplayStepByStep(file->client) ? 0 : -1;
}

int COVAVPlayer::OV_Snapshot(AVHandle handle, const char* path, int) {
  const auto file = Find(handle);
  if (!file || !path || !*path) return -1;
  // A picture of the same second is replaced, not mistaken for the new one.
  std::remove(path);
  if (!OVNET_ClientCapturePicture(file->client, path)) return -1;
  // Polls every 10 ms, about 300 times in the 3000 ms limit, until the file ends with the
  // end-of-image marker; running out of time gives -1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSnapshotWaitMs);
  while (!IsCompleteJpeg(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

int COVAVPlayer::OV_Refresh(AVHandle handle) {
  const auto file = Find(handle);
  return file && OVNET_ClientRefreshWnd(file->client) ? 0 : -1;
}

int COVAVPlayer::OV_CloseFile(AVHandle handle) {
  std::shared_ptr<File> file;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // An unknown or already closed handle gives -1 and touches nothing.
    const auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    file = it->second;
    files_.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(gEndedMu);
    gEnded.erase(file->client);
  }
  // Closed only after it has left both maps, so a notice that arrives late finds nothing to mark.
  OVNET_CloseFile(file->client);
  return 0;
}

}  // namespace vimra
