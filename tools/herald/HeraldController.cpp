/*
 * Holds the dialog's state apart from its widgets. Fill builds one BroadcastDevice record per
 * database device of type 1 or 3, and records_ owns them. devices_ and broadcast_ hold ListRows
 * pointing into those records, and a record is in broadcast_ exactly when its inBroadcast flag is
 * set. Adding and removing write custom.ini first and change the lists only when that succeeds;
 * while on air, each broadcast record holds a stream handle from BroadcastAudio. The selection and
 * the door poll cursor also point into the records, and Destroy writes Broadcast.dat, stops the
 * streams and clears everything.
 */
#include "HeraldController.h"

#include <cstring>

#include "Database.h"
#include "HeraldFiles.h"
#include "HeraldStrings.h"
#include "Utf8.h"

namespace vimra::herald {

namespace {

// Limits passed to Utf8Prefix for the key, host and name texts.
constexpr size_t kKeyChars = 63;
constexpr size_t kHostChars = 127;
constexpr size_t kNameChars = 127;
constexpr size_t kMaxAlarmKey = 255;
// Device types taken from the Type column; Fill skips every other type.
constexpr int kVideoServer = 1;
constexpr int kIpCamera = 3;

class OVAudioBroadcast : public BroadcastAudio {
 public:
  OVAudioHandle StartStream(BroadcastDevice& device) override {
    // The record itself is the stream's context, so it must outlive the stream; Destroy stops
    // every stream before freeing the records.
    return OVClient2S_Start(device.host.c_str(), device.rtspPort, &device, 0);
  }
  void StopStream(OVAudioHandle handle) override { OVClient2S_Stop(handle); }
};

// For three rows this gives "<text> (3)".
std::string Titled(uint32_t text, size_t rows) { return lang::GetLangString(text) + " (" + std::to_string(rows) + ")"; }

}  // namespace

std::unique_ptr<BroadcastAudio> MakeOVAudioBroadcast() { return std::make_unique<OVAudioBroadcast>(); }

HeraldController::HeraldController(BroadcastAudio& audio) : audio_(audio) {}

HeraldController::~HeraldController() { Destroy(); }

bool HeraldController::Fill(std::string* error) {
  // Set before the query, so BroadcastTitle shows a count even when reading fails.
  filled_ = true;
  const std::vector<uint32_t> listed = ReadBroadcastIds(BroadcastDatPath());
  db::Recordset rs;
  if (db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [Device]") != 1) {
    if (error) *error = "Reading the devices from the database failed!";
    return false;
  }
  // Only after the select succeeds may Destroy write Broadcast.dat.
  listsRead_ = true;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    const int type = rs.Int("Type");
    if (type != kVideoServer && type != kIpCamera) continue;
    auto device = std::make_unique<BroadcastDevice>();
    device->id = rs.Field("ID").AsUInt32();
    // The key is the decimal id: id 42 gives "42". AlarmMarks matches this text, and custom.ini
    // uses it as the section name.
    device->key = Utf8Prefix(std::to_string(device->id), kKeyChars);
    device->name = Utf8Prefix(rs.Text("Name"), kNameChars);
    device->host = Utf8Prefix(rs.Text("Host"), kHostChars);
    device->rtspPort = static_cast<uint16_t>(rs.Int("RtspPort"));
    // row is the record's index in devices_; DoorPoll uses it to find the record's row and to step
    // to the next one.
    device->row = devices_.size();
    devices_.push_back(ListRow{device.get(), kImageDevice});
    // The file's devices join the list as they were kept: custom.ini
    // already says so.
    if (IsListedId(listed, device->id)) {
      device->inBroadcast = true;
      broadcast_.push_back(ListRow{device.get(), kImageDevice});
    }
    // The pointers kept in both lists stay valid, because moving the unique_ptr does not move the
    // record.
    records_.push_back(std::move(device));
  }
  return true;
}

std::string HeraldController::DeviceTitle() const { return Titled(kTextDeviceList, devices_.size()); }

std::string HeraldController::BroadcastTitle() const {
  if (!filled_) return lang::GetLangString(kTextBroadcastDevices);
  return Titled(kTextBroadcastList, broadcast_.size());
}

bool HeraldController::AddToBroadcast(size_t deviceRow) {
  if (deviceRow >= devices_.size()) return false;
  BroadcastDevice* device = devices_[deviceRow].device;
  if (!device || device->inBroadcast) return false;
  // When custom.ini cannot be written, the record and both lists stay unchanged.
  if (!WriteAudiocast(CustomIniPath(), device->key, true)) return false;
  device->inBroadcast = true;
  broadcast_.push_back(ListRow{device, kImageDevice});
  // A device added while on air starts streaming at once; a failed start leaves stream 0.
  if (onAir_) device->stream = audio_.StartStream(*device);
  return true;
}

bool HeraldController::Remove(size_t broadcastRow) {
  // Callers must pass a row below broadcast_.size(): RemoveFromBroadcast checks this, and
  // RemoveAll passes the last row.
  BroadcastDevice* device = broadcast_[broadcastRow].device;
  if (!WriteAudiocast(CustomIniPath(), device->key, false)) return false;
  device->inBroadcast = false;
  if (device->stream) {
    audio_.StopStream(device->stream);
    device->stream = 0;
  }
  // Later rows shift down by one, so row numbers taken before this call no longer match.
  broadcast_.erase(broadcast_.begin() + static_cast<std::ptrdiff_t>(broadcastRow));
  return true;
}

bool HeraldController::RemoveFromBroadcast(size_t broadcastRow) {
  return broadcastRow < broadcast_.size() && Remove(broadcastRow);
}

void HeraldController::AddAll() {
  // AddToBroadcast refuses rows already listed, so only missing devices are added, in device-list
  // order. A device whose write fails is skipped, and the loop goes on.
  for (size_t row = 0; row < devices_.size(); ++row) AddToBroadcast(row);
}

void HeraldController::RemoveAll() {
  while (!broadcast_.empty()) {
    // Removing from the end keeps each index valid. The first failed write ends the loop and
    // leaves the remaining rows in place.
    if (!Remove(broadcast_.size() - 1)) return;
  }
}

HeraldController::StartStop HeraldController::StartOrStop() {
  if (!onAir_) {
    if (broadcast_.empty()) return StartStop::kListEmpty;
    // Every row gets a handle, which is 0 when its start failed; onAir_ is set either way.
    for (ListRow& row : broadcast_) row.device->stream = audio_.StartStream(*row.device);
    onAir_ = true;
    return StartStop::kStarted;
  }
  for (ListRow& row : broadcast_) {
    if (row.device->stream) audio_.StopStream(row.device->stream);
    row.device->stream = 0;
    // Rows go back to the plain device picture, dropping the sounding and muted marks that
    // AudioStatus set.
    row.image = kImageDevice;
  }
  onAir_ = false;
  return StartStop::kStopped;
}

void HeraldController::AudioStatus(int code, OVAudioHandle stream) {
  // Every row whose start failed holds stream 0, so a status for 0 is ignored.
  if (stream == 0) return;
  for (ListRow& row : broadcast_) {
    if (row.device->stream == stream) {
      row.image = code == kOVAudioSounding ? kImageSounding : kImageMuted;
      return;
    }
  }
}

void HeraldController::ClickDevice(std::optional<size_t> row) {
  BroadcastDevice* clicked = row && *row < devices_.size() ? devices_[*row].device : nullptr;
  // Clicking the same row again, or clicking empty space with nothing selected, keeps the alarm
  // marks and the display.
  if (clicked == selected_) return;
  // Leaving a device clears its alarm marks, so a mark stays shown until another device is chosen.
  if (selected_) selected_->alarmMarks = 0;
  selected_ = clicked;
  RefreshDisplay();
}

void HeraldController::RefreshDisplay() {
  display_ = SelectedDisplay{};
  display_.commandsEnabled = selected_ != nullptr;
  if (!selected_) return;
  display_.name = selected_->name;
  if (selected_->alarmMarks & kInfraredAlarm) display_.infrared = lang::GetLangString(kTextInfraredAlarm);
  if (selected_->alarmMarks & kEmergencyAlarm) display_.emergency = lang::GetLangString(kTextEmergencyAlarm);
  switch (selected_->doorState) {
    case kDoorQueryFailed: display_.door = lang::GetLangString(kTextDoorStateFailed); break;
    case kDoorClosed: display_.door = lang::GetLangString(kTextDoorClosed); break;
    case kDoorOpen: display_.door = lang::GetLangString(kTextDoorOpen); break;
    // kDoorUnknown shows no door text.
    default: break;
  }
}

CommandOutcome HeraldController::Command(int button) {
  using Kind = CommandOutcome::Kind;
  if (!selected_) return {};
  const char* host = selected_->host.c_str();
  const uint16_t port = selected_->rtspPort;
  auto outcome = [](bool ok, uint32_t success, uint32_t failure) {
    return ok ? CommandOutcome{Kind::kStatus, success} : CommandOutcome{Kind::kMessage, failure};
  };
  switch (button) {
    case kGetDoorState: {
      // The answer is kept, so that Lock knows the door is closed.
      int state = kDoorQueryFailed;
      // The return value is not needed: on failure QueryDoorState leaves state at
      // kDoorQueryFailed.
      QueryDoorState(host, port, &state);
      selected_->doorState = state;
      RefreshDisplay();
      const uint32_t text = state == kDoorQueryFailed ? kTextDoorStateFailed
                            : state == kDoorOpen      ? kTextDoorOpen
                                                      : kTextDoorClosed;
      return {Kind::kDoorText, text};
    }
    case kUnlock: return outcome(SetDoorLock(host, port, 0) == 1, kTextUnlocked, kTextUnlockFailed);
    case kLock:
      // Locking is refused unless the last query found the door closed; an unknown or failed state
      // also blocks it.
      if (selected_->doorState != kDoorClosed) return {Kind::kMessage, kTextCloseDoorFirst};
      return outcome(SetDoorLock(host, port, 1) == 1, kTextLocked, kTextLockFailed);
    case kSirenOn: return outcome(SetSiren(host, port, 1) == 1, kTextSwitchedOn, kTextSwitchOnFailed);
    case kSirenOff: return outcome(SetSiren(host, port, 0) == 1, kTextSwitchedOff, kTextSwitchOffFailed);
    case kPowerOn: return outcome(SetPower(host, port, 1) == 1, kTextSwitchedOn, kTextSwitchOnFailed);
    case kPowerOff: return outcome(SetPower(host, port, 0) == 1, kTextSwitchedOff, kTextSwitchOffFailed);
    default: return {};
  }
}

bool HeraldController::AlarmMarks(uint64_t marks, const std::string& key) {
  if (key.size() > kMaxAlarmKey) return false;
  // The key is a text of its own: it ends at a terminator that came with it.
  const std::string text(key.c_str());
  for (ListRow& row : devices_) {
    if (row.device && row.device->key == text) {
      // Marks accumulate by OR, and only the low 16 bits are kept.
      row.device->alarmMarks |= static_cast<uint16_t>(marks);
      return true;
    }
  }
  return false;
}

void HeraldController::DoorPoll() {
  // The cursor walks devices_ one row per poll. Each call first shows the door state of the record
  // it points to on that record's row, then moves on. A call with no cursor only points it at row
  // 0.
  if (cursor_) {
    ListRow& row = devices_[cursor_->row];
    switch (cursor_->doorState) {
      case kDoorQueryFailed: row.image = kImageDevice; break;
      case kDoorClosed: row.image = kImageDoorClosed; break;
      case kDoorOpen: row.image = kImageDoorOpen; break;
      default: break;
    }
    if (cursor_ == selected_) RefreshDisplay();
    // The modulo wraps the cursor: with 3 rows, row 2 steps to row 0. devices_ is not empty here,
    // since cursor_ came from it.
    cursor_ = devices_[(cursor_->row + 1) % devices_.size()].device;
  } else if (!devices_.empty()) {
    cursor_ = devices_[0].device;
  }
  // Set on every call, even when the list is empty.
  doorPollEvent_.Set();
}

void HeraldController::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // A list that was never read is not written back: that would lose the
  // one the file keeps.
  if (listsRead_) {
    std::vector<uint32_t> ids;
    // Ids are written in broadcast-list order.
    for (const ListRow& row : broadcast_) ids.push_back(row.device->id);
    WriteBroadcastIds(BroadcastDatPath(), ids);
  }
  for (auto& record : records_) {
    // Streams stop before records_ is cleared, because each stream's context is its record.
    if (record->stream) audio_.StopStream(record->stream);
    record->stream = 0;
  }
  // These pointers are cleared before the records they point into are freed.
  selected_ = nullptr;
  cursor_ = nullptr;
  broadcast_.clear();
  devices_.clear();
  records_.clear();
}

}  // namespace vimra::herald
