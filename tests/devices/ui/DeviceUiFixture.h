// Devices for the device window tests: a map of video servers, channels and
// IP cameras built in memory, cameras whose view, recording and stream
// states the test sets, and hooks that record the messages of the windows.
#pragma once

#include <QApplication>
#include <string>
#include <tuple>
#include <vector>

#include "AppMessage.h"
#include "CIDevice.h"
#include "DeviceStore.h"
#include "DeviceWindowHooks.h"
#include "QtApp.h"

namespace vimra::test {

// The view, recording, schedule and stream-state queries return public fields, so a test sets a
// camera's state directly.
class TestCamera : public CIPCamera {
 public:
  int viewOpen = 0;
  int32_t recording = 0;
  int32_t scheduled = 0;
  int32_t state[2] = {0, 0};
  int IsViewOpen() const override { return viewOpen; }
  int32_t IsRecording() const override { return recording; }
  int32_t IsScheduleRecord() const override { return scheduled; }
  // Only links 0 and 1 have a state; any other link reads 0.
  int32_t GetState(int link) override { return link == 0 || link == 1 ? state[link] : 0; }
};

// Owns every device in map. Pointers returned by the Add methods stay valid while this object
// lives.
struct TestDevices {
  DeviceMap map;

  // Channels get ids id+1 up to id+channels and names "name-1" and so on. AddServer(10, ..., 2)
  // therefore also uses ids 11 and 12, so ids given to later devices must not fall in that range.
  CDVS* AddServer(uint32_t id, const std::string& name, const std::string& host, int channels) {
    auto server = std::make_unique<CDVS>();
    server->SetID(id);
    server->SetName(name.c_str());
    server->SetHost(host.c_str());
    CDVS* s = server.get();
    map.emplace(id, std::move(server));
    for (int i = 0; i < channels; ++i) {
      auto channel = std::make_unique<CChannel>();
      channel->SetID(id + 1 + static_cast<uint32_t>(i));
      channel->SetName((name + "-" + std::to_string(i + 1)).c_str());
      channel->SetChannelNum(i + 1);
      // The server and the channel are linked both ways, through AddChannel and SetParent.
      s->AddChannel(channel.get(), -1);
      channel->SetParent(s);
      map.emplace(channel->GetID(), std::move(channel));
    }
    return s;
  }
  TestCamera* AddCamera(uint32_t id, const std::string& name, const std::string& host) {
    auto camera = std::make_unique<TestCamera>();
    camera->SetID(id);
    camera->SetName(name.c_str());
    camera->SetHost(host.c_str());
    // A camera counts as channel 1, which the device list shows in its channel column.
    camera->SetChannelNum(1);
    TestCamera* c = camera.get();
    map.emplace(id, std::move(camera));
    return c;
  }
  // Returns nullptr for an id not in map.
  CIDevice* Get(uint32_t id) const {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second.get();
  }
  DeviceLookup Lookup() const {
    // The lookup captures this, so the TestDevices must outlive every window that holds the
    // lookup.
    return [this](uint32_t id) { return Get(id); };
  }
};

using Message = std::tuple<uint32_t, uintptr_t, intptr_t>;

// send and post calls are kept apart, each as (message, wParam, lParam) in call order. The hooks
// capture this, so the log must outlive the windows using them.
struct MessageLog {
  std::vector<Message> sent, posted;
  DeviceWindowHooks Hooks(DeviceLookup lookup) {
    DeviceWindowHooks h;
    h.lookup = std::move(lookup);
    h.send = [this](uint32_t m, uintptr_t w, intptr_t l) { sent.emplace_back(m, w, l); };
    h.post = [this](uint32_t m, uintptr_t w, intptr_t l) { posted.emplace_back(m, w, l); };
    return h;
  }
};

// The message boxes shown while it lives, answered with `answer`.
struct MessageBoxes {
  std::vector<std::string> shown;
  int answer = 1;
  // answer is read when each box is shown, so a test can change it between commands.
  MessageBoxes() {
    SetMessageHandlerForTest([this](MessageKind, const std::string& text) {
      shown.push_back(text);
      return answer;
    });
  }
  // Removes the handler, so later boxes are no longer answered by this object.
  ~MessageBoxes() { SetMessageHandlerForTest(nullptr); }
};

}  // namespace vimra::test
