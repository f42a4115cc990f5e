// The device store: the main frame's map of device objects and table
// Device of the system database, kept together. It loads the map at start,
// adds, saves and deletes devices in both places along with the views that
// show them, looks devices up, hands out device IDs and clears references
// to deleted triggers and schedules. The main frame owns one store and
// offers its operations as its own.
//
// Threads: user-interface thread only. The application object's device
// lock is held while the map gains or loses entries; lookups and walks
// take no lock (nobody else changes the map).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CIDevice.h"
#include "COV_SentinelApp.h"
#include "IMainFrame.h"

namespace vimra {

// Device ID to device object, in ascending ID order. Every video server,
// channel and IP camera is an entry of its own; the map owns them.
using DeviceMap = std::map<uint32_t, std::unique_ptr<CIDevice>>;

class DeviceStore {
 public:
  explicit DeviceStore(IMainFrame& frame, COV_SentinelApp& app = theApp);
  ~DeviceStore();
  DeviceStore(const DeviceStore&) = delete;
  DeviceStore& operator=(const DeviceStore&) = delete;

  // Fills the map from the table, once at start. A table that cannot be
  // read leaves the map empty and says so in a message box.
  void LoadDevices();
  // Deletes every device (ending their clients) and empties the map.
  void ClearDevices();

  // Stores a new device (a video server with its channels) in the table and
  // the map, shows it in the tree and the list and logs the operation.
  // 1 on success; 0 leaves table and map as they were and the caller keeps
  // (and deletes) the objects.
  int InsertDevice(CIDevice* device);
  // After an editor changed a device through its setters: refreshes what
  // shows it, reconnects what its change mask asks for and rewrites its row
  // (and a video server's channel rows). The mask is left as it is.
  void UpdateDevice(CIDevice* device);
  // Stops, closes and removes everything that shows the device and its
  // channels, deletes their rows and objects and logs the operation. With
  // updateViews 0 the caller empties the device tree and list itself.
  // Only objects that the map holds are deleted.
  void DeleteDevice(CIDevice* device, int updateViews);

  CIDevice* GetDevice(uint32_t id) const;
  // A copy of the name; empty for an unknown ID.
  std::string GetDeviceName(uint32_t id) const;
  // 1 when no device has exactly this name (case counts).
  int IsDeviceNameFree(const std::string& name) const;

  // A trigger or a schedule was deleted: every channel and IP camera that
  // used it uses none, in memory and in its row.
  void ClearTriggerRefs(int32_t triggerId);
  void ClearScheduleRefs(int32_t scheduleId);
  // Stops every running recording through the screens (right checked).
  void StopAllRecording();

  const DeviceMap& Devices() const { return devices_; }

  // New IDs are (counter + 1) x 10; the load raises the counter to the
  // largest stored ID / 10. 0 when no ID is left.
  uint32_t DeviceIdCounter() const { return idCounter_; }
  uint32_t TakeDeviceId();

  // A row of the operation log: the language text `operationText`, and as
  // detail that text followed by `what`.
  void LogOperation(uint32_t operationText, const std::string& what);

 private:
  // Stops and closes every view of one device before it goes.
  void WithdrawDevice(CIDevice* device);

  IMainFrame& frame_;
  COV_SentinelApp& app_;
  DeviceMap devices_;
  uint32_t idCounter_ = 0;
};

// The channels a video server holds in its places 0 .. ChannelCount - 1.
std::vector<CIDevice*> ChannelsOf(const CIDevice* server);

}  // namespace vimra
