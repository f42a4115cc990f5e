// A player engine for the pane tests: files are known by path with their
// length, the played time is set by the test, and every call is logged.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "OVAVPlayer.h"

namespace vimra::test {

// Logs each call as "<what> <handle>" (open logs its path instead) and answers 0 only for a handle
// that is still open; play time and speed change only through their setters or the test.
class FakeAVPlayer : public IAVPlayer {
 public:
  std::map<std::string, int> lengths;  // a path missing here does not open
  // Holds the handles now open with their paths; OV_CloseFile erases the entry.
  std::map<AVHandle, std::string> open;
  std::map<AVHandle, int> playTime;
  std::map<AVHandle, int> speed;
  std::vector<std::string> calls;
  // Returned by OV_Snapshot whatever the handle is.
  int snapshotResult = 0;
  // Handles count up from 1 and none is handed out twice.
  AVHandle next = 1;

  int OV_Initial(int) override { return 0; }
  int OV_Free() override { return 0; }
  int OV_OpenFile(const char* path, AVHandle* handle) override {
    calls.push_back(std::string("open ") + path);
    // The open is logged before this check, so a failed open still shows, and it leaves *handle
    // unchanged.
    if (!lengths.count(path)) return -1;
    *handle = next++;
    open[*handle] = path;
    playTime[*handle] = 0;
    speed[*handle] = 0;
    return 0;
  }
  int OV_GetFileTime(AVHandle h, int* seconds) override {
    if (!open.count(h)) return -1;
    *seconds = lengths[open[h]];
    return 0;
  }
  int OV_StopSound(AVHandle h) override { return Log("mute", h); }
  int OV_PlaySound(AVHandle h) override { return Log("sound", h); }
  int OV_Play(AVHandle h, WindowHandle) override { return Log("play", h); }
  int OV_SetSpeed(AVHandle h, int step) override {
    speed[h] = step;
    return Log("speed " + std::to_string(step), h);
  }
  int OV_GetSpeed(AVHandle h, int* step) override {
    *step = speed[h];
    return open.count(h) ? 0 : -1;
  }
  int OV_Pause(AVHandle h, int pause) override { return Log(pause ? "pause" : "resume", h); }
  int OV_GetPlayTime(AVHandle h, int* seconds) override {
    *seconds = playTime[h];
    return 0;
  }
  int OV_SetPlayTime(AVHandle h, int seconds) override {
    playTime[h] = seconds;
    return Log("seek " + std::to_string(seconds), h);
  }
  int OV_OneByOne(AVHandle h) override { return Log("step", h); }
  int OV_Snapshot(AVHandle h, const char* path, int) override {
    Log(std::string("snapshot ") + path, h);
    return snapshotResult;
  }
  int OV_Refresh(AVHandle h) override { return Log("refresh", h); }
  int OV_CloseFile(AVHandle h) override {
    // The close is logged and 0 returned even for a handle that was not open.
    Log("close", h);
    open.erase(h);
    return 0;
  }

  // The calls since the last look.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Swapping leaves calls empty, so the next Take holds only later calls.
    out.swap(calls);
    return out;
  }

 private:
  int Log(const std::string& what, AVHandle h) {
    calls.push_back(what + " " + std::to_string(h));
    return open.count(h) ? 0 : -1;
  }
};

}  // namespace vimra::test
