// Stand-ins for the live-view tests: a camera whose stream operations only
// record what the grid asked of them, and a main frame that answers the
// grid's questions from a device map and a list of panes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CIDevice.h"
#include "CVideoPane.h"
#include "DeviceStore.h"
#include "ILiveViewHost.h"

namespace vimra::test {

inline DeviceInfo CameraInfo(uint32_t id, const std::string& name, int playStream, int recStream) {
  DeviceInfo info;
  info.Type = 3;
  info.ID = id;
  info.Name = name;
  info.PlayStreamMode = playStream;
  info.RecStreamMode = recStream;
  return info;
}

// A camera whose links are simulated: StartView opens the view, StopView
// ends it; every stream operation is written to `calls` as "Name arg",
// where a window is written as "w<index of the player's display>" by the
// test's naming function, else its number.
class FakeCamera : public CIPCamera {
 public:
  FakeCamera(uint32_t id, const std::string& name, int playStream = 0, int recStream = 0)
      : CIPCamera(CameraInfo(id, name, playStream, recStream)) {}

  int StartView(WindowHandle window, int paneCount) override {
    calls.push_back("StartView " + std::to_string(window) + " " + std::to_string(paneCount));
    viewOpen = true;
    viewWnd = window;
    return startResult;
  }
  int StopView() override {
    calls.push_back("StopView");
    viewOpen = false;
    viewWnd = 0;
    return 1;
  }
  int SetViewWnd(WindowHandle window) override {
    calls.push_back("SetViewWnd " + std::to_string(window));
    viewWnd = window;
    return 1;
  }
  int SetRecordWnd(WindowHandle window) override {
    calls.push_back("SetRecordWnd " + std::to_string(window));
    recordWnd = window;
    return 0;
  }
  int32_t GetState(int) override { return viewOpen ? state : kStateNoClient; }
  int IsViewOpen() const override { return viewOpen ? 1 : 0; }
  int32_t IsRecording() const override { return recording ? 1 : 0; }
  int32_t IsAudioOn() const override { return audio ? 1 : 0; }
  int32_t OpenAudio(int on) override {
    calls.push_back(on ? "OpenAudio 1" : "OpenAudio 0");
    audio = on != 0;
    return 1;
  }
  int32_t OpenTalk(int on) override {
    calls.push_back(on ? "OpenTalk 1" : "OpenTalk 0");
    return 1;
  }
  int32_t GetClientParam(OVNET_ClientParam*) override { return 0; }
  int Disconnect(int link) override {
    calls.push_back("Disconnect " + std::to_string(link));
    return 1;
  }

  std::vector<std::string> calls;
  bool viewOpen = false;
  bool recording = false;
  bool audio = false;
  int32_t state = kStatePlaying;
  int startResult = 1;
  WindowHandle viewWnd = 0;
  WindowHandle recordWnd = 0;
};

// The main frame as the grid sees it.
class FakeHost : public ILiveViewHost {
 public:
  bool InPatrolPlay() override { return patrol; }
  bool PatrolPaused() override { return paused; }
  CIDevice* GetDevice(uint32_t id) override {
    auto it = devices.find(id);
    return it == devices.end() ? nullptr : it->second.get();
  }
  CVideoPlayer* FindDevicePlayer(CIDevice* device) override {
    for (CVideoPane* pane : panes)
      if (CVideoPlayer* p = pane->FindPlayerOfDevice(device)) return p;
    return nullptr;
  }
  void StopAllViews() override { calls.push_back("StopAllViews"); }
  CGuiTabWnd* MainViewTabs() override { return tabs; }
  CPopWndPane* PopOutWindow() override { return pop; }
  void RepaintMainWindow() override {}
  void StartPatrol(CVideoPane*) override { calls.push_back("StartPatrol"); }
  void PatrolCommand(CVideoPane*, int command) override { calls.push_back("Patrol " + std::to_string(command)); }
  uint32_t PatrolDwellMs(int, int) override { return 10000; }
  void SetGroupItemImage(int screen, int slot, int image) override {
    calls.push_back("GroupImage " + std::to_string(screen) + " " + std::to_string(slot) + " " + std::to_string(image));
  }
  int CurrentGroupMemberCount(CVideoPane*) override { return groupMembers; }
  void SaveGroupOrder(CVideoPane*) override { calls.push_back("SaveGroupOrder"); }
  void RefreshImageSliders(CIDevice*) override { calls.push_back("RefreshImageSliders"); }
  IPtzHost* PtzDragHost() override { return ptz; }
  int32_t PtzDragSpeed() override { return 31; }

  FakeCamera* Add(std::unique_ptr<FakeCamera> camera) {
    FakeCamera* raw = camera.get();
    devices[camera->GetID()] = std::move(camera);
    return raw;
  }

  DeviceMap devices;
  std::vector<CVideoPane*> panes;
  std::vector<std::string> calls;
  bool patrol = false;
  bool paused = false;
  int groupMembers = 0;
  CGuiTabWnd* tabs = nullptr;
  CPopWndPane* pop = nullptr;
  IPtzHost* ptz = nullptr;
};

}  // namespace vimra::test
