/*
 * Builds the query page's controls, fills them from the record roots, the device table, the saved
 * recorder setting and the command line, and turns them into a QueryForm for a local search or a
 * remote query started through the view. Every control carries a "ctrlId" number, which
 * lang::TranslateDialog and Control() use to find it. Server blocks passed to ApplyServerInfo add
 * device entries: a selected block takes effect at once, and any other block waits in known_ until
 * its name or address is picked. running_ records whether the search button currently means stop,
 * and SetIdle clears it when the query ends.
 */
#include "CQueryRecFileDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "COVPlayerView.h"
#include "Clock.h"
#include "Database.h"
#include "LangTranslate.h"
#include "RecordRoots.h"
#include "ReplayerSettings.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"
#include "Util.h"

namespace vimra::replayer {

namespace {

// Sets the widget's "ctrlId" and returns the same widget, so a control can be created and numbered
// in one expression.
template <typename W>
W* Tagged(W* widget, int id) {
  widget->setProperty("ctrlId", id);
  return widget;
}

// Looked up on each call, so after Retranslate the lists get the text of the new language.
QString AllText() { return Tr(IDS_ALL); }

}  // namespace

CQueryRecFileDlg::CQueryRecFileDlg(COVPlayerView* view, const std::string& commandLine, QWidget* parent)
    : PlayerPage(parent), view_(view) {
  setProperty("ctrlId", 0);
  // Controls must exist before TranslateDialog walks them by id and before ShowRemoteControls
  // hides the remote group; the page starts in local mode, which matches the unchecked remote box.
  BuildControls();
  lang::TranslateDialog(this, kDialogId);
  ShowRemoteControls(false);

  // The record drives: the record roots of config.ini (C, the program
  // folder, when none is mapped).
  std::vector<RecordRoot> roots = ListRecordRoots();
  if (roots.empty()) roots.push_back({'C', GetAppDirNoSep()});
  for (const RecordRoot& root : roots) {
    // driveLetters_ keeps the same order as the combo items, so the drive indexes that Form reads
    // can be mapped back to letters.
    driveLetters_.push_back(root.letter);
    const QString text = QString("%1:\\").arg(QChar(root.letter));
    startDrive->addItem(text);
    endDrive->addItem(text);
  }
  startDrive->setCurrentIndex(0);
  // By default the range runs from the first root to the last; with a single root both combos show
  // index 0.
  endDrive->setCurrentIndex(endDrive->count() - 1);

  FillFixedLists();
  {
    // Signals are blocked so that filling and selecting items here does not run DeviceChosen,
    // which would reset the channel list.
    const QSignalBlocker b1(nameList), b2(addressList);
    // Item 0 of each list is the all entry with data 0; Retranslate relies on it staying at index
    // 0.
    nameList->addItem(AllText(), 0);
    addressList->addItem(AllText(), 0);
    FillDeviceLists();
    addressList->setCurrentIndex(0);
    // Started by the client for one device: that device is chosen.
    const QString device = HasSoft(commandLine) ? Q(SoftDeviceName(commandLine)) : QString();
    int found = -1;
    // The match is a case-insensitive prefix test and the first hit wins, so a device "Gate" picks
    // an item "Gate 2".
    for (int i = 0; !device.isEmpty() && i < nameList->count() && found < 0; ++i)
      if (nameList->itemText(i).startsWith(device, Qt::CaseInsensitive)) found = i;
    if (found >= 0) {
      nameList->setCurrentIndex(found);
    } else if (!device.isEmpty()) {
      // When nothing matches, the selection is cleared and the name is typed into the editable
      // box, so Form still reads it as the name text.
      nameList->setCurrentIndex(-1);
      nameList->setEditText(device);
    } else {
      nameList->setCurrentIndex(0);
    }
  }
  const RecorderSetting recorder = LoadRecorderSetting();
  serverAddress->setText(Q(recorder.address));
  // A port of 0 leaves the field empty rather than showing "0".
  if (recorder.port != 0) serverPort->setText(QString::number(recorder.port));
  SetCaption(Tr(IDS_QUERY));
}

void CQueryRecFileDlg::BuildControls() {
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  content_ = new QWidget;
  content_->setAutoFillBackground(true);
  content_->setBackgroundRole(QPalette::Button);
  auto* grid = new QGridLayout(content_);
  int row = 0;
  // The label goes in column 0 and the field in column 1; with no label, the field spans both
  // columns. Each call uses one row.
  const auto add = [&](QWidget* label, QWidget* field) {
    if (label) grid->addWidget(label, row, 0);
    grid->addWidget(field, row, label ? 1 : 0, 1, label ? 1 : 2);
    ++row;
  };
  modeList = Tagged(new QComboBox, IDC_QUERY_MODE);
  add(Tagged(new QLabel("Search by"), IDC_QUERY_MODE_TITLE), modeList);
  modeLabel = Tagged(new QLabel, IDC_QUERY_MODE_LABEL);
  nameList = Tagged(new QComboBox, IDC_DEVICE_NAME);
  nameList->setEditable(true);
  addressList = Tagged(new QComboBox, IDC_DEVICE_ADDRESS);
  addressList->setEditable(true);
  // Name and address lists share one grid row; ModeChanged shows only one of them.
  auto* lists = new QWidget;
  auto* listsLayout = new QVBoxLayout(lists);
  listsLayout->setContentsMargins(0, 0, 0, 0);
  listsLayout->addWidget(nameList);
  listsLayout->addWidget(addressList);
  add(modeLabel, lists);
  exact = Tagged(new QCheckBox("Exact search"), IDC_EXACT);
  add(nullptr, exact);
  channelList = Tagged(new QComboBox, IDC_CHANNEL);
  add(Tagged(new QLabel("Channel"), IDC_CHANNEL_LABEL), channelList);
  typeList = Tagged(new QComboBox, IDC_FILE_TYPE);
  add(Tagged(new QLabel("File type"), IDC_FILE_TYPE_LABEL), typeList);

  // By default the range covers the whole current day, from 00:00:00 to 23:59:59.
  const LocalTime now = LocalNow();
  const QDate today(now.year, now.month, now.day);
  startDate = Tagged(new QDateEdit(today), IDC_START_DATE);
  startTime = Tagged(new QTimeEdit(QTime(0, 0, 0)), IDC_START_TIME);
  endDate = Tagged(new QDateEdit(today), IDC_END_DATE);
  endTime = Tagged(new QTimeEdit(QTime(23, 59, 59)), IDC_END_TIME);
  for (QDateEdit* d : {startDate, endDate}) {
    d->setDisplayFormat("yyyy-MM-dd");
    d->setCalendarPopup(true);
  }
  for (QTimeEdit* t : {startTime, endTime}) t->setDisplayFormat("HH:mm:ss");
  add(Tagged(new QLabel("Start"), IDC_START_LABEL), startDate);
  // An empty label keeps the time edit in column 1, under its date.
  add(new QLabel, startTime);
  add(Tagged(new QLabel("End"), IDC_END_LABEL), endDate);
  add(new QLabel, endTime);

  remote = Tagged(new QCheckBox("Remote query"), IDC_REMOTE);
  add(nullptr, remote);
  auto* startDriveLabel = Tagged(new QLabel("Start disk"), IDC_START_DRIVE_LABEL);
  startDrive = Tagged(new QComboBox, IDC_START_DRIVE);
  add(startDriveLabel, startDrive);
  auto* endDriveLabel = Tagged(new QLabel("End disk"), IDC_END_DRIVE_LABEL);
  endDrive = Tagged(new QComboBox, IDC_END_DRIVE);
  add(endDriveLabel, endDrive);
  auto* addressLabel = Tagged(new QLabel("Server address"), IDC_SERVER_ADDRESS_LABEL);
  serverAddress = Tagged(new QLineEdit, IDC_SERVER_ADDRESS);
  add(addressLabel, serverAddress);
  auto* portLabel = Tagged(new QLabel("Server port"), IDC_SERVER_PORT_LABEL);
  serverPort = Tagged(new QLineEdit, IDC_SERVER_PORT);
  // The validator only limits typing to integers within ±999999; Form passes the text on unparsed
  // as portText.
  serverPort->setValidator(new QIntValidator(-999999, 999999, serverPort));
  add(portLabel, serverPort);
  mapped = Tagged(new QCheckBox("Mapped address"), IDC_MAPPED);
  add(nullptr, mapped);
  search = Tagged(new QPushButton, IDC_SEARCH);
  open = Tagged(new QPushButton, IDC_OPEN);
  add(nullptr, search);
  add(nullptr, open);
  // Stretching the row below the last control keeps all controls packed at the top.
  grid->setRowStretch(row, 1);
  localControls_ = {startDriveLabel, startDrive, endDriveLabel, endDrive};
  remoteControls_ = {addressLabel, serverAddress, portLabel, serverPort, mapped};

  scroll->setWidget(content_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);

  connect(remote, &QCheckBox::toggled, this, &CQueryRecFileDlg::ShowRemoteControls);
  connect(modeList, &QComboBox::currentIndexChanged, this, &CQueryRecFileDlg::ModeChanged);
  // The lambdas tell DeviceChosen which list changed, and so which field of a server block to
  // compare.
  connect(nameList, &QComboBox::currentIndexChanged, this, [this] { DeviceChosen(nameList, true); });
  connect(addressList, &QComboBox::currentIndexChanged, this, [this] { DeviceChosen(addressList, false); });
  connect(mapped, &QCheckBox::clicked, this, &CQueryRecFileDlg::MappedClicked);
  connect(search, &QPushButton::clicked, this, &CQueryRecFileDlg::OnSearch);
  connect(open, &QPushButton::clicked, this, &CQueryRecFileDlg::OnOpen);
}

// Refills the fixed lists in the current language. Signals are blocked so that clearing does not
// fire ModeChanged, which is then called directly for index 0. Mode, channel and type return to
// their first entries each time. The search button's text follows running_, so retranslating
// during a query keeps "stop".
void CQueryRecFileDlg::FillFixedLists() {
  const QSignalBlocker b1(modeList), b2(channelList), b3(typeList);
  modeList->clear();
  modeList->addItems({Tr(IDS_DEVICE_NAME), Tr(IDS_DEVICE_ADDRESS)});
  modeList->setCurrentIndex(0);
  channelList->clear();
  // Index 0 is all, so the index equals the channel number: item 3 is channel 3.
  channelList->addItems({AllText(), "1", "2", "3", "4"});
  channelList->setCurrentIndex(0);
  typeList->clear();
  typeList->addItems({AllText(), Tr(IDS_NORMAL), Tr(IDS_ALARM)});
  typeList->setCurrentIndex(0);
  exact->setText(Tr(IDS_EXACT));
  remote->setText(Tr(IDS_REMOTE));
  mapped->setText(Tr(IDS_MAPPED));
  search->setText(Tr(running_ ? IDS_STOP_SEARCH : IDS_SEARCH));
  open->setText(Tr(IDS_OPEN));
  ModeChanged(0);
}

// Reads the device rows in ID order. A row of type 1 goes only to the address list, type 2 only to
// the name list, and any other type to both, each with data 0. If the database is closed or the
// query fails, a message is shown and the lists keep only their all entries.
void CQueryRecFileDlg::FillDeviceLists() {
  db::Recordset rs;
  // The device table holds passwords: only the three columns are read.
  if (!db::SystemDb().IsOpen() ||
      db::OpenRecordset(rs, db::SystemDb(), "SELECT [Type], [Name], [Host] FROM [Device] ORDER BY [ID]") != 1) {
    ShowMessage(this, "Failed to Init device name!", QString(), BoxIcon::Exclamation);
    return;
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    const int type = rs.Int("Type");
    if (type != 1) nameList->addItem(Q(rs.Text("Name")), 0);
    if (type != 2) addressList->addItem(Q(rs.Text("Host")), 0);
  }
}

// Linear search over all descendants of content_, returning the first whose id matches; a widget
// without "ctrlId" reads as 0.
QWidget* CQueryRecFileDlg::Control(int id) const {
  for (QWidget* w : content_->findChildren<QWidget*>())
    if (w->property("ctrlId").toInt() == id) return w;
  return nullptr;
}

void CQueryRecFileDlg::ShowRemoteControls(bool isRemote) {
  for (QWidget* w : localControls_) w->setVisible(!isRemote);
  for (QWidget* w : remoteControls_) w->setVisible(isRemote);
}

// Index 1 selects the address list; any other index selects the name list.
void CQueryRecFileDlg::ModeChanged(int mode) {
  const bool byAddress = mode == 1;
  modeLabel->setText(Tr(byAddress ? IDS_DEVICE_ADDRESS : IDS_DEVICE_NAME));
  nameList->setVisible(!byAddress);
  addressList->setVisible(byAddress);
  (byAddress ? addressList : nameList)->setFocus();
}

// The channel resets to all, and it is disabled when the chosen item's data is 2; database entries
// carry 0, server blocks carry info.kind. The first known block whose name or address equals the
// text exactly refills the channels and becomes the current server. With no match, the server
// fields stay as they were.
void CQueryRecFileDlg::DeviceChosen(QComboBox* list, bool byName) {
  channelList->setCurrentIndex(0);
  channelList->setEnabled(list->currentData().toUInt() != 2);
  const std::string text = S(list->currentText());
  for (const RecServerInfo& info : known_) {
    if ((byName ? info.deviceName : info.deviceAddress) != text) continue;
    RefillChannels(info.channel);
    UseServer(info);
    return;
  }
}

void CQueryRecFileDlg::RefillChannels(uint32_t count) {
  channelList->clear();
  channelList->addItem(AllText());
  // The list is capped at 64 channels; a count of 8 gives All, 1 to 8, and a count of 0 leaves
  // only All.
  for (uint32_t c = 1; c <= count && c <= 64; ++c) channelList->addItem(QString::number(c));
  channelList->setCurrentIndex(0);
}

// The address field, the mapped-address box and the port from a server
// block, which becomes the current one.
void CQueryRecFileDlg::UseServer(const RecServerInfo& info) {
  // The mapped address is preferred when the block has one; the box is enabled only then, so
  // MappedClicked can only switch between two real addresses.
  const bool hasMapped = !info.mappedAddress.empty();
  serverAddress->setText(Q(hasMapped ? info.mappedAddress : info.serverAddress));
  mapped->setChecked(hasMapped);
  mapped->setEnabled(hasMapped);
  serverPort->setText(QString::number(info.port));
  current_ = info;
}

void CQueryRecFileDlg::ApplyServerInfo(const RecServerInfo& info) {
  // Entries are appended with data info.kind and without running DeviceChosen; nothing checks for
  // duplicates, so each block adds a row to both lists.
  const QSignalBlocker b1(nameList), b2(addressList);
  nameList->addItem(Q(info.deviceName), info.kind);
  addressList->addItem(Q(info.deviceAddress), info.kind);
  if (!info.select) {
    // A block that is not selected is kept only for DeviceChosen to find later; a selected block
    // is not stored in known_.
    known_.push_back(info);
    return;
  }
  // The block's own entries become current.
  nameList->setCurrentIndex(nameList->count() - 1);
  addressList->setCurrentIndex(addressList->count() - 1);
  if (info.kind == 2) {
    channelList->setCurrentIndex(0);
    channelList->setEnabled(false);
  } else {
    channelList->setEnabled(true);
    if (info.wholeDevice) {
      RefillChannels(info.channel);
    } else if (static_cast<int>(info.channel) + 1 < channelList->count()) {
      channelList->setCurrentIndex(static_cast<int>(info.channel) + 1);
    }
  }
  UseServer(info);
  // The saved address is the field's text after UseServer, so it is the mapped address when there
  // is one.
  SaveRecorderAddress(S(serverAddress->text()));
  SaveRecorderPort(std::to_string(info.port));
}

void CQueryRecFileDlg::MappedClicked() {
  // Before any server block is used, there is nothing to switch between.
  if (!current_) return;
  serverAddress->setText(Q(mapped->isChecked() ? current_->mappedAddress : current_->serverAddress));
  SaveRecorderAddress(S(serverAddress->text()));
}

// Unset dates or times become -1 in every field. Channel and file type are combo indexes, with 0
// meaning all and -1 (no selection) clamped to 0. Drive indexes are passed raw, together with
// driveLetters_.
QueryForm CQueryRecFileDlg::Form() const {
  QueryForm f;
  f.mode = modeList->currentIndex() == 1 ? records::kSearchByAddress : records::kSearchByName;
  f.nameText = S(nameList->currentText());
  f.addressText = S(addressList->currentText());
  f.exact = exact->isChecked();
  const auto fields = [](const QDate& d, const QTime& t) {
    records::DateTimeFields v;
    v.year = d.isValid() ? d.year() : -1;
    v.month = d.isValid() ? d.month() : -1;
    v.day = d.isValid() ? d.day() : -1;
    v.hour = t.isValid() ? t.hour() : -1;
    v.minute = t.isValid() ? t.minute() : -1;
    v.second = t.isValid() ? t.second() : -1;
    return v;
  };
  f.start = fields(startDate->date(), startTime->time());
  f.end = fields(endDate->date(), endTime->time());
  f.channel = static_cast<uint32_t>(std::max(0, channelList->currentIndex()));
  f.fileType = static_cast<uint32_t>(std::max(0, typeList->currentIndex()));
  f.remote = remote->isChecked();
  f.serverAddress = S(serverAddress->text());
  f.portText = S(serverPort->text());
  f.startDrive = startDrive->currentIndex();
  f.endDrive = endDrive->currentIndex();
  f.driveLetters = driveLetters_;
  return f;
}

void CQueryRecFileDlg::OnSearch() {
  // While a query runs, the button acts as stop: the state resets and the view cancels, without
  // validating anything.
  if (running_) {
    running_ = false;
    search->setText(Tr(IDS_SEARCH));
    view_->CancelQuery();
    return;
  }
  // The checker gets the same translated all text the lists show in item 0, and whether the view
  // already has a query running.
  const QueryCheck check = CheckQueryForm(Form(), S(AllText()), view_->QueryRunning());
  if (check.message) {
    ShowNotice(this, check.message);
    // check.focus is a control id, found through the ctrlId tags.
    if (QWidget* focus = Control(check.focus)) focus->setFocus();
    return;
  }
  const bool started = check.remote ? view_->StartRemoteQuery(check.address, check.query, check.port)
                                    : view_->StartLocalSearch(check.search);
  // If the view refuses to start, the page stays idle and nothing is saved.
  if (!started) return;
  search->setText(Tr(IDS_STOP_SEARCH));
  running_ = true;
  SaveRecorderPort(S(serverPort->text()));
  SaveRecorderAddress(S(serverAddress->text()));
}

void CQueryRecFileDlg::OnOpen() {
  // openFileHook replaces the dialog when it is set; a cancelled dialog gives an empty path, and
  // nothing is handed over.
  const QString path =
      openFileHook ? openFileHook()
                   : QFileDialog::getOpenFileName(this, QString(), QString(), "(*.H264) (*.h264 *.H264);;ALL(*.*) (*)");
  if (!path.isEmpty()) view_->HandOverFile(S(path));
}

// Only resets the button and the flag; the view is not told anything.
void CQueryRecFileDlg::SetIdle() {
  running_ = false;
  search->setText(Tr(IDS_SEARCH));
}

void CQueryRecFileDlg::Retranslate() {
  lang::TranslateDialog(this, kDialogId);
  FillFixedLists();
  // The device entries stay; only the entry meaning all devices is new.
  nameList->setItemText(0, AllText());
  addressList->setItemText(0, AllText());
  SetCaption(Tr(IDS_QUERY));
}

}  // namespace vimra::replayer
