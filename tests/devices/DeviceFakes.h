// Stand-ins for the device tests: a main frame that records what the
// device code asks of it, and a stream library table that records the
// calls and either answers itself (fake handles) or passes them on to the
// library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CIDevice.h"
#include "IMainFrame.h"
#include "VidlinkCalls.h"

namespace vimra::test {

// An IP camera on the device simulator at 127.0.0.1 with the simulator's
// default account.
inline DeviceInfo SimulatorCamera(uint32_t id, const std::string& name, uint16_t port, int channel = 1) {
  DeviceInfo info;
  info.Type = kTypeIpCamera;
  info.ID = id;
  info.Name = name;
  info.Host = "127.0.0.1";
  info.RtspPort = port;
  info.User = "admin";
  info.Password = "12345";
  info.ChannelNum = channel;
  return info;
}

class FakeMainFrame : public IMainFrame {
 public:
  // "Name id [args]" of every call but the view states and messages.
  std::vector<std::string> calls;
  std::vector<std::pair<CIDevice*, int>> viewStates;
  std::vector<std::string> messages;
  std::vector<OperationLogEntry> log;
  int screens = 2;
  uint32_t groupMember = kNoGroupMember;

  // How often a call starting with `prefix` was made.
  int Count(const std::string& prefix) const;

  void SendDeviceViewState(CIDevice* device, int state) override { viewStates.emplace_back(device, state); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  int ScreenCount() override { return screens; }
  void StopLiveView(int screen, CIDevice* device) override;
  void UpdateDeviceCaption(CIDevice* device) override { Add("UpdateDeviceCaption", device); }
  void ReconnectDevice(CIDevice* device, int live, int record) override;
  void SetDeviceRecord(CIDevice* device, int on, int silent) override;
  void SetPopupTitle(uint32_t id, const std::string& name) override;
  void ClosePopupsOfDevice(uint32_t id) override { Add("ClosePopupsOfDevice " + std::to_string(id)); }
  void DeleteMapIconsOfDevice(uint32_t id) override { Add("DeleteMapIconsOfDevice " + std::to_string(id)); }
  void TreeAddDevice(CIDevice* device) override { Add("TreeAddDevice", device); }
  void TreeRenameDevice(CIDevice* device) override { Add("TreeRenameDevice", device); }
  void TreeRemoveDevice(CIDevice* device) override { Add("TreeRemoveDevice", device); }
  void ListAddDevice(CIDevice* device) override { Add("ListAddDevice", device); }
  void ListUpdateDevice(CIDevice* device, int kind, int value) override;
  void ListRemoveDevice(CIDevice* device) override { Add("ListRemoveDevice", device); }
  uint32_t FindGroupMember(uint32_t) override { return groupMember; }
  void RenameGroupMember(uint32_t member, CIDevice* device) override;
  int RemoveDeviceFromGroups(uint32_t id) override;
  void AddOperationLog(const OperationLogEntry& entry) override { log.push_back(entry); }

 private:
  void Add(const std::string& call) { calls.push_back(call); }
  void Add(const std::string& name, CIDevice* device, const std::string& args = "");
};

// The recorded stream library. One instance at a time; it puts its table
// in force while it lives.
class FakeVidlink {
 public:
  struct Call {
    std::string name;
    int client;    // fake client number (1, 2, ...), 0 for a null handle, -1 for a library handle
    intptr_t arg;  // the window, command or first value, when the call has one
  };
  struct TransArgs {
    std::string deviceHost, user, password;
    int32_t devicePort, deviceChannel, useRelay;
  };

  // forward: every call goes on to the library (recorded all the same).
  explicit FakeVidlink(bool forward = false);
  ~FakeVidlink();
  FakeVidlink(const FakeVidlink&) = delete;
  FakeVidlink& operator=(const FakeVidlink&) = delete;
  static FakeVidlink& Current();

  // The answer of a call by name (fake mode); 1 unless set.
  void SetResult(const std::string& name, int32_t result) { results_[name] = result; }
  int32_t Result(const std::string& name) const;
  // GetClientState's answer for a fake client.
  int32_t clientState = 0;
  // ClientStart and ClientStart_Trans fail (fake mode).
  bool failStarts = false;

  std::vector<Call> calls;
  std::vector<OVNET_ClientInfo> starts;  // every start record, in order
  std::vector<TransArgs> transStarts;
  // Calls named `name`, in order.
  std::vector<Call> CallsOf(const std::string& name) const;
  // The fake client number of a handle.
  int ClientOf(OVNET_HANDLE h) const;

  bool forward;
  OVNET_HANDLE NewHandle();

 private:
  std::map<std::string, int32_t> results_;
  int handles_ = 0;
};

}  // namespace vimra::test
