// A device page's fields and rules, without widgets: what the IP camera,
// video server and channel pages show of a device, the checks of Save and
// the setters each page writes.
//
// A page remembers the ID of the device it shows, never the object, and
// looks it up at Save: a device deleted meanwhile is simply not found.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DeviceFormRules.h"

namespace vimra {

class CIDevice;

enum class PageKind { kIpCamera, kDvs, kChannel };

// What a page's controls hold; lists hold the selected entry (-1 none).
struct PageFields {
  std::string name;
  HostFields host;
  std::string rtspPort;
  std::string relayPort;
  std::string channelNum;
  std::string user;
  std::string password;
  std::string describe;
  int protocol = -1;
  int motionTrigger = -1;
  int inputTrigger = -1;
  int schedule = -1;
  int playStream = -1;
  int recStream = -1;
  int channelCount = -1;
  bool operator==(const PageFields&) const = default;
};

// What Save needs of the configuration pane.
struct PageHost {
  std::function<CIDevice*(uint32_t id)> lookup;
  NameFree nameFree;
  // Stores the device (the pane's SaveDevice).
  std::function<void(CIDevice*)> saveDevice;
};

class DevicePageForm {
 public:
  // The schedule and linkage lists as the page fills them once.
  DevicePageForm(PageKind kind, ChoiceList schedules, ChoiceList triggers);

  PageKind Kind() const { return kind_; }
  const ChoiceList& Schedules() const { return schedules_; }
  const ChoiceList& Triggers() const { return triggers_; }
  const ChoiceList& Streams() const { return streams_; }
  // "RTSP-UDP", "RTSP-TCP" (the video server page's hidden "UDP", "TCP").
  const ChoiceList& Protocols() const { return protocols_; }
  int NameLimit() const;

  // Takes the device for editing (its change mask cleared) and fills the
  // fields; Save is off. The IP camera page drops a schedule that is no
  // longer in the list. A null device changes nothing.
  void Show(CIDevice* device);
  uint32_t DeviceId() const { return deviceId_; }
  // The page no longer shows a device (it was deleted).
  void Forget() { deviceId_ = 0; }

  void FieldChanged() { saveEnabled_ = true; }
  bool SaveEnabled() const { return saveEnabled_; }

  // Save: checks the fields, writes them through the device's setters and
  // hands the device to the pane. nullopt when saved or when no device is
  // shown; a refusal writes nothing.
  Refusal Save(const PageHost& host);

  PageFields fields;
  HostEnabling enabling;

 private:
  Refusal ReadFields(uint32_t* rtspPort, uint32_t* relayPort, uint32_t* channelNum) const;
  void Write(CIDevice* device, const std::string& name, uint32_t rtspPort, uint32_t relayPort,
             uint32_t channelNum) const;

  PageKind kind_;
  ChoiceList schedules_;
  ChoiceList triggers_;
  ChoiceList streams_;
  ChoiceList protocols_;
  uint32_t deviceId_ = 0;
  bool saveEnabled_ = false;
};

}  // namespace vimra
