/*
 * Holds the alarm linkage editor's rules apart from its widgets. A LinkageEditor edits the shared
 * trigger map in place and keeps row names, the selected row, button states and a caption id for
 * the dialog to read. OnInit fills the rows from the map in key order. ShowTrigger copies a
 * trigger into the public fields, TakeFields copies the fields back, and changes to the map or its
 * triggers are made under the shared lock. Test sounds go through a LinkageSound, whose
 * wave-backed form is defined here, and chosen wave files are copied into the sound folder by
 * CopyIntoFolder.
 */
#include "LinkageEditor.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "AppMessage.h"
#include "DeviceText.h"
#include "LangPack.h"
#include "UserAccounts.h"
#include "WaveSound.h"

namespace vimra {

namespace fs = std::filesystem;

namespace {

// The item of a box that reads `value`, or -1.
template <size_t N>
int ItemOf(const int32_t (&items)[N], int32_t value) {
  // Linear search: in kRingTimes, 30 gives item 2 and 45 gives -1.
  for (size_t i = 0; i < N; ++i)
    if (items[i] == value) return static_cast<int>(i);
  return -1;
}

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  // "Sound/bell.wav" gives "bell.wav"; a path without a slash comes back whole.
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The sound card: the system beep as tones, the custom sound as the
// dialog's own wave file held in memory.
class WaveLinkageSound : public LinkageSound {
 public:
  void Stop() override { wave_.Stop(); }
  void Beep(int hz, int ms) override { PlayTone(static_cast<uint32_t>(hz), static_cast<uint32_t>(ms)); }
  // The && skips playing when loading failed, so a false result means nothing sounds.
  bool PlayFile(const std::string& path) override { return wave_.LoadWaveFile(path) && wave_.PlayOnce(); }

 private:
  WaveSound wave_;
};

}  // namespace

std::unique_ptr<LinkageSound> MakeWaveLinkageSound() { return std::make_unique<WaveLinkageSound>(); }

bool CopyIntoFolder(const std::string& source, const std::string& folder) {
  std::error_code ec;
  // Failure here is not checked; if the folder is still missing, the copy below fails instead.
  fs::create_directories(folder, ec);
  const fs::path target = fs::path(folder) / FileNameOf(source);
  // When the target does not exist yet, equivalent sets ec and returns false, so a first copy goes
  // on to the copy below.
  if (fs::equivalent(source, target, ec)) return true;  // it is there already
  // The process id is part of the temporary name, so two running instances write different
  // temporaries, such as "bell.wav.part1234".
  const fs::path temporary = target.string() + ".part" + std::to_string(getpid());
  if (!fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(temporary, ec);
    return false;
  }
  // The rename replaces an existing target in one step, so readers see either the old file or the
  // whole new one.
  fs::rename(temporary, target, ec);
  if (ec) {
    // The temporary is removed, so a failed rename leaves no stray file.
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

LinkageEditor::LinkageEditor(TriggerMap& triggers, std::mutex& lock, int32_t& nextTriggerId, DeletedFn onDeleted,
                             std::unique_ptr<LinkageSound> sound, std::string soundFolder)
    : triggers_(triggers),
      lock_(lock),
      nextTriggerId_(nextTriggerId),
      onDeleted_(std::move(onDeleted)),
      sound_(std::move(sound)),
      soundFolder_(std::move(soundFolder)) {}

LinkageEditor::~LinkageEditor() {
  // Stops any test sound still playing as the editor goes.
  if (sound_) sound_->Stop();
}

void LinkageEditor::OnInit() {
  saveEnabled_ = deleteEnabled_ = false;
  // Both boxes start at item 0, which ShowTrigger keeps when the trigger's value matches no item.
  fields.ringIndex = fields.recIndex = 0;
  rows_.clear();
  // Null entries get no row, so row r names the r-th non-null trigger in key order.
  for (const auto& [id, t] : triggers_)
    if (t) rows_.push_back(t->Name);
  selected_ = -1;
  if (rows_.empty()) {
    browseEnabled_ = false;
    fields.soundType = 0;
    return;
  }
  // The first row is shown and selected; Delete turns on, while Save waits for a field change.
  if (const TriggerInfo* first = FindTriggerByName(rows_[0])) {
    ShowTrigger(*first);
    // The sound type is taken here even when the sound bit is clear, since ShowTrigger takes it
    // only with the bit set; values other than 0 and 1 leave it as it was.
    if (first->SoundType == 0 || first->SoundType == 1) fields.soundType = first->SoundType;
  }
  selected_ = 0;
  deleteEnabled_ = true;
  browseEnabled_ = true;
}

void LinkageEditor::ShowTrigger(const TriggerInfo& t) {
  fields.name = t.Name;
  fields.soundFile = t.SoundFile;
  fields.emap = t.TriggerProc & TriggerEmap;
  fields.alarmLog = t.TriggerProc & TriggerAlarmLog;
  fields.sound = t.TriggerProc & TriggerSound;
  fields.record = t.TriggerProc & TriggerRecord;
  fields.popup = t.TriggerProc & TriggerPopup;
  // The sound controls and the recording box follow their check boxes; Browse also needs the
  // custom type.
  soundControls_ = fields.sound;
  recSpanEnabled_ = fields.record;
  if (fields.sound) {
    if (t.SoundType == 0 || t.SoundType == 1) fields.soundType = t.SoundType;
    browseEnabled_ = fields.soundType == 1;
    // A value that no item reads leaves the box as it was.
    if (const int item = ItemOf(kRingTimes, t.RingTime); item >= 0) fields.ringIndex = item;
  } else {
    // Without its action, each box shows its first item.
    fields.ringIndex = 0;
  }
  if (fields.record) {
    if (const int item = ItemOf(kRecSpans, t.RecSpan); item >= 0) fields.recIndex = item;
  } else {
    fields.recIndex = 0;
  }
}

TriggerInfo* LinkageEditor::FindTriggerByName(const std::string& name) {
  // Linear scan in key order; the first match is returned.
  for (auto& [id, t] : triggers_)
    if (t && t->Name == name) return t.get();
  return nullptr;
}

bool LinkageEditor::IsNameUnique(const std::string& name) {
  const std::string trimmed = TrimName(name);
  if (trimmed.empty()) {
    AppMessageBox(lang::GetLangString(145));
    return false;
  }
  // The check uses the name as it will be stored, trimmed and cut to kTriggerNameChars characters,
  // so names that differ only past the cut count as the same.
  if (FindTriggerByName(Utf8Prefix(trimmed, kTriggerNameChars))) {
    AppMessageBox(lang::GetLangString(262));
    return false;
  }
  return true;
}

int32_t LinkageEditor::Bits() const {
  return (fields.emap ? TriggerEmap : 0) | (fields.alarmLog ? TriggerAlarmLog : 0) | (fields.sound ? TriggerSound : 0) |
         (fields.record ? TriggerRecord : 0) | (fields.popup ? TriggerPopup : 0);
}

void LinkageEditor::TakeFields(TriggerInfo& t, const std::string& name) const {
  t.Name = name;
  t.TriggerProc = Bits();
  // A cleared action's fields are not written, so the trigger keeps its earlier sound and
  // recording values.
  if (fields.sound) {
    // Any type other than 1 is stored as 0, the system sound, and the file name is emptied.
    t.SoundType = fields.soundType == 1 ? 1 : 0;
    t.SoundFile =
        t.SoundType == 0 ? std::string() : Utf8Prefix(PlainSoundFileName(TrimName(fields.soundFile)), kSoundFileChars);
    // The clamp keeps a stray index inside the table: an index of 20 gives item 10, 999999
    // seconds.
    t.RingTime = kRingTimes[std::clamp(fields.ringIndex, 0, kRingTimeCount - 1)];
  }
  if (fields.record) t.RecSpan = kRecSpans[std::clamp(fields.recIndex, 0, kRecSpanCount - 1)];
}

void LinkageEditor::OnAddTrigger() {
  const std::string name = Utf8Prefix(TrimName(fields.name), kTriggerNameChars);
  if (name.empty()) {
    AppMessageBox(lang::GetLangString(145));
    return;
  }
  if (!IsNameUnique(name)) return;
  auto added = std::make_unique<TriggerInfo>();
  // Above every id in the map, whatever the counter says.
  int32_t id = std::max<int32_t>(nextTriggerId_, 1);
  // The id is at least the counter, at least 1, and one above the highest key: counter 3 with keys
  // 1 and 7 gives 8, and the counter then becomes 9. When the highest key is INT32_MAX, the search
  // starts from the counter instead.
  if (!triggers_.empty()) id = std::max(id, triggers_.rbegin()->first < INT32_MAX ? triggers_.rbegin()->first + 1 : 1);
  while (triggers_.count(id)) ++id;
  // The counter wraps to 1 rather than overflow.
  nextTriggerId_ = id < INT32_MAX ? id + 1 : 1;
  added->ID = id;
  TakeFields(*added, name);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The map changes only under the lock the alarm worker takes to read it.
    triggers_.emplace(id, std::move(added));
  }
  // The new row is appended; the selection and the buttons stay as they were.
  rows_.push_back(name);
  caption_ = 260;
}

void LinkageEditor::OnSaveTrigger() {
  if (selected_ < 0 || selected_ >= static_cast<int>(rows_.size())) return;
  const std::string rowName = rows_[selected_];
  const std::string name = Utf8Prefix(TrimName(fields.name), kTriggerNameChars);
  if (name.empty()) {
    AppMessageBox(lang::GetLangString(145));
    return;
  }
  // An unchanged name skips the check, which would otherwise find the trigger itself.
  if (name != rowName && !IsNameUnique(name)) return;
  // The trigger is found by its old row name, before the rename.
  TriggerInfo* t = FindTriggerByName(rowName);
  if (!t) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    TakeFields(*t, name);
  }
  rows_[selected_] = name;
  saveEnabled_ = false;
  caption_ = 189;
}

void LinkageEditor::OnDeleteTrigger() {
  if (selected_ < 0 || selected_ >= static_cast<int>(rows_.size())) return;
  const TriggerInfo* t = FindTriggerByName(rows_[selected_]);
  if (!t) return;
  // Only a confirm result of 1 goes on; any other answer changes nothing.
  if (AppConfirm(lang::GetLangString(144)) != 1) return;
  const int32_t id = t->ID;
  // The callback runs before the erase and outside the lock, while the trigger still exists.
  if (onDeleted_) onDeleted_(id);
  {
    std::lock_guard<std::mutex> hold(lock_);
    triggers_.erase(id);
  }
  rows_.erase(rows_.begin() + selected_);
  selected_ = -1;
  saveEnabled_ = deleteEnabled_ = false;
  caption_ = 261;
}

void LinkageEditor::OnClickTriggerList(int row) {
  saveEnabled_ = deleteEnabled_ = false;
  // Out-of-range rows, including -1, clear the selection and leave the fields as they were.
  selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
  if (selected_ < 0) return;
  if (const TriggerInfo* t = FindTriggerByName(rows_[selected_])) ShowTrigger(*t);
  // Save stays off until OnFieldChanged sees an edit.
  deleteEnabled_ = true;
}

void LinkageEditor::OnSoundCheck() {
  soundControls_ = fields.sound;
  browseEnabled_ = fields.soundType == 1;
  OnFieldChanged();
}

void LinkageEditor::OnRecordCheck() {
  recSpanEnabled_ = fields.record;
  OnFieldChanged();
}

void LinkageEditor::OnSoundTypeChanged() {
  browseEnabled_ = fields.soundType == 1;
  OnFieldChanged();
}

void LinkageEditor::OnFieldChanged() {
  // With no row selected, an edit enables nothing.
  if (selected_ >= 0) saveEnabled_ = true;
}

void LinkageEditor::OnSoundFileChosen(const std::string& path) {
  const std::string name = FileNameOf(path);
  // The length is counted in UTF-8 characters against kSoundFileChars, the same limit TakeFields
  // cuts to.
  if (Utf8Chars(name) > kSoundFileChars) {
    AppMessageBox(lang::GetLangString(134));
    return;
  }
  // The last four characters are upper-cased, so "Bell.wav" gives ".WAV". A name shorter than four
  // characters is compared whole and fails.
  std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : name;
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext != ".WAV") {
    AppMessageBox(lang::GetLangString(135));
    return;
  }
  // A failed copy leaves a name that the alarm sound cannot play.
  CopyIntoFolder(path, soundFolder_);
  // Only the bare name is kept; the folder is put in front when the sound plays.
  fields.soundFile = name;
  OnFieldChanged();
}

void LinkageEditor::OnTestSound() {
  if (!sound_) return;
  sound_->Stop();
  if (fields.soundType == 0) {
    // Four 250 ms tones alternate between 800 and 1000 Hz; each Beep returns only when its tone
    // has sounded, so this takes about a second.
    for (int hz : {800, 1000, 800, 1000}) sound_->Beep(hz, 250);
    return;
  }
  const std::string file = PlainSoundFileName(TrimName(fields.soundFile));
  // soundFolder_ ends with its separator, so joining the two gives the path; an empty name plays
  // nothing.
  if (!file.empty()) sound_->PlayFile(soundFolder_ + file);
}

}  // namespace vimra
