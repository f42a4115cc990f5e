// The add-device dialog's fields and rules, without widgets: the defaults,
// the type and channel count lists, the host and relay fields, and the
// checks of OK.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DeviceFormRules.h"
#include "DeviceInfo.h"

namespace vimra {

// What the dialog's controls hold.
struct AddDevFields {
  std::string name;
  int typeEntry = 0;  // 0 "DVS", 1 "IPCAMERA"
  std::vector<std::string> channelEntries{"1", "2", "3", "4"};
  int channelEntry = 3;  // channel count - 1
  bool channelListEnabled = true;
  int transferEntry = 1;  // "UDP", "TCP"; kept, never used
  std::string user;
  std::string password;
  HostFields host;
  std::string rtspPort = "554";
  std::string relayPort = "554";
};

// What the configuration pane reads after OK.
struct AddDevValues {
  int32_t type = kTypeDvs;  // or kTypeIpCamera
  int channelCount = 4;     // a video server's; not used for an IP camera
  std::string name;         // trimmed
  HostFields host;
  uint32_t rtspPort = 554;  // any unsigned number
  std::string user;
  std::string password;
  uint32_t relayPort = 554;  // any unsigned number
};

class AddDevForm {
 public:
  // The name proposed for the device: "devide %d" of the device ID counter.
  explicit AddDevForm(uint32_t deviceIdCounter);

  // Selection changes of the type, channel count and transfer lists.
  void SelectType(int entry);
  void SelectChannelCount(int index);
  void SelectTransfer(int index);

  // OK: reads the fields and checks them in the dialog's order. nullopt
  // when they pass (Values() then holds them), else why not.
  Refusal Accept(const NameFree& nameFree);
  const AddDevValues& Values() const { return values_; }

  AddDevFields fields;
  HostEnabling enabling;

 private:
  AddDevValues values_;
};

}  // namespace vimra
