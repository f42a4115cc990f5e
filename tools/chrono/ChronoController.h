// The rules of the time tool's dialog, without widgets: the device list and
// the chosen list, the picked device, the enabled state of the buttons and
// lists, the settings, the synchronisation passes, Get time, auto-start and
// the exit. The dialog (COV_ChronoDlg) shows this state and forwards the
// user's actions and the worker's messages here.
//
// Threads: the user-interface thread only; the worker it owns reports
// through the sink given to it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChronoSettings.h"
#include "ClockRequests.h"
#include "SyncDeviceRecord.h"
#include "SyncWorker.h"

namespace vimra::chrono {

// The name of the auto-start entry and the argument it passes.
inline constexpr char kAutoRunName[] = "OV_ChronoConfig";
inline constexpr char kAutoRunArg[] = "-autorun";

struct ChosenRow {
  std::shared_ptr<SyncDeviceRecord> record;  // a device-list record or one read from Chrono.dat
  std::string result;                        // "Success", "Failed" or empty
};

class ChronoController {
 public:
  enum class InitResult {
    kOk,
    kNoWorker,   // the worker did not start: set-up stopped there
    kNoDevices,  // the device list could not be read ("Failed to Init device name!")
  };

  explicit ChronoController(SyncWorker::Sink& sink, web::Timeouts timeouts = {});
  ~ChronoController();

  // Starts the worker, fills the device list from the open system database
  // (every [Device] row but types 1 and 4), the chosen list from Chrono.dat,
  // and reads the settings (with AutoSyn on: buttons and device list locked).
  InitResult Init();

  const std::vector<std::shared_ptr<SyncDeviceRecord>>& Devices() const { return devices_; }
  const std::vector<ChosenRow>& Chosen() const { return chosen_; }
  const std::string& Picked() const { return picked_; }
  const ChronoSettings& Settings() const { return settings_; }

  // Enabled state of "Synchronize time", "=>" and "<=" (one state), and of
  // the two lists.
  bool ButtonsEnabled() const { return buttonsEnabled_; }
  bool DeviceListEnabled() const { return deviceListEnabled_; }
  bool ChosenListEnabled() const { return chosenListEnabled_; }
  // The period of timer 2 while it runs.
  std::optional<int> AutoTimerMs() const { return autoTimerMs_; }

  // --- the user's actions
  void ClickDevice(size_t row);
  void DoubleClickDevice(size_t row);
  void DoubleClickChosen(size_t row);
  void ChooseAll();
  void ClearChosen();
  // "Synchronize time" and timer 2: hands a pass to the worker.
  void Synchronize();
  // The dialog's fields: check boxes 1019 and 1020 and the interval 1018.
  void SetFields(bool autoStart, bool autoSyn, int minutes);
  // Check box 1020 after SetFields.
  void AutoSynChanged();
  // Check box 1019 after SetFields: writes or removes the auto-start entry.
  void AutoStartChanged();
  // Get time for the picked device; nothing when no device-list row has its
  // name. Blocks for at most the time-outs.
  std::optional<ClockReading> GetTime();
  // Saves the settings and the chosen devices and stops the worker.
  void Exit();

  // --- the worker's messages
  void SyncResult(size_t row, bool ok);
  void SyncDone();

  // The local date and time as timer 1 shows them.
  static ClockText PcClock();

 private:
  DeviceTarget TargetOf(const SyncDeviceRecord& record) const;
  void Lock(bool lockLists);

  SyncWorker worker_;
  const web::Timeouts timeouts_;
  std::vector<std::shared_ptr<SyncDeviceRecord>> devices_;
  std::vector<ChosenRow> chosen_;
  // The records of the rows of the running pass: a result lands only on the
  // row that still shows its record.
  std::vector<std::shared_ptr<SyncDeviceRecord>> passRows_;
  std::string picked_;
  ChronoSettings settings_;
  bool buttonsEnabled_ = true;
  bool deviceListEnabled_ = true;
  bool chosenListEnabled_ = true;
  std::optional<int> autoTimerMs_;
  bool exited_ = false;
};

}  // namespace vimra::chrono
