// Stand-ins for the PTZ window tests: a device whose view link and state
// the test sets, and a host that records the device calls and answers
// picture reads itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CIDevice.h"
#include "IPtzHost.h"

namespace vimra::test {

class FakePtzDevice : public CIPCamera {
 public:
  explicit FakePtzDevice(uint32_t id) { info_.ID = id; }
  int viewOpen = 1;
  int32_t state = kStatePlaying;
  int32_t viewing = 1;
  int32_t ptzState = 0;
  int IsViewOpen() const override { return viewOpen; }
  int32_t GetState(int) override { return state; }
  int32_t IsViewing() const override { return viewing; }
  int32_t GetPTZState() const override { return ptzState; }
  void NotePTZSent(int32_t command) override { ptzState = command == 18 ? 1 : 0; }
};

class FakePtzHost : public IPtzHost {
 public:
  struct Sent {
    uint32_t device;
    int32_t command;
    int32_t speed;
    std::chrono::milliseconds pause;
    bool operator==(const Sent&) const = default;
  };
  CIDevice* selected = nullptr;
  std::map<uint32_t, CIDevice*> devices;
  std::vector<Sent> sent;
  std::vector<std::string> picture;  // "set b c s kind", "get"
  uint8_t values[3] = {40, 50, 60};
  bool answerReads = true;

  CIDevice* SelectedDevice() override { return selected; }
  CIDevice* FindDevice(uint32_t id) override {
    auto it = devices.find(id);
    return it == devices.end() ? nullptr : it->second;
  }
  void PTZCommand(CIDevice& d, int32_t command, int32_t speed, std::chrono::milliseconds pause) override {
    sent.push_back({d.GetID(), command, speed, pause});
    d.NotePTZSent(command);  // as a successful send does
  }
  void SetShowParam(CIDevice&, int32_t b, int32_t c, int32_t s, int32_t kind) override {
    picture.push_back("set " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(s) + " " +
                      std::to_string(kind));
  }
  void GetShowParam(CIDevice&, std::function<void(uint8_t, uint8_t, uint8_t)> onValues) override {
    picture.push_back("get");
    if (answerReads) onValues(values[0], values[1], values[2]);
  }
  std::vector<int32_t> Commands() const {
    std::vector<int32_t> out;
    for (const Sent& s : sent) out.push_back(s.command);
    return out;
  }
};

}  // namespace vimra::test
