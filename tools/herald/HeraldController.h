// The rules of the broadcast tool's dialog, without widgets: the device
// list and the broadcast list with their pictures, the on-air state and the
// streams, the selected device and what the dialog shows of it, the alarm
// marks, the door poll cursor, and the door, siren and power buttons. The
// dialog (COVTriggerDlg) shows this state and forwards the user's actions
// and its window messages here.
//
// Threads: the user-interface thread only. The audio library's news
// arrives as WM_AUDIO_STATUS, posted to the dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BroadcastDevice.h"
#include "Event.h"

namespace vimra::herald {

// The pictures of both lists, in image-list order.
enum HeraldImage {
  kImageDevice = 0,
  kImageSiren = 1,
  kImageDoorClosed = 2,
  kImageDoorOpen = 3,
  kImageMuted = 4,
  kImageSounding = 5,
  kImageCount = 6
};

// Where the broadcast streams go: the audio library, or a test's fake.
class BroadcastAudio {
 public:
  virtual ~BroadcastAudio() = default;
  // The stream's handle, 0 when it could not be started.
  virtual OVAudioHandle StartStream(BroadcastDevice& device) = 0;
  virtual void StopStream(OVAudioHandle handle) = 0;
};
// The audio library's streams (OVClient2S_Start with the host, the RTSP
// port, the record as context, channel 0).
std::unique_ptr<BroadcastAudio> MakeOVAudioBroadcast();

struct ListRow {
  BroadcastDevice* device = nullptr;
  int image = kImageDevice;
};

// What the dialog shows of the selected device (texts 1021, 1001, 1005,
// 1010) and whether the seven command buttons are enabled.
struct SelectedDisplay {
  std::string name;
  std::string door;
  std::string infrared;
  std::string emergency;
  bool commandsEnabled = false;
};

// What a command button leads to: a text in the status line (cleared after
// 3 s), a message box, or the door state text.
struct CommandOutcome {
  enum class Kind { kNothing, kStatus, kMessage, kDoorText };
  Kind kind = Kind::kNothing;
  uint32_t textId = 0;
};

// Button ids of the door, siren and power commands.
enum CommandButton {
  kGetDoorState = 1002,
  kUnlock = 1003,
  kLock = 1004,
  kSirenOn = 1006,
  kSirenOff = 1007,
  kPowerOn = 1008,
  kPowerOff = 1009,
};

class HeraldController {
 public:
  explicit HeraldController(BroadcastAudio& audio);
  ~HeraldController();
  HeraldController(const HeraldController&) = delete;
  HeraldController& operator=(const HeraldController&) = delete;

  // Reads Broadcast.dat and fills the lists from the open system database
  // (types 1 and 3; the devices whose ids the file lists join the broadcast
  // list). False with the reason when the database could not be read; the
  // rows read so far stay.
  bool Fill(std::string* error);

  const std::vector<ListRow>& DeviceRows() const { return devices_; }
  const std::vector<ListRow>& BroadcastRows() const { return broadcast_; }
  // The column titles: "<text> (<rows>)".
  std::string DeviceTitle() const;
  std::string BroadcastTitle() const;

  // --- the lists
  // Double-click on a device-list row: false when nothing changed (no such
  // row, already in the list, custom.ini not writable).
  bool AddToBroadcast(size_t deviceRow);
  // Double-click on a broadcast-list row.
  bool RemoveFromBroadcast(size_t broadcastRow);
  // "==>>" asks (string 156) only when the lists differ in length; then
  // adds every device in order.
  bool AddAllNeedsAsking() const { return devices_.size() != broadcast_.size(); }
  void AddAll();
  // "<<==" asks (string 158) only when the broadcast list has rows; then
  // removes from the last row up, stopping at one that cannot be removed.
  bool RemoveAllNeedsAsking() const { return !broadcast_.empty(); }
  void RemoveAll();

  // --- the broadcast (button 1014)
  enum class StartStop { kListEmpty, kStarted, kStopped };
  StartStop StartOrStop();
  bool OnAir() const { return onAir_; }
  // WM_AUDIO_STATUS: the row whose record holds the stream shows sounding
  // (code 40) or muted (any other code).
  void AudioStatus(int code, OVAudioHandle stream);

  // --- the selected device
  // A click on a device-list row (none: a click beside the rows).
  void ClickDevice(std::optional<size_t> row);
  BroadcastDevice* Selected() const { return selected_; }
  const SelectedDisplay& Display() const { return display_; }
  CommandOutcome Command(int button);

  // --- alarm marks (WM_COPYDATA): false when ignored (more than 255
  // bytes, or no device has the key)
  bool AlarmMarks(uint64_t marks, const std::string& key);

  // --- WM_DOOR_POLL
  void DoorPoll();
  BroadcastDevice* PollCursor() const { return cursor_; }
  Event& DoorPollEvent() { return doorPollEvent_; }

  // --- WM_DESTROY: writes Broadcast.dat, stops every stream, frees the
  // records. Once; the lists are empty afterwards.
  void Destroy();

 private:
  void RefreshDisplay();
  bool Remove(size_t broadcastRow);

  BroadcastAudio& audio_;
  std::vector<std::unique_ptr<BroadcastDevice>> records_;
  std::vector<ListRow> devices_;
  std::vector<ListRow> broadcast_;
  bool filled_ = false;     // Fill was called
  bool listsRead_ = false;  // and read the devices
  bool onAir_ = false;
  bool destroyed_ = false;
  BroadcastDevice* selected_ = nullptr;
  SelectedDisplay display_;
  BroadcastDevice* cursor_ = nullptr;
  // Set by the dialog for an outside door poller; manual reset, initially set.
  Event doorPollEvent_{true, true};
};

}  // namespace vimra::herald
