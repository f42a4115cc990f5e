// Devices that arrive without a dialog: those the search tool hands over,
// and those announced by the two window messages below. Each becomes a new
// video server (with its channels) or IP camera in the device store, with
// the default account of automatically added devices. The main frame owns
// one adder and hands it the hand-over's records and the two messages.
//
// Threads: user-interface thread only, like the device store.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DeviceStore.h"
#include "SearchDeviceRecord.h"
#include "Window.h"

namespace vimra {

// wParam an IPv4 address (first octet in bits 31-24), lParam the packed
// word: bits 0-3 channel count, 4-7 device type, 8-31 RTSP port.
inline constexpr uint32_t WM_ADD_SEARCHED_DEVICE = WM_USER + 200;
// wParam the camera's IPv4 address, lParam the relay server's.
inline constexpr uint32_t WM_AUTO_ADD_CAMERA = WM_USER + 500;

// The account every automatically added device gets. It is a setting:
// "Data/auto-account" in the program folder, the user name on its first
// line and the password on its second, readable by the suite's user only;
// without the file both are "vorpa".
struct AutoAddAccount {
  std::string user = "vorpa";
  std::string password = "vorpa";
};
std::string AutoAddAccountPath();
AutoAddAccount LoadAutoAddAccount();

class FoundDeviceAdder {
 public:
  explicit FoundDeviceAdder(DeviceStore& store);
  FoundDeviceAdder(DeviceStore& store, AutoAddAccount account);

  // One record of a hand-over: skipped when a device with an IPv4 address
  // host already has its address and RTSP port (the log pane says so), or
  // when its type is neither 1 nor 3.
  void AddSearchedDevice(const SearchDeviceRecord& record);
  // The records of one hand-over in order, each logged by name.
  void AddHandedOver(const std::vector<SearchDeviceRecord>& records);
  void AddFoundDevice(uint32_t address, uint32_t packed);
  // A camera reached through the relay server; added even when its address
  // is known already.
  void AddAutoCamera(uint32_t cameraAddress, uint32_t relayAddress);

  // WM_ADD_SEARCHED_DEVICE and WM_AUTO_ADD_CAMERA: true when `msg` was one
  // of them (the caller passes both on to the default handling after).
  bool OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

 private:
  struct NewDevice {
    int type = 0;
    int channels = 0;
    int32_t rtspPort = 0;
    uint32_t address = 0;
    std::string name;
    bool liveStreamMode = false;  // live view on the second stream
    bool viaRelay = false;
    uint32_t relayAddress = 0;
  };
  // True when a device with an IPv4 address host has this address and RTSP
  // port; the skip is then written to the operation log under `name` (or
  // the address alone).
  bool IsKnown(uint32_t address, int32_t rtspPort, const std::string& name);
  void Create(const NewDevice& spec);
  std::string RandomName(uint32_t address);

  DeviceStore& store_;
  const AutoAddAccount account_;
  std::mt19937 random_;
};

}  // namespace vimra
