/*
 * Holds the dialog's state and rules without widgets: Init fills the device list from the system
 * database, the chosen list from Chrono.dat and the settings from config.ini, and the dialog then
 * forwards each user action here. Synchronize hands the worker one job per chosen row and locks
 * the buttons, and the worker's SyncResult and SyncDone messages fill in results and unlock them.
 * Records are shared pointers, so a chosen row can point at the same record as a device-list row,
 * and pass results are matched by that identity. Exit saves the settings and the choice, stops the
 * worker and empties the lists; a second call does nothing.
 */
#include "ChronoController.h"

#include <algorithm>

#include "Clock.h"
#include "Database.h"
#include "Util.h"

namespace vimra::chrono {

namespace {
// Rows of these two [Device] types are left out of the device list in Init.
constexpr int kVideoServerType = 1;
constexpr int kUnlistedType = 4;
}  // namespace

// The worker gets the same time-outs that GetTime later uses for its own blocking request.
ChronoController::ChronoController(SyncWorker::Sink& sink, web::Timeouts timeouts)
    : worker_(sink, timeouts), timeouts_(timeouts) {}

// Stops the worker even when Exit was never called.
ChronoController::~ChronoController() { worker_.Stop(); }

ChronoController::InitResult ChronoController::Init() {
  // If the worker fails to start, Init returns at once, leaving both lists empty and the settings
  // at their defaults.
  if (!worker_.Begin()) return InitResult::kNoWorker;
  InitResult result = InitResult::kOk;
  db::Recordset rs;
  if (db::OpenRecordset(rs, db::SystemDb(),
                        "SELECT [Type], [Name], [Host], [User], [Password], [RtspPort] FROM [Device] ORDER BY [ID]")) {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const int type = rs.Int("Type");
      if (type == kVideoServerType || type == kUnlistedType) continue;
      devices_.push_back(std::make_shared<SyncDeviceRecord>(MakeSyncDeviceRecord(
          rs.Text("Name"), rs.Text("Host"), rs.Text("User"), rs.Text("Password"), rs.Int("RtspPort"))));
    }
  } else {
    // With no device list, set-up still goes on to read Chrono.dat and the settings.
    result = InitResult::kNoDevices;
  }
  // Records from the file are new objects, never the device list's, so DoubleClickDevice has to
  // compare names rather than pointers to find duplicates.
  for (SyncDeviceRecord& r : ReadChronoDat(ChronoDatPath()))
    chosen_.push_back(ChosenRow{std::make_shared<SyncDeviceRecord>(std::move(r)), std::string()});
  settings_ = ReadChronoSettings(ConfigIniPath());
  if (settings_.autoSyn == 1) {
    buttonsEnabled_ = false;
    deviceListEnabled_ = false;
    // Minutes become timer milliseconds: 5 gives 300000, and kMaxSyncMinutes, 35791, gives
    // 2147460000, which still fits an int.
    autoTimerMs_ = settings_.synTimeEscape * 60000;
  }
  return result;
}

void ChronoController::ClickDevice(size_t row) {
  // Keeps the name, not the row, so GetTime finds the device by name; a row out of range keeps the
  // earlier pick.
  if (row < devices_.size()) picked_ = devices_[row]->name;
}

void ChronoController::DoubleClickDevice(size_t row) {
  // While automatic synchronisation is on, the chosen list cannot be changed by double-click.
  if (settings_.autoSyn || row >= devices_.size()) return;
  const auto& record = devices_[row];
  // A device whose name is already in the chosen list is not added again.
  const bool shown =
      std::any_of(chosen_.begin(), chosen_.end(), [&](const ChosenRow& c) { return c.record->name == record->name; });
  if (!shown) chosen_.push_back(ChosenRow{record, std::string()});
}

void ChronoController::DoubleClickChosen(size_t row) {
  if (settings_.autoSyn || row >= chosen_.size()) return;
  chosen_.erase(chosen_.begin() + static_cast<std::ptrdiff_t>(row));
}

void ChronoController::ChooseAll() {
  // Replaces the whole choice, so every result text starts empty again.
  chosen_.clear();
  for (const auto& d : devices_) chosen_.push_back(ChosenRow{d, std::string()});
}

void ChronoController::ClearChosen() { chosen_.clear(); }

DeviceTarget ChronoController::TargetOf(const SyncDeviceRecord& record) const {
  // The credentials (and, for a host that is a name, the host) come from the
  // device list, that is from the database: the device with the same
  // address, or host name, and port (a record of an older file without its
  // host name: the same name). A record of Chrono.dat whose device is gone
  // keeps what the file holds, which has no password; without a host it
  // has no address and is asked nothing.
  const SyncDeviceRecord* source = &record;
  // Only a device with the same RTSP port can match; the first one that matches wins.
  for (const auto& d : devices_) {
    if (d->rtspPort != record.rtspPort) continue;
    const bool same = record.address != 0
                          ? d->address == record.address
                          : d->address == 0 && (record.host.empty() ? d->name == record.name : d->host == record.host);
    if (same) {
      source = d.get();
      break;
    }
  }
  return DeviceTarget{record.address != 0 ? IpToString(record.address) : source->host, record.rtspPort, source->user,
                      source->password};
}

// The buttons are always disabled, but the lists only when asked.
void ChronoController::Lock(bool lockLists) {
  buttonsEnabled_ = false;
  if (lockLists) {
    deviceListEnabled_ = false;
    chosenListEnabled_ = false;
  }
}

void ChronoController::Synchronize() {
  std::vector<SyncJob> jobs;
  // passRows_ is a snapshot of the pass, taken row by row in the same order as the jobs' row
  // indexes.
  passRows_.clear();
  for (size_t i = 0; i < chosen_.size(); ++i) {
    const auto& record = chosen_[i].record;
    passRows_.push_back(record);
    // A row without a record still gets a job marked as having nothing to ask, so the row indexes
    // stay in step.
    jobs.push_back(record ? SyncJob{i, true, TargetOf(*record)} : SyncJob{i, false, {}});
  }
  worker_.Request(std::move(jobs));
  // A manual pass also locks both lists, while an automatic pass leaves them usable, which is why
  // SyncResult checks each row.
  Lock(!settings_.autoSyn);
}

void ChronoController::SyncResult(size_t row, bool ok) {
  // For example, if row 0 was removed during the pass, the old row 1 is now row 0 and holds a
  // different record, so the result for row 0 is dropped.
  if (row < chosen_.size() && row < passRows_.size() && chosen_[row].record == passRows_[row])
    chosen_[row].result = ok ? "Success" : "Failed";
}

void ChronoController::SyncDone() {
  // With AutoSyn on, the locked state set in Init or AutoSynChanged stays in place after each
  // pass.
  if (settings_.autoSyn) return;
  buttonsEnabled_ = true;
  deviceListEnabled_ = true;
  chosenListEnabled_ = true;
}

void ChronoController::SetFields(bool autoStart, bool autoSyn, int minutes) {
  settings_.autoStartBySys = autoStart ? 1 : 0;
  settings_.autoSyn = autoSyn ? 1 : 0;
  // Unlike ReadChronoSettings, this allows 0: -5 becomes 0 and 40000 becomes 35791.
  settings_.synTimeEscape = std::clamp(minutes, 0, kMaxSyncMinutes);
}

void ChronoController::AutoSynChanged() {
  // With an interval of 0 only the check box changes.
  if (settings_.synTimeEscape == 0) return;
  // The enabled state of the lists is left as it is here.
  if (settings_.autoSyn) {
    buttonsEnabled_ = false;
    autoTimerMs_ = settings_.synTimeEscape * 60000;
  } else {
    buttonsEnabled_ = true;
    autoTimerMs_.reset();
  }
}

void ChronoController::AutoStartChanged() {
  if (settings_.autoStartBySys)
    SetAutoRun(kAutoRunName, {kAutoRunArg});
  else
    RemoveAutoRun(kAutoRunName);
}

std::optional<ClockReading> ChronoController::GetTime() {
  for (const auto& d : devices_) {
    // Uses the first device with the picked name and blocks until the device answers or a time-out
    // runs out.
    if (d->name == picked_) return ReadDeviceClock(TargetOf(*d), timeouts_);
  }
  return std::nullopt;
}

void ChronoController::Exit() {
  if (exited_) return;
  exited_ = true;
  // The settings are written on every first call, before the choice.
  WriteChronoSettings(ConfigIniPath(), settings_);
  // An empty chosen list leaves the file of the last choice as it is.
  if (!chosen_.empty()) {
    std::vector<const SyncDeviceRecord*> records;
    for (const ChosenRow& c : chosen_) records.push_back(c.record.get());
    WriteChronoDat(ChronoDatPath(), records);
  }
  autoTimerMs_.reset();
  // The worker is stopped before the lists are emptied, and the cleared lists leave the views with
  // no rows.
  worker_.Stop();
  passRows_.clear();
  chosen_.clear();
  devices_.clear();
}

ClockText ChronoController::PcClock() {
  // Timer 1's display of this machine's local time, in the same format as a device's clock.
  const LocalTime t = LocalNow();
  return FormatClock(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace vimra::chrono
