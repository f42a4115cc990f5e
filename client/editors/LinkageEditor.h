// The rules of the alarm linkage editor, without widgets: the list of
// triggers, the name, the five linked actions, the sound (type, file, ring
// time, test) and the recording length, with Add, Save and Delete. The
// dialog in CAlarmLinkage.h shows this state and forwards the user's input.
//
// The editor works on the main frame's trigger map itself; each change to
// the map or to a trigger in it is made under the application's
// TriggerLock, which the alarm worker takes to read it. The command that
// opened the editor writes the table afterwards, whatever closed it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScheduleStore.h"

namespace vimra {

// The items of the ring time and recording length boxes, in seconds.
inline constexpr int32_t kRingTimes[] = {5, 10, 30, 60, 90, 120, 300, 600, 1200, 3600, 999999};
inline constexpr int32_t kRecSpans[] = {30, 60, 90, 120, 180, 240, 300, 600, 1200};
inline constexpr int kRingTimeCount = static_cast<int>(std::size(kRingTimes));
inline constexpr int kRecSpanCount = static_cast<int>(std::size(kRecSpans));

// The sound of the test button.
class LinkageSound {
 public:
  virtual ~LinkageSound() = default;
  // Ends a sound that still plays.
  virtual void Stop() = 0;
  // One tone, returning when it has sounded.
  virtual void Beep(int hz, int ms) = 0;
  // Loads the wave file completely and starts playing it once; false (and
  // nothing plays) when it cannot be loaded or played.
  virtual bool PlayFile(const std::string& path) = 0;
};

// The sound card through the wave layer (nothing sounds without one).
std::unique_ptr<LinkageSound> MakeWaveLinkageSound();

// Copies a chosen wave file into `folder` under its own name, replacing a
// file of that name: through a temporary name and a rename, so that a
// reader never sees half a file, and not at all when the chosen file
// already is that file. False when the copy failed.
bool CopyIntoFolder(const std::string& source, const std::string& folder);

// What the dialog's fields hold.
struct LinkageFields {
  std::string name;
  std::string soundFile;
  bool emap = false, alarmLog = false, sound = false, record = false, popup = false;
  int soundType = 0;  // 0 system sound, 1 custom sound
  int ringIndex = 0;  // into kRingTimes
  int recIndex = 0;   // into kRecSpans
};

class LinkageEditor {
 public:
  // Told the id of a trigger before it leaves the map (the frame clears the
  // devices' references to it).
  using DeletedFn = std::function<void(int32_t id)>;

  // `nextTriggerId` is the application's counter of new trigger ids;
  // `soundFolder` the program's "Sound" folder, with its separator.
  LinkageEditor(TriggerMap& triggers, std::mutex& lock, int32_t& nextTriggerId, DeletedFn onDeleted,
                std::unique_ptr<LinkageSound> sound, std::string soundFolder);
  ~LinkageEditor();

  void OnInit();
  void OnAddTrigger();
  void OnSaveTrigger();
  void OnDeleteTrigger();
  // A click on the list: `row` is the row under the mouse, -1 for none.
  void OnClickTriggerList(int row);
  // The check boxes and the sound type box after the user changed them in
  // `fields`; every other field change goes to OnFieldChanged.
  void OnSoundCheck();
  void OnRecordCheck();
  void OnSoundTypeChanged();
  void OnFieldChanged();
  // The file the user chose with "...".
  void OnSoundFileChosen(const std::string& path);
  void OnTestSound();

  void ShowTrigger(const TriggerInfo& trigger);
  // The first trigger in ID order with exactly this name, or null.
  TriggerInfo* FindTriggerByName(const std::string& name);
  // False, with its message shown, for an empty name or one in use.
  bool IsNameUnique(const std::string& name);

  LinkageFields fields;

  const std::vector<std::string>& Rows() const { return rows_; }  // names; row r is number r + 1
  int SelectedRow() const { return selected_; }
  bool SaveEnabled() const { return saveEnabled_; }
  bool DeleteEnabled() const { return deleteEnabled_; }
  bool BrowseEnabled() const { return browseEnabled_; }
  // The test button, the ring time box and the sound type box.
  bool SoundControlsEnabled() const { return soundControls_; }
  bool RecSpanEnabled() const { return recSpanEnabled_; }
  // The language text that replaced the caption; 0 while none did.
  uint32_t CaptionText() const { return caption_; }
  std::string SoundFolder() const { return soundFolder_; }

 private:
  int32_t Bits() const;
  // Name, bits and the fields of the set bits into `t`.
  void TakeFields(TriggerInfo& t, const std::string& name) const;

  TriggerMap& triggers_;
  std::mutex& lock_;
  int32_t& nextTriggerId_;
  DeletedFn onDeleted_;
  std::unique_ptr<LinkageSound> sound_;
  std::string soundFolder_;
  std::vector<std::string> rows_;
  int selected_ = -1;
  bool saveEnabled_ = false;
  bool deleteEnabled_ = false;
  bool browseEnabled_ = false;
  bool soundControls_ = false;
  bool recSpanEnabled_ = false;
  uint32_t caption_ = 0;
};

}  // namespace vimra
