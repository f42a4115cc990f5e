// The alarm linkage editor's dialog: the list of triggers, the name, the
// five linked actions, the sound and the recording length, with Add, Save
// and Delete. It only shows LinkageEditor's state and hands it the user's
// input. User-interface thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "LinkageEditor.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vimra {

class CAlarmLinkage : public QDialog {
 public:
  // Works on the trigger map; `onDeleted` gets the id of each trigger
  // before it leaves the map. `sound` plays the test (null: the sound
  // card).
  CAlarmLinkage(TriggerMap& triggers, std::mutex& lock, int32_t& nextTriggerId, LinkageEditor::DeletedFn onDeleted,
                std::unique_ptr<LinkageSound> sound = nullptr, QWidget* parent = nullptr);

  void OnAddTrigger();
  void OnSaveTrigger();
  void OnDeleteTrigger();
  void OnClickTriggerList(int row);
  // "...": asks for a wave file (the chooser below) and takes it.
  void OnBrowseSound();
  void OnTestSound();

  // Replaces the file-open dialog: returns the chosen path, empty for Cancel.
  using FileChooser = std::function<std::string(const std::string& startFolder)>;
  void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  LinkageEditor& Editor() { return editor_; }
  QTableWidget* List() const { return list_; }
  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* SoundFileEdit() const { return soundFile_; }
  QCheckBox* EmapCheck() const { return emap_; }
  QCheckBox* AlarmLogCheck() const { return alarmLog_; }
  QCheckBox* SoundCheck() const { return sound_; }
  QCheckBox* RecordCheck() const { return record_; }
  QCheckBox* PopupCheck() const { return popup_; }
  QComboBox* SoundTypeBox() const { return soundType_; }
  QComboBox* RingTimeBox() const { return ringTime_; }
  QComboBox* RecSpanBox() const { return recSpan_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* TestButton() const { return test_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* DeleteButton() const { return delete_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The editor's fields from the widgets, and the widgets from its state.
  void Take();
  void Sync();
  // Runs a handler of the editor between Take and Sync.
  void Run(void (LinkageEditor::*handler)());

  LinkageEditor editor_;
  FileChooser chooser_;
  QString caption_;
  bool syncing_ = false;
  QTableWidget* list_;
  QLineEdit* name_;
  QLineEdit* soundFile_;
  QCheckBox* emap_;
  QCheckBox* alarmLog_;
  QCheckBox* sound_;
  QCheckBox* record_;
  QCheckBox* popup_;
  QComboBox* soundType_;
  QComboBox* ringTime_;
  QComboBox* recSpan_;
  QPushButton* browse_;
  QPushButton* test_;
  QPushButton* add_;
  QPushButton* save_;
  QPushButton* delete_;
};

}  // namespace vimra
