/*
 * A Qt dialog over LinkageEditor: the constructor creates the widgets with the control ids the
 * language pack translates by, lays them out and wires their signals. Each user action follows one
 * path: Take copies the widgets into editor_.fields, an editor handler runs, and Sync writes the
 * editor's state back into every widget, including enabling, the trigger list and the title. The
 * syncing_ flag makes Run ignore signals that arrive while Sync is updating widgets.
 */
#include "CAlarmLinkage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "EditorList.h"
#include "LangTranslate.h"
#include "Util.h"

namespace vimra {

namespace {

// Language-pack id of this dialog, passed to TranslateDialog.
constexpr int kLinkageDialogId = 135;

// Returns the widget it tagged, so creating and tagging fit one expression.
template <typename W>
W* WithId(W* widget, int id) {
  lang::SetCtrlId(widget, id);
  return widget;
}

// QFileDialog gives an empty string for Cancel, which OnBrowseSound treats as no choice.
std::string ChooseWaveFile(const std::string& startFolder) {
  return QFileDialog::getOpenFileName(nullptr, QString(), QString::fromStdString(startFolder),
                                      QStringLiteral("(*.wav)"))
      .toStdString();
}

}  // namespace

CAlarmLinkage::CAlarmLinkage(TriggerMap& triggers, std::mutex& lock, int32_t& nextTriggerId,
                             LinkageEditor::DeletedFn onDeleted, std::unique_ptr<LinkageSound> sound, QWidget* parent)
    : QDialog(parent),
      editor_(triggers, lock, nextTriggerId, std::move(onDeleted), sound ? std::move(sound) : MakeWaveLinkageSound(),
              GetAppDir() + "Sound/"),
      chooser_(ChooseWaveFile) {
  setObjectName("CAlarmLinkage");
  setWindowTitle(QStringLiteral("Alarm Linkage"));

  list_ = MakeEditorList(this, 1009, {{LangText(140), 50}, {LangText(146), 150}});
  list_->setFixedWidth(220);
  // Clicks on an item view arrive at its viewport, not the table, so the filter sits there;
  // eventFilter hands the rows ClickedRow finds to OnClickTriggerList.
  list_->viewport()->installEventFilter(this);

  name_ = WithId(new QLineEdit(this), 1025);
  name_->setMaxLength(static_cast<int>(kTriggerNameChars));
  emap_ = WithId(new QCheckBox(QStringLiteral("E-map Prompt"), this), 1045);
  alarmLog_ = WithId(new QCheckBox(QStringLiteral("Write to Database"), this), 1047);
  sound_ = WithId(new QCheckBox(QStringLiteral("Sound"), this), 1042);
  record_ = WithId(new QCheckBox(QStringLiteral("Record"), this), 1043);
  popup_ = WithId(new QCheckBox(QStringLiteral("Picture Pop-up"), this), 1044);
  soundType_ = WithId(new QComboBox(this), 1142);
  soundType_->addItems({LangText(287), LangText(288)});
  soundFile_ = WithId(new QLineEdit(this), 1036);
  soundFile_->setMaxLength(static_cast<int>(kSoundFileChars));
  browse_ = WithId(new QPushButton(QStringLiteral("..."), this), 1040);
  browse_->setFixedWidth(32);
  test_ = WithId(new QPushButton(QStringLiteral("Test"), this), 1102);
  ringTime_ = WithId(new QComboBox(this), 1019);
  // Items follow kRingTimes, so a combo index is a position in that array; Take stores the index,
  // not the seconds.
  for (int32_t s : kRingTimes) ringTime_->addItem(QString::number(s));
  recSpan_ = WithId(new QComboBox(this), 1018);
  for (int32_t s : kRecSpans) recSpan_->addItem(QString::number(s));
  add_ = WithId(new QPushButton(QStringLiteral("Add"), this), 1011);
  save_ = WithId(new QPushButton(QStringLiteral("Save"), this), 1015);
  delete_ = WithId(new QPushButton(QStringLiteral("Delete"), this), 1016);
  // Without this, Enter in a line edit would press one of these buttons as the dialog's default.
  for (QPushButton* b : {browse_, test_, add_, save_, delete_}) b->setAutoDefault(false);

  auto* fields = new QGridLayout;
  fields->addWidget(WithId(new QLabel(QStringLiteral("Linkage Name"), this), 1187), 0, 0);
  fields->addWidget(name_, 0, 1, 1, 3);
  fields->addWidget(emap_, 1, 0, 1, 2);
  fields->addWidget(alarmLog_, 1, 2, 1, 2);
  fields->addWidget(sound_, 2, 0, 1, 2);
  fields->addWidget(record_, 2, 2, 1, 2);
  fields->addWidget(popup_, 3, 0, 1, 2);
  fields->addWidget(WithId(new QLabel(QStringLiteral("Sound Type"), this), 1188), 4, 0);
  fields->addWidget(soundType_, 4, 1, 1, 3);
  fields->addWidget(soundFile_, 5, 0, 1, 2);
  fields->addWidget(browse_, 5, 2);
  fields->addWidget(test_, 5, 3);
  fields->addWidget(WithId(new QLabel(QStringLiteral("Duration (seconds)"), this), 1189), 6, 0);
  fields->addWidget(ringTime_, 6, 1, 1, 3);
  fields->addWidget(WithId(new QLabel(QStringLiteral("Recording Length (seconds)"), this), 1191), 7, 0);
  fields->addWidget(recSpan_, 7, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(save_);
  buttons->addWidget(delete_);
  fields->addLayout(buttons, 8, 0, 1, 4);
  fields->setRowStretch(9, 1);
  auto* top = new QHBoxLayout(this);
  top->addWidget(list_);
  top->addLayout(fields);

  // textEdited, clicked and activated fire on user input only, not on setText, setChecked or
  // setCurrentIndex, so Sync's own updates do not loop back into the editor.
  connect(name_, &QLineEdit::textEdited, this, [this] { Run(&LinkageEditor::OnFieldChanged); });
  connect(soundFile_, &QLineEdit::textEdited, this, [this] { Run(&LinkageEditor::OnFieldChanged); });
  for (QCheckBox* box : {emap_, alarmLog_, popup_})
    connect(box, &QCheckBox::clicked, this, [this] { Run(&LinkageEditor::OnFieldChanged); });
  connect(sound_, &QCheckBox::clicked, this, [this] { Run(&LinkageEditor::OnSoundCheck); });
  connect(record_, &QCheckBox::clicked, this, [this] { Run(&LinkageEditor::OnRecordCheck); });
  connect(soundType_, &QComboBox::activated, this, [this] { Run(&LinkageEditor::OnSoundTypeChanged); });
  for (QComboBox* box : {ringTime_, recSpan_})
    connect(box, &QComboBox::activated, this, [this] { Run(&LinkageEditor::OnFieldChanged); });
  connect(add_, &QPushButton::clicked, this, &CAlarmLinkage::OnAddTrigger);
  connect(save_, &QPushButton::clicked, this, &CAlarmLinkage::OnSaveTrigger);
  connect(delete_, &QPushButton::clicked, this, &CAlarmLinkage::OnDeleteTrigger);
  connect(browse_, &QPushButton::clicked, this, &CAlarmLinkage::OnBrowseSound);
  connect(test_, &QPushButton::clicked, this, &CAlarmLinkage::OnTestSound);

  // Translating first lets caption_ keep the translated title that Sync restores when the editor
  // has no caption.
  lang::TranslateDialog(this, kLinkageDialogId);
  caption_ = windowTitle();
  // OnInit runs before the first Sync, so the widgets start from the editor's state.
  editor_.OnInit();
  Sync();
}

// Ignored while Sync runs; Take comes first so the handler sees the widgets' current values, and
// Sync after so the widgets show its result.
void CAlarmLinkage::Run(void (LinkageEditor::*handler)()) {
  if (syncing_) return;
  Take();
  (editor_.*handler)();
  Sync();
}

void CAlarmLinkage::OnAddTrigger() { Run(&LinkageEditor::OnAddTrigger); }
void CAlarmLinkage::OnSaveTrigger() { Run(&LinkageEditor::OnSaveTrigger); }
void CAlarmLinkage::OnDeleteTrigger() { Run(&LinkageEditor::OnDeleteTrigger); }
void CAlarmLinkage::OnTestSound() { Run(&LinkageEditor::OnTestSound); }

void CAlarmLinkage::OnClickTriggerList(int row) {
  Take();
  editor_.OnClickTriggerList(row);
  Sync();
}

void CAlarmLinkage::OnBrowseSound() {
  // An empty chooser counts like Cancel; then neither Take nor Sync runs and the editor is
  // untouched.
  const std::string path = chooser_ ? chooser_(editor_.SoundFolder()) : std::string();
  if (path.empty()) return;
  Take();
  editor_.OnSoundFileChosen(path);
  Sync();
}

bool CAlarmLinkage::eventFilter(QObject* watched, QEvent* event) {
  // A click on a row is consumed here; every other event goes to QDialog's handling.
  if (const std::optional<int> row = ClickedRow(list_, watched, event)) {
    OnClickTriggerList(*row);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CAlarmLinkage::Take() {
  LinkageFields& f = editor_.fields;
  f.name = name_->text().toStdString();
  f.soundFile = soundFile_->text().toStdString();
  f.emap = emap_->isChecked();
  f.alarmLog = alarmLog_->isChecked();
  f.sound = sound_->isChecked();
  f.record = record_->isChecked();
  f.popup = popup_->isChecked();
  // currentIndex is -1 when a combo has no selection; the clamp stores 0 instead.
  f.soundType = std::max(soundType_->currentIndex(), 0);
  f.ringIndex = std::max(ringTime_->currentIndex(), 0);
  f.recIndex = std::max(recSpan_->currentIndex(), 0);
}

void CAlarmLinkage::Sync() {
  syncing_ = true;
  const LinkageFields& f = editor_.fields;
  // setText runs only on a real difference, since it moves the cursor to the end and would disturb
  // the user's typing.
  const auto setText = [](QLineEdit* edit, const std::string& text) {
    if (edit->text() != QString::fromStdString(text)) edit->setText(QString::fromStdString(text));
  };
  setText(name_, f.name);
  setText(soundFile_, f.soundFile);
  emap_->setChecked(f.emap);
  alarmLog_->setChecked(f.alarmLog);
  sound_->setChecked(f.sound);
  record_->setChecked(f.record);
  popup_->setChecked(f.popup);
  soundType_->setCurrentIndex(f.soundType);
  ringTime_->setCurrentIndex(f.ringIndex);
  recSpan_->setCurrentIndex(f.recIndex);
  // Test, duration and sound type share one enabled state.
  for (QWidget* w : {static_cast<QWidget*>(test_), static_cast<QWidget*>(ringTime_), static_cast<QWidget*>(soundType_)})
    w->setEnabled(editor_.SoundControlsEnabled());
  recSpan_->setEnabled(editor_.RecSpanEnabled());
  browse_->setEnabled(editor_.BrowseEnabled());
  save_->setEnabled(editor_.SaveEnabled());
  delete_->setEnabled(editor_.DeleteEnabled());

  std::vector<std::vector<QString>> rows;
  for (const std::string& name : editor_.Rows())
    rows.push_back({QString::number(rows.size() + 1), QString::fromStdString(name)});
  ShowEditorRows(list_, rows, editor_.SelectedRow());
  // A caption id of 0 restores the dialog's own translated title.
  setWindowTitle(editor_.CaptionText() ? LangText(editor_.CaptionText()) : caption_);
  syncing_ = false;
}

}  // namespace vimra
