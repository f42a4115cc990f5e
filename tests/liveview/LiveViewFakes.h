// Stand-ins for the live-view tests: a camera whose stream operations only
// record what the grid asked of them, a main frame that answers the grid's
// questions from a device map and a list of panes, and two grids over them.
#pragma once

#include <QApplication>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CIDevice.h"
#include "CVideoPane.h"
#include "ClientFixture.h"
#include "Database.h"
#include "DeviceRequestQueue.h"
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
  int32_t IsTalking() const override { return talking ? 1 : 0; }
  int32_t OpenAudio(int on) override {
    calls.push_back(on ? "OpenAudio 1" : "OpenAudio 0");
    if (!audioResult) return 0;
    audio = on != 0;
    return 1;
  }
  int32_t OpenTalk(int on) override {
    calls.push_back(on ? "OpenTalk 1" : "OpenTalk 0");
    if (!talkResult) return 0;
    talking = on != 0;
    return 1;
  }
  int32_t StartRecord(const std::string& path, int32_t seconds) override {
    calls.push_back("StartRecord " + path + " " + std::to_string(seconds));
    recording = recordResult != 0;
    return recordResult;
  }
  int StopRecord() override {
    calls.push_back("StopRecord");
    recording = false;
    return recordResult;
  }
  int32_t Snapshot(const std::string& path) override {
    calls.push_back("Snapshot " + path);
    return snapshotResult;
  }
  void StartAlarmOut() override { calls.push_back("StartAlarmOut"); }
  void StopAlarmOut() override { calls.push_back("StopAlarmOut"); }
  int32_t GetClientParam(OVNET_ClientParam*) override { return 0; }
  int Disconnect(int link) override {
    calls.push_back("Disconnect " + std::to_string(link));
    return 1;
  }

  std::vector<std::string> calls;
  bool viewOpen = false;
  bool recording = false;
  bool audio = false;
  bool talking = false;
  int audioResult = 1;
  int talkResult = 1;
  int32_t recordResult = 1;
  int32_t snapshotResult = 1;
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
  bool NoUsableRecordDrive() override { return noRecordDrive; }
  std::string NewRecordFileName(CIDevice* device) override {
    return device ? recordFolder + "/" + device->GetName() + ".h264" : std::string();
  }
  std::string NewSnapshotFileName(CIDevice* device) override {
    return device && !snapshotDay.empty() ? "/shots/" + snapshotDay + "/" + device->GetName() + ".jpg" : std::string();
  }
  int32_t RecordFileMinutes() override { return recordMinutes; }
  void OpenFolder(const std::string& folder) override { openedFolders.push_back(folder); }
  // The request runs on a queue thread of its own and its answer comes back
  // through the Qt event queue, as in the frame.
  void RunDeviceRequest(uint32_t deviceId, std::function<int32_t()> work, std::function<void(int32_t)> done) override {
    if (!queue)
      queue = std::make_unique<DeviceRequestQueue>(
          [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
    DeviceRequestQueue::Request request;
    request.work = std::move(work);
    request.done = std::move(done);
    queue->Submit(deviceId, std::move(request));
  }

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
  bool noRecordDrive = false;
  std::string recordFolder = "/records";
  std::string snapshotDay = "2026-12-15";  // empty: no snapshot folder
  int32_t recordMinutes = 30;
  std::vector<std::string> openedFolders;
  std::unique_ptr<DeviceRequestQueue> queue;  // last: its threads end first
};

// Two screens' grids over the stand-in frame with two cameras, Gate (ID
// 10) and Hall (ID 20), shown nowhere yet; the user's rights are set in the
// database.
class TwoPanes : public ClientDbTest {
 protected:
  void SetUp() override {
    ClientDbTest::SetUp();
    for (int screen : {0, 1}) {
      panes_[screen] = std::make_unique<CVideoPane>(&host_);
      panes_[screen]->SetScreen(screen);
      panes_[screen]->resize(640, 480);
      host_.panes.push_back(panes_[screen].get());
    }
    gate_ = host_.Add(std::make_unique<FakeCamera>(10, "Gate"));
    hall_ = host_.Add(std::make_unique<FakeCamera>(20, "Hall"));
  }
  void SetRights(uint32_t rights) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ?", {rights}), 1);
  }

  FakeHost host_;
  std::unique_ptr<CVideoPane> panes_[2];
  FakeCamera* gate_ = nullptr;
  FakeCamera* hall_ = nullptr;
};

}  // namespace vimra::test
