/*
 * Builds the property page for a video server, a channel or an IP camera. Each page is built from
 * widgets for its kind and bound to a form object (form_) that holds the field values, the
 * enabling of fields, and the save rules. ShowDevice loads a device into the form and ShowFields
 * copies the form to the widgets; user edits mark the form changed and enable Save. OnSave copies
 * the widgets back with ReadFields, lets the form store the device through the PageHost, and on
 * refusal shows a message and points at the failing field. Widgets a kind lacks stay null, and
 * every copy step checks for null.
 */
#include "CDevicePage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>

#include "AppMessage.h"
#include "COV_SentinelApp.h"
#include "DeviceFormWidgets.h"
#include "IpAddressEdit.h"
#include "LangTranslate.h"
#include "UserRight.h"

namespace vimra {

namespace {

// The trigger choices are taken once, when a page is built, as a snapshot under TriggerLock.
ChoiceList CurrentTriggers(ScheduleStore& schedules) {
  // The alarm worker reads the map under this lock too.
  std::lock_guard<std::mutex> lock(theApp.TriggerLock);
  return TriggerChoices(schedules.Triggers());
}

QLabel* Title(QWidget* parent, int ctrlId, const char* text) {
  QLabel* title = TextLabel(parent, text, ctrlId);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  return title;
}

void AddRow(QGridLayout* grid, int& row, QWidget* parent, const char* label, int labelId, QWidget* field) {
  grid->addWidget(TextLabel(parent, label, labelId), row, 0);
  grid->addWidget(field, row++, 1);
}

QGroupBox* Group(QWidget* parent, int ctrlId, const char* text) {
  auto* box = new QGroupBox(QString::fromUtf8(text), parent);
  lang::SetCtrlId(box, ctrlId);
  return box;
}

}  // namespace

// The form gets its schedule and trigger choices before the build, because the lists made by the
// Build functions take their entries from it.
CDevicePage::CDevicePage(PageKind kind, int templateId, ScheduleStore& schedules, PageHost host, QWidget* parent)
    : QWidget(parent),
      form_(kind, ScheduleChoices(schedules.Schedules()), CurrentTriggers(schedules)),
      host_(std::move(host)) {
  switch (kind) {
    case PageKind::kIpCamera: BuildIpCamera(); break;
    case PageKind::kDvs: BuildDvs(); break;
    case PageKind::kChannel: BuildChannel(); break;
  }
  save_->setAutoDefault(false);
  save_->setEnabled(false);
  // Without the record right the schedule list stays disabled on every page that has one.
  if (schedule_ && !CheckUserRight(RightRecord, 0)) schedule_->setEnabled(false);
  // ConnectChanges must follow the build, because it connects only the widgets that this kind
  // created.
  ConnectChanges();
  connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
  lang::TranslateDialog(this, templateId);
}

CDevicePage::~CDevicePage() = default;

void CDevicePage::BuildIpCamera() {
  setObjectName("CIPCamProperty");
  title_ = Title(this, 1171, "IP Camera Properties");
  name_ = MakeEdit(this, 1078, form_.NameLimit());
  // Only the IP camera page gives the host controls a relay IP control ID; the video server page
  // uses the default IDs.
  hostControls_ = std::make_unique<HostControls>(this, HostControls::Ids{.relayIp = 1075});
  rtspPort_ = MakeDigitsEdit(this, 1104);
  protocol_ = MakeList(this, 1118, form_.Protocols());
  user_ = MakeEdit(this, 1087, static_cast<int>(kUserChars));
  password_ = MakePasswordEdit(this, 1120, static_cast<int>(kPasswordChars));
  MakeLinkageLists(1113, 1115, 1114);
  MakeDescribeAndSave(1124);

  auto* device = new QGridLayout;
  int row = 0;
  AddRow(device, row, this, "Device Name", kLabelDeviceName, name_);
  // AddHostRows returns the next free row, so the rows that follow go below the host rows.
  row = hostControls_->AddHostRows(device, row);
  AddRow(device, row, this, "RTSP Port", kLabelRtspPort, rtspPort_);
  AddRow(device, row, this, "Transport Protocol", kLabelProtocol, protocol_);
  AddRow(device, row, this, "User Name", kLabelUserName, user_);
  AddRow(device, row, this, "Password", kLabelPassword, password_);
  auto* relay = new QGridLayout;
  hostControls_->AddRelayRows(relay, 0);
  // A stretch under the last relay row keeps the relay rows at the top of their column.
  relay->setRowStretch(relay->rowCount(), 1);

  QGroupBox* linkage = LinkageGroup();
  QGroupBox* streams = Group(this, 1159, "Stream Settings");
  auto* streamGrid = new QGridLayout(streams);
  row = 0;
  AddRow(streamGrid, row, streams, "Live View", kLabelLiveView, playStream_);
  // The record stream follows the live view's settings; its list stays hidden.
  QLabel* recLabel = TextLabel(streams, "Recording", kLabelRecording);
  streamGrid->addWidget(recLabel, row, 0);
  streamGrid->addWidget(recStream_, row, 1);
  recLabel->hide();
  recStream_->hide();
  streamGrid->setRowStretch(row + 1, 1);

  auto* top = new QHBoxLayout;
  top->addLayout(device, 1);
  top->addSpacing(16);
  top->addLayout(relay, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(linkage, 1);
  middle->addWidget(streams, 1);
  auto* page = new QVBoxLayout(this);
  page->addWidget(title_);
  page->addLayout(top);
  page->addLayout(middle);
  EndPage(page, 1197);
}

void CDevicePage::BuildDvs() {
  setObjectName("CDVSProperty");
  title_ = Title(this, 1168, "DVS Properties");
  name_ = MakeEdit(this, 1078, form_.NameLimit());
  hostControls_ = std::make_unique<HostControls>(this, HostControls::Ids{});
  rtspPort_ = MakeDigitsEdit(this, 1104);
  // Shown from the device and written back as it is.
  protocol_ = MakeList(this, 1075, form_.Protocols());
  protocol_->hide();
  user_ = MakeEdit(this, 1087, static_cast<int>(kUserChars));
  password_ = MakePasswordEdit(this, 1119, static_cast<int>(kPasswordChars));
  // The channel count can be 1 to 4 and is fixed after adding, so it is disabled and hidden.
  channelCount_ = MakeList(this, 1076, {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}});
  channelCount_->setEnabled(false);
  channelCount_->hide();
  MakeDescribeAndSave(1124);

  auto* grid = new QGridLayout;
  int row = 0;
  AddRow(grid, row, this, "Device Name", kLabelDeviceName, name_);
  row = hostControls_->AddHostRows(grid, row);
  AddRow(grid, row, this, "RTSP Port", kLabelRtspPort, rtspPort_);
  AddRow(grid, row, this, "User Name", kLabelUserName, user_);
  AddRow(grid, row, this, "Password", kLabelPassword, password_);
  row = hostControls_->AddRelayRows(grid, row);
  grid->setColumnStretch(1, 1);

  auto* page = new QVBoxLayout(this);
  page->addWidget(title_);
  page->addLayout(grid);
  EndPage(page, 1167);
}

void CDevicePage::BuildChannel() {
  setObjectName("CChannelProperty");
  title_ = Title(this, 1158, "Channel Properties");
  // A channel page has no host controls, RTSP port, user or password; those members stay null.
  name_ = MakeEdit(this, 1121, form_.NameLimit());
  protocol_ = MakeList(this, 1175, form_.Protocols());
  channelNum_ = MakeDigitsEdit(this, 1127);
  MakeLinkageLists(1018, 1122, 1019);
  MakeDescribeAndSave(1123);

  auto* grid = new QGridLayout;
  int row = 0;
  AddRow(grid, row, this, "Channel Name", kLabelChannelName, name_);
  AddRow(grid, row, this, "Transport Protocol", kLabelProtocol, protocol_);
  AddRow(grid, row, this, "Channel Number", kLabelChannelNumber, channelNum_);
  grid->setColumnStretch(1, 1);
  QGroupBox* linkage = LinkageGroup();
  // The stream lists are kept (and written back) but not shown.
  QGroupBox* streams = Group(this, 1159, "Stream Type");
  auto* streamGrid = new QGridLayout(streams);
  streamGrid->addWidget(playStream_, 0, 0);
  streamGrid->addWidget(recStream_, 0, 1);
  streams->hide();

  auto* page = new QVBoxLayout(this);
  page->addWidget(title_);
  page->addLayout(grid);
  page->addWidget(linkage);
  page->addWidget(streams);
  EndPage(page, 1167);
}

// Each kind that has alarm linkage also gets the two stream lists, whether or not it shows them.
void CDevicePage::MakeLinkageLists(int motionId, int inputId, int scheduleId) {
  motion_ = MakeList(this, motionId, form_.Triggers());
  input_ = MakeList(this, inputId, form_.Triggers());
  schedule_ = MakeList(this, scheduleId, form_.Schedules());
  playStream_ = MakeList(this, 1164, form_.Streams());
  recStream_ = MakeList(this, 1165, form_.Streams());
}

void CDevicePage::MakeDescribeAndSave(int describeId) {
  describe_ = MakeDescribeEdit(this, describeId);
  save_ = new QPushButton(QStringLiteral("Save"), this);
  lang::SetCtrlId(save_, 1);
}

QGroupBox* CDevicePage::LinkageGroup() {
  QGroupBox* linkage = Group(this, 1160, "Alarm Linkage");
  auto* grid = new QGridLayout(linkage);
  int row = 0;
  AddRow(grid, row, linkage, "Motion Detection", kLabelMotion, motion_);
  AddRow(grid, row, linkage, "Alarm Input", kLabelAlarmInput, input_);
  AddRow(grid, row, linkage, "Automatic Recording", kLabelSchedule, schedule_);
  return linkage;
}

// Adds the description box and a stretch, then aligns Save to the right at the bottom.
void CDevicePage::EndPage(QVBoxLayout* page, int descriptionId) {
  QGroupBox* description = Group(this, descriptionId, "Device Description");
  (new QVBoxLayout(description))->addWidget(describe_);
  page->addWidget(description);
  page->addStretch(1);
  page->addWidget(save_, 0, Qt::AlignRight);
}

void CDevicePage::ConnectChanges() {
  // textEdited and activated fire only for user input, so setText and SelectEntry in ShowFields do
  // not mark the page changed.
  for (QLineEdit* edit : {name_, rtspPort_, user_, password_, channelNum_})
    if (edit) connect(edit, &QLineEdit::textEdited, this, [this] { OnFieldChanged(); });
  for (QComboBox* list : {protocol_, motion_, input_, schedule_, playStream_, recStream_, channelCount_})
    if (list) connect(list, &QComboBox::activated, this, [this] { OnFieldChanged(); });
  // textChanged also fires on setPlainText; the showing_ flag keeps that from counting as an edit.
  connect(describe_, &QPlainTextEdit::textChanged, this, [this] { OnFieldChanged(); });
  if (!hostControls_) return;
  HostControls::Handlers h;
  // The radios and the check box change which fields take input, and the
  // change counts as an edit.
  auto click = [this](auto action) {
    return [this, action](auto value) {
      ReadFields();
      action(form_.fields.host, form_.enabling, value);
      ShowFields();
      OnFieldChanged();
    };
  };
  h.hostRadio = click(ClickHostRadio);
  h.relayRadio = click(ClickRelayRadio);
  h.relayCheck = click(ClickRelayCheck);
  h.edited = [this] { OnFieldChanged(); };
  hostControls_->Connect(h);
}

void CDevicePage::ShowDevice(CIDevice* device) {
  if (!device) return;
  // A loaded device starts with Save disabled, whatever edits were pending for the previous one.
  form_.Show(device);
  ShowFields();
  save_->setEnabled(false);
}

void CDevicePage::OnFieldChanged() {
  // Changes raised while ShowFields fills the widgets are ignored.
  if (showing_) return;
  form_.FieldChanged();
  save_->setEnabled(true);
}

void CDevicePage::ShowFields() {
  // The flag is set across the whole copy, because any widget's signal may reach OnFieldChanged.
  showing_ = true;
  const PageFields& f = form_.fields;
  SetLimitedText(name_, f.name, form_.NameLimit());
  if (hostControls_) {
    hostControls_->Show(f.host, form_.enabling);
    hostControls_->relayPort->setText(Qs(f.relayPort));
  }
  if (rtspPort_) rtspPort_->setText(Qs(f.rtspPort));
  if (channelNum_) channelNum_->setText(Qs(f.channelNum));
  if (user_) SetLimitedText(user_, f.user, static_cast<int>(kUserChars));
  if (password_) SetLimitedText(password_, f.password, static_cast<int>(kPasswordChars));
  // The description is reset only when it differs, so an equal value does not restart the editor's
  // text.
  if (describe_->toPlainText() != Qs(f.describe)) describe_->setPlainText(Qs(f.describe));
  const std::pair<QComboBox*, int> lists[] = {
      {protocol_, f.protocol},     {motion_, f.motionTrigger}, {input_, f.inputTrigger},       {schedule_, f.schedule},
      {playStream_, f.playStream}, {recStream_, f.recStream},  {channelCount_, f.channelCount}};
  // SelectEntry maps each stored index to an entry; null lists belong to other kinds and are
  // skipped.
  for (auto [list, index] : lists)
    if (list) SelectEntry(list, index);
  showing_ = false;
}

void CDevicePage::ReadFields() {
  PageFields& f = form_.fields;
  f.name = Std(name_->text());
  if (hostControls_) {
    hostControls_->Read(f.host);
    f.relayPort = Std(hostControls_->relayPort->text());
  }
  if (rtspPort_) f.rtspPort = Std(rtspPort_->text());
  if (channelNum_) f.channelNum = Std(channelNum_->text());
  if (user_) f.user = Std(user_->text());
  if (password_) f.password = Std(password_->text());
  f.describe = Std(describe_->toPlainText());
  const std::pair<QComboBox*, int*> lists[] = {{protocol_, &f.protocol},        {motion_, &f.motionTrigger},
                                               {input_, &f.inputTrigger},       {schedule_, &f.schedule},
                                               {playStream_, &f.playStream},    {recStream_, &f.recStream},
                                               {channelCount_, &f.channelCount}};
  for (auto [list, index] : lists)
    if (list) *index = list->currentIndex();
}

void CDevicePage::OnSave() {
  ReadFields();
  // A refusal leaves the page as it is, so the user can correct the field and save again.
  if (Refusal r = form_.Save(host_)) {
    AppMessageBox(r->message);
    if (r->focus) PointAt(WidgetOf(r->field));
    return;
  }
  // After a save, the form's values are shown again and SaveEnabled decides whether Save stays on.
  ShowFields();
  save_->setEnabled(form_.SaveEnabled());
}

QWidget* CDevicePage::WidgetOf(Field field) const {
  switch (field) {
    case Field::kName: return name_;
    case Field::kUser: return user_;
    case Field::kPassword: return password_;
    // Fields the page's kind lacks map to null.
    case Field::kDomain: return hostControls_ ? hostControls_->domain : nullptr;
    case Field::kRtspPort: return rtspPort_;
    case Field::kRelayDomain: return hostControls_ ? hostControls_->relayDomain : nullptr;
    case Field::kRelayPort: return hostControls_ ? hostControls_->relayPort : nullptr;
    case Field::kChannelNum: return channelNum_;
    case Field::kDescribe: return describe_;
    case Field::kNone: break;
  }
  return nullptr;
}

QWidget* CDevicePage::Control(int ctrlId) const { return FindControl(this, ctrlId); }

void CDevicePage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Enter and Escape are accepted here so they do not reach the enclosing dialog, where they
    // would press its default button or close it.
    case Qt::Key_Escape: event->accept(); return;
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace vimra
