// The alarm linkage editor: what Add and Save store, names, Delete with the
// renumbering and the frame's message, new ids, the sound file choice and
// its copy into Sound/, the test sound, and the dialog offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "CAlarmLinkage.h"
#include "EditorFixture.h"
#include "LangPack.h"
#include "Util.h"

namespace vimra {
namespace {

// The test sound: what would have sounded.
class RecordedSound : public LinkageSound {
 public:
  // Every call is appended to the shared log as one line, so a test can compare the whole sequence
  // of sounds at once.
  explicit RecordedSound(std::vector<std::string>* log) : log_(log) {}
  void Stop() override { log_->push_back("stop"); }
  void Beep(int hz, int ms) override { log_->push_back("beep " + std::to_string(hz) + " " + std::to_string(ms)); }
  // Reporting success lets the editor carry on as if the file had played.
  bool PlayFile(const std::string& path) override {
    log_->push_back("play " + path);
    return true;
  }

 private:
  std::vector<std::string>* log_;
};

// Each editor works on the store's own trigger map and the fixture's lock. The counter change made
// in the id test reaches the editor, so the editor reads the app's linkage counter live rather
// than a copy taken at construction.
class LinkageEditorTest : public test::EditorTest {
 protected:
  std::unique_ptr<LinkageEditor> Editor() {
    return std::make_unique<LinkageEditor>(
        store_.Triggers(), lock_, editorApp_.m_nLinkageSeq,
        [this](int32_t id) {
          // The frame is told of a deletion while the trigger is still in the map, so the editor
          // must notify before it erases the entry.
          EXPECT_NE(store_.Triggers().count(id), 0u);  // still in the map
          deleted_.push_back(id);
        },
        std::make_unique<RecordedSound>(&sounds_), home_.file("Sound/"));
  }
  // Inserts straight into the map, bypassing the editor, and raises the sequence counter past the
  // id the way an Add would. The returned reference stays valid after the move because the trigger
  // lives behind its unique_ptr.
  TriggerInfo& AddStored(int32_t id, const std::string& name, int32_t proc = 0) {
    auto t = std::make_unique<TriggerInfo>();
    t->ID = id;
    t->Name = name;
    t->TriggerProc = proc;
    TriggerInfo& ref = *t;
    store_.Triggers().emplace(id, std::move(t));
    editorApp_.m_nLinkageSeq = std::max(editorApp_.m_nLinkageSeq, id + 1);
    return ref;
  }
  std::vector<std::string> sounds_;
};

// The stored fields that the tests compare; the defaulted == lets EXPECT_EQ compare them in one
// step.
struct Stored {
  int32_t proc, soundType;
  std::string soundFile;
  int32_t ringTime, recSpan;
  bool operator==(const Stored&) const = default;
};
// A click on the box's indicator.
void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

Stored Of(const TriggerInfo& t) { return {t.TriggerProc, t.SoundType, t.SoundFile, t.RingTime, t.RecSpan}; }
// Lets gtest print a mismatched Stored as a readable tuple.
std::ostream& operator<<(std::ostream& os, const Stored& s) {
  return os << "(" << s.proc << ", " << s.soundType << ", \"" << s.soundFile << "\", " << s.ringTime << ", "
            << s.recSpan << ")";
}

// Only the fields of ticked actions are kept. "rec" has no sound ticked, so its sound type, file
// and ring time come out 0 or empty, while its record span is 1200. "beep" uses sound type 0, so
// its file is dropped. "escape" loses its directory part and keeps only "x.wav".
TEST_F(LinkageEditorTest, AddStoresTheFieldsOfTheTickedActions) {
  const struct {
    const char* name;
    LinkageFields f;
    Stored stored;
  } cases[] = {
      {"door", {"", "door.wav", false, false, true, false, false, 1, 2, 3}, {4, 1, "door.wav", 30, 0}},
      {"beep", {"", "door.wav", false, true, true, false, false, 0, 10, 0}, {6, 0, "", 999999, 0}},
      {"rec", {"", "x.wav", true, false, false, true, true, 1, 4, 8}, {25, 0, "", 0, 1200}},
      {"escape", {"", "..\\..\\x.wav", false, false, true, false, false, 1, 0, 0}, {4, 1, "x.wav", 5, 0}},
  };
  auto e = Editor();
  e->OnInit();
  // All four cases go through one editor, so each Add also checks that the earlier names stay
  // untouched.
  for (const auto& c : cases) {
    e->fields = c.f;
    e->fields.name = c.name;
    e->OnAddTrigger();
    const TriggerInfo* t = e->FindTriggerByName(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(Of(*t), c.stored) << c.name;
  }
  EXPECT_EQ(e->Rows(), (std::vector<std::string>{"door", "beep", "rec", "escape"}));
  EXPECT_EQ(e->CaptionText(), 260u);
  EXPECT_TRUE(messages_.empty());
}

// After OnInit with stored triggers the first row is selected, so every Save in the cases below
// writes to "Door".
TEST_F(LinkageEditorTest, NamesMustBeGivenAndUnique) {
  AddStored(1, "Door");
  AddStored(2, "Gate");
  auto e = Editor();
  e->OnInit();
  EXPECT_EQ(e->SelectedRow(), 0);
  const struct {
    const char* what;
    const char* name;
    void (LinkageEditor::*handler)();
    std::vector<std::string> messages;
    std::vector<std::string> rows;
  } cases[] = {
      {"add a used name", " Gate ", &LinkageEditor::OnAddTrigger, {lang::GetLangString(262)}, {"Door", "Gate"}},
      {"add no name", "  ", &LinkageEditor::OnAddTrigger, {lang::GetLangString(145)}, {"Door", "Gate"}},
      {"add another case", "gate", &LinkageEditor::OnAddTrigger, {}, {"Door", "Gate", "gate"}},
      {"rename to another's name",
       "Gate",
       &LinkageEditor::OnSaveTrigger,
       {lang::GetLangString(262)},
       {"Door", "Gate", "gate"}},
      {"save the same name", "Door ", &LinkageEditor::OnSaveTrigger, {}, {"Door", "Gate", "gate"}},
      {"rename", "Front door", &LinkageEditor::OnSaveTrigger, {}, {"Front door", "Gate", "gate"}},
      {"save no name", "", &LinkageEditor::OnSaveTrigger, {lang::GetLangString(145)}, {"Front door", "Gate", "gate"}},
  };
  for (const auto& c : cases) {
    messages_.clear();
    e->fields.name = c.name;
    (e.get()->*c.handler)();
    EXPECT_EQ(messages_, c.messages) << c.what;
    EXPECT_EQ(e->Rows(), c.rows) << c.what;
  }
  EXPECT_EQ(store_.Triggers().at(1)->Name, "Front door");
  EXPECT_EQ(e->CaptionText(), 189u);
  // A name of more than 31 characters is cut.
  e->fields.name = std::string(40, 'n');
  e->OnAddTrigger();
  EXPECT_EQ(e->Rows().back(), std::string(31, 'n'));
}

// Clearing an action's box drops only its bit from TriggerProc. The sound type, file, ring time
// and record span already stored survive the Save.
TEST_F(LinkageEditorTest, SaveKeepsTheFieldsOfAClearedAction) {
  TriggerInfo& t = AddStored(3, "Hall", TriggerRecord | TriggerSound);
  t.RecSpan = 120;
  t.RingTime = 300;
  t.SoundType = 1;
  t.SoundFile = "bell.wav";
  auto e = Editor();
  e->OnInit();
  e->OnClickTriggerList(0);
  // The stored 300 and 120 select ring item 6 and record item 3; the same items read those values
  // back in the ShowTrigger cases.
  EXPECT_EQ(e->fields.ringIndex, 6);  // "300"
  EXPECT_EQ(e->fields.recIndex, 3);   // "120"
  // Save starts disabled after a row is clicked and turns on only once something changes.
  EXPECT_FALSE(e->SaveEnabled());
  e->fields.record = false;
  e->OnRecordCheck();
  EXPECT_TRUE(e->SaveEnabled());
  EXPECT_FALSE(e->RecSpanEnabled());
  e->fields.sound = false;
  e->OnSoundCheck();
  EXPECT_FALSE(e->SoundControlsEnabled());
  e->OnSaveTrigger();
  EXPECT_EQ(Of(t), (Stored{0, 1, "bell.wav", 300, 120}));
  EXPECT_FALSE(e->SaveEnabled());
}

// Each case sets a stored value and checks which box item ShowTrigger selects. For example, a ring
// time of 3600 selects item 9 and a record span of 1200 selects item 8.
TEST_F(LinkageEditorTest, ShowTriggerSelectsTheItemThatReadsTheValue) {
  const struct {
    int32_t ringTime, recSpan;
    int ringIndex, recIndex;  // selected items; a value of no item leaves the box as it was (2, 2)
  } cases[] = {
      {30, 30, 2, 0}, {300, 300, 6, 6}, {3600, 1200, 9, 8}, {999999, 60, 10, 1}, {3, 7, 2, 2}, {1, 1, 2, 2},
  };
  TriggerInfo& t = AddStored(1, "A", TriggerSound | TriggerRecord);
  auto e = Editor();
  for (const auto& c : cases) {
    t.RingTime = c.ringTime;
    t.RecSpan = c.recSpan;
    // Both indexes are reset to 2 before each case, so an unmatched value such as 3 or 7 shows up
    // as an index left at 2.
    e->fields.ringIndex = e->fields.recIndex = 2;
    e->ShowTrigger(t);
    EXPECT_EQ(e->fields.ringIndex, c.ringIndex) << c.ringTime;
    EXPECT_EQ(e->fields.recIndex, c.recIndex) << c.recSpan;
  }
  // Without their bits the boxes show their first items.
  t.TriggerProc = 0;
  e->ShowTrigger(t);
  EXPECT_EQ(e->fields.ringIndex, 0);
  EXPECT_EQ(e->fields.recIndex, 0);
}

// The delete question is asked through the fixture's message boxes, and answer_ is the reply they
// give.
TEST_F(LinkageEditorTest, DeleteRenumbersAndTellsTheFrame) {
  AddStored(1, "A");
  AddStored(2, "B");
  AddStored(3, "C");
  auto e = Editor();
  e->OnInit();
  e->OnClickTriggerList(1);
  EXPECT_TRUE(e->DeleteEnabled());
  answer_ = 0;
  // An answer of 0 leaves the map and the frame untouched, although the question has still been
  // shown.
  e->OnDeleteTrigger();
  EXPECT_TRUE(deleted_.empty());
  EXPECT_EQ(store_.Triggers().size(), 3u);
  answer_ = 1;
  e->OnDeleteTrigger();
  // One question is logged per attempt, so the cancelled try and the confirmed one appear as two
  // identical entries.
  EXPECT_EQ(messages_, (std::vector<std::string>{lang::GetLangString(144), lang::GetLangString(144)}));
  EXPECT_EQ(deleted_, std::vector<int32_t>{2});
  EXPECT_EQ(store_.Triggers().count(2), 0u);
  EXPECT_EQ(e->Rows(), (std::vector<std::string>{"A", "C"}));
  // After a delete nothing is selected, so Delete and Save are both disabled.
  EXPECT_EQ(e->SelectedRow(), -1);
  EXPECT_FALSE(e->DeleteEnabled());
  EXPECT_FALSE(e->SaveEnabled());
  EXPECT_EQ(e->CaptionText(), 261u);
}

// A new id is one above the largest id in the map, even when the sequence counter lags behind it.
TEST_F(LinkageEditorTest, NewTriggersTakeTheNextIdAboveTheMap) {
  for (int32_t id = 1; id <= 5; ++id) AddStored(id, "T" + std::to_string(id));
  auto e = Editor();
  e->OnInit();
  e->fields.name = "Six";
  e->OnAddTrigger();
  EXPECT_NE(e->FindTriggerByName("Six"), nullptr);
  EXPECT_EQ(e->FindTriggerByName("Six")->ID, 6);
  // A counter left behind the map (an import) still gives a free id.
  editorApp_.m_nLinkageSeq = 2;
  e->fields.name = "Seven";
  e->OnAddTrigger();
  EXPECT_EQ(e->FindTriggerByName("Seven")->ID, 7);
  EXPECT_EQ(editorApp_.m_nLinkageSeq, 8);
}

// Only wave files whose names fit are taken. "bell.WAV" passes, so the extension is checked
// regardless of case, while "bell.mp3" is refused. A 63-character name is copied but a
// 64-character one is refused.
TEST_F(LinkageEditorTest, AChosenWaveFileIsCopiedIntoTheSoundFolder) {
  test::TempDir media;
  test::WriteFile(media.file("bell.WAV"), "RIFF-new");
  test::WriteFile(media.file("bell.mp3"), "ID3");
  const std::string longName = std::string(60, 'l') + ".wav";   // 64 characters
  const std::string limitName = std::string(59, 'l') + ".wav";  // 63
  test::WriteFile(media.file(longName), "RIFF");
  test::WriteFile(media.file(limitName), "RIFF");
  AddStored(1, "A");
  auto e = Editor();
  e->OnInit();
  const struct {
    std::string chosen;
    std::vector<std::string> messages;
    std::string field;  // the sound file field after the choice
  } cases[] = {
      {media.file("bell.mp3"), {lang::GetLangString(135)}, ""},
      {media.file(longName), {lang::GetLangString(134)}, ""},
      {media.file("bell.WAV"), {}, "bell.WAV"},
      {media.file(limitName), {}, limitName},
      // The file already in Sound/ stays where it is.
      {home_.file("Sound/bell.WAV"), {}, "bell.WAV"},
  };
  for (const auto& c : cases) {
    messages_.clear();
    e->fields.soundFile.clear();
    e->OnSoundFileChosen(c.chosen);
    EXPECT_EQ(messages_, c.messages) << c.chosen;
    EXPECT_EQ(e->fields.soundFile, c.field) << c.chosen;
  }
  EXPECT_EQ(test::ReadFile(home_.file("Sound/bell.WAV")), "RIFF-new");
  EXPECT_TRUE(test::FileExists(home_.file("Sound/" + limitName)));
  EXPECT_FALSE(test::FileExists(home_.file("Sound/" + longName)));
  EXPECT_FALSE(test::FileExists(home_.file("Sound/bell.mp3")));
  // The one stored trigger is selected by OnInit, so the new sound file enables Save.
  EXPECT_TRUE(e->SaveEnabled());  // a row is selected
  // A newer file of the same name replaces the copy.
  test::WriteFile(media.file("bell.WAV"), "RIFF-newer");
  // Choosing a changed file again overwrites the copy already in Sound/.
  e->OnSoundFileChosen(media.file("bell.WAV"));
  EXPECT_EQ(test::ReadFile(home_.file("Sound/bell.WAV")), "RIFF-newer");
  size_t files = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(home_.file("Sound"))) ++files;
  // Only bell.WAV and the 63-character file remain: the refused files were never copied and no
  // temporary file was left behind.
  EXPECT_EQ(files, 2u);  // no temporary copy is left
}

// Both sound types stop any current sound first. Type 0 then plays two 800/1000 Hz beep pairs, and
// type 1 plays the file from the sound folder.
TEST_F(LinkageEditorTest, TheTestSoundFollowsTheSoundType) {
  auto e = Editor();
  e->fields.soundType = 0;
  e->OnTestSound();
  EXPECT_EQ(sounds_,
            (std::vector<std::string>{"stop", "beep 800 250", "beep 1000 250", "beep 800 250", "beep 1000 250"}));
  sounds_.clear();
  e->fields.soundType = 1;
  e->fields.soundFile = "door.wav";
  e->OnTestSound();
  // A bare file name is resolved against the sound folder that was handed to the editor.
  EXPECT_EQ(sounds_, (std::vector<std::string>{"stop", "play " + home_.file("Sound/door.wav")}));
}

// The dialog gets no sound folder here; the file chooser check further down shows that it starts
// from GetAppDir() + "Sound/".
TEST_F(LinkageEditorTest, TheDialogShowsAndEditsTriggers) {
  TriggerInfo& hall = AddStored(1, "Hall", TriggerEmap | TriggerSound | TriggerRecord);
  hall.SoundType = 1;
  hall.SoundFile = "door.wav";
  hall.RingTime = 30;
  hall.RecSpan = 60;
  AddStored(2, "Yard", TriggerPopup);
  CAlarmLinkage dialog(
      store_.Triggers(), lock_, editorApp_.m_nLinkageSeq, [this](int32_t id) { deleted_.push_back(id); },
      std::make_unique<RecordedSound>(&sounds_));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The first trigger is shown.
  EXPECT_EQ(dialog.List()->rowCount(), 2);
  // The first column shows the row number and the second the name; on show the first trigger is
  // selected and loaded into the fields.
  EXPECT_EQ(dialog.List()->item(1, 0)->text(), "2");
  EXPECT_EQ(dialog.List()->item(1, 1)->text(), "Yard");
  EXPECT_EQ(dialog.NameEdit()->text(), "Hall");
  EXPECT_TRUE(dialog.EmapCheck()->isChecked());
  EXPECT_EQ(dialog.RingTimeBox()->currentText(), "30");
  EXPECT_EQ(dialog.RecSpanBox()->currentText(), "60");
  EXPECT_EQ(dialog.SoundTypeBox()->currentIndex(), 1);
  EXPECT_EQ(dialog.SoundFileEdit()->text(), "door.wav");
  EXPECT_TRUE(dialog.DeleteButton()->isEnabled());
  EXPECT_FALSE(dialog.SaveButton()->isEnabled());
  test::SaveScreenshot(&dialog, "alarm_linkage");

  // The second row; the record box enables its length; Save stores it.
  QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, {},
                    dialog.List()->visualItemRect(dialog.List()->item(1, 1)).center());
  EXPECT_EQ(dialog.NameEdit()->text(), "Yard");
  EXPECT_FALSE(dialog.RecSpanBox()->isEnabled());
  // Yard has no sound action, so the test button is disabled; it enables only after the sound box
  // is ticked.
  EXPECT_FALSE(dialog.TestButton()->isEnabled());
  Tick(dialog.RecordCheck());
  EXPECT_TRUE(dialog.RecSpanBox()->isEnabled());
  EXPECT_TRUE(dialog.SaveButton()->isEnabled());
  // Record item 2 stores a span of 90, as the expected record below shows.
  dialog.RecSpanBox()->setCurrentIndex(2);
  QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
  EXPECT_EQ(Of(*store_.Triggers().at(2)), (Stored{TriggerPopup | TriggerRecord, 0, "", 0, 90}));
  EXPECT_EQ(dialog.windowTitle().toStdString(), lang::GetLangString(189));

  // The file chooser's answer is taken.
  test::TempDir media;
  test::WriteFile(media.file("siren.wav"), "RIFF");
  // The chooser is replaced so the test can supply the file and check the folder the dialog starts
  // in.
  dialog.SetFileChooser([&media](const std::string& start) {
    EXPECT_EQ(start, GetAppDir() + "Sound/");
    return media.file("siren.wav");
  });
  Tick(dialog.SoundCheck());
  EXPECT_TRUE(dialog.TestButton()->isEnabled());
  dialog.SoundTypeBox()->setCurrentIndex(1);
  dialog.OnBrowseSound();
  EXPECT_EQ(dialog.SoundFileEdit()->text(), "siren.wav");
  // The chosen file is copied into the program's Sound folder, and the field shows only its name.
  EXPECT_TRUE(test::FileExists(GetAppDir() + "Sound/siren.wav"));

  // Delete of the first row renumbers the list.
  QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, {},
                    dialog.List()->visualItemRect(dialog.List()->item(0, 1)).center());
  QTest::mouseClick(dialog.DeleteButton(), Qt::LeftButton);
  EXPECT_EQ(deleted_, std::vector<int32_t>{1});
  ASSERT_EQ(dialog.List()->rowCount(), 1);
  // After the delete, Yard (id 2) is shown as row number 1, so the first column is a position and
  // not the id.
  EXPECT_EQ(dialog.List()->item(0, 0)->text(), "1");
  EXPECT_EQ(dialog.List()->item(0, 1)->text(), "Yard");
  test::SaveScreenshot(&dialog, "alarm_linkage_after_delete");
}

}  // namespace
}  // namespace vimra
