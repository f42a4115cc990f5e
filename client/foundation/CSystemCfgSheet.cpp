/*
 * Builds the two pages of the local settings sheet and the dialog that holds them. Each page's
 * Show fills its widgets from a page struct made by ShowSoftwarePage or ShowRecordPage, and
 * Collect reads the widgets back into that struct. The sheet keeps the LocalConfig copy, and
 * accept stores the collected pages into a fresh copy, committing it only when the recording page
 * raises no refusal. Every widget is tagged with a control id through lang::SetCtrlId, so the
 * page's language section can give it its text after construction.
 */
#include "CSystemCfgSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "RecordRoots.h"
#include "Skin.h"

namespace vimra {

namespace {

// Adds the array's numbers as the combo's items in array order. The pages select and read
// positions, so an item's index is its position in the array.
template <size_t N>
QComboBox* Combo(QWidget* parent, int ctrlId, const std::array<int, N>& items) {
  auto* box = new QComboBox(parent);
  lang::SetCtrlId(box, ctrlId);
  for (int v : items) box->addItem(QString::number(v));
  return box;
}

QLineEdit* Edit(QWidget* parent, int ctrlId) {
  auto* edit = new QLineEdit(parent);
  lang::SetCtrlId(edit, ctrlId);
  return edit;
}

// Tags any widget with its control id and returns it with the type it was passed as, so building
// and tagging fit in one expression.
template <typename W>
W* WithId(W* widget, int ctrlId) {
  lang::SetCtrlId(widget, ctrlId);
  return widget;
}

// The label beside a field: a control of its own, so that the page's
// language section gives it its text.
QLabel* Label(QWidget* parent, int ctrlId, const char* text) { return WithId(new QLabel(text, parent), ctrlId); }

}  // namespace

// ---- software page --------------------------------------------------------------

CLocalConfig::CLocalConfig(QWidget* parent) : QWidget(parent) {
  // Show and Collect use these combos' indices directly, so the page struct carries positions in
  // the item arrays, not the days or counts themselves.
  alarmDays_ = Combo(this, 1097, kLogDayItems);
  opLogDays_ = Combo(this, 1098, kLogDayItems);
  reconnect_ = Combo(this, 1099, kReconnectItems);
  windowCount_ = Combo(this, 1125, kWindowCountItems);
  lockTime_ = Combo(this, 1278, kLockTimeItems);
  autoRun_ = WithId(new QCheckBox("Start with the desktop", this), 1111);
  startWarden_ = WithId(new QCheckBox("Start the supervising program", this), 1112);
  auto* form = new QFormLayout;
  form->addRow(Label(this, 1281, "Alarm history kept (days, 0 = always):"), alarmDays_);
  form->addRow(Label(this, 1282, "Operation log kept (days, 0 = always):"), opLogDays_);
  form->addRow(Label(this, 1283, "Video reconnection attempts (first 0 = unlimited):"), reconnect_);
  form->addRow(Label(this, 1284, "Default number of video windows:"), windowCount_);
  form->addRow(Label(this, 1285, "System lock time (minutes, 0 = no lock):"), lockTime_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(autoRun_);
  layout->addWidget(startWarden_);
  layout->addStretch(1);
}

// Only the widgets are set; the software page keeps no copy, so Collect reads everything back from
// them.
void CLocalConfig::Show(const SoftwarePage& p) {
  alarmDays_->setCurrentIndex(p.alarmDays);
  opLogDays_->setCurrentIndex(p.opLogDays);
  reconnect_->setCurrentIndex(p.reconnect);
  windowCount_->setCurrentIndex(p.windowCount);
  lockTime_->setCurrentIndex(p.lockTime);
  autoRun_->setChecked(p.autoRun);
  startWarden_->setChecked(p.startWarden);
}

SoftwarePage CLocalConfig::Collect() const {
  SoftwarePage p;
  p.alarmDays = alarmDays_->currentIndex();
  p.opLogDays = opLogDays_->currentIndex();
  p.reconnect = reconnect_->currentIndex();
  p.windowCount = windowCount_->currentIndex();
  p.lockTime = lockTime_->currentIndex();
  p.autoRun = autoRun_->isChecked();
  p.startWarden = startWarden_->isChecked();
  return p;
}

// ---- recording page --------------------------------------------------------------

CLocalRecord::CLocalRecord(QWidget* parent) : QWidget(parent) {
  // The disk list has one checkable row per DiskRow, in p.disks order, because Collect matches
  // rows to disks by position.
  disks_ = WithId(new QTreeWidget(this), 1008);
  disks_->setRootIsDecorated(false);
  disks_->setSelectionBehavior(QAbstractItemView::SelectRows);
  disks_->setHeaderLabels({lang::LangText(229), lang::LangText(230), lang::LangText(231)});
  disks_->setIconSize(QSize(16, 16));
  disks_->header()->setDefaultAlignment(Qt::AlignCenter);
  disks_->setColumnWidth(0, 220);
  disks_->setColumnWidth(1, 150);
  disks_->setColumnWidth(2, 150);
  disks_->setMinimumHeight(110);

  minutes_ = Combo(this, 1003, kRecordMinuteItems);
  picPath_ = Edit(this, 1100);
  picPath_->setMaxLength(static_cast<int>(kMaxPicPath));
  auto* browse = WithId(new QPushButton("...", this), 1101);
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  normalDays_ = Edit(this, 1183);
  alarmDays_ = Edit(this, 1184);
  reserved_ = Edit(this, 1026);

  stop_ = WithId(new QRadioButton("Stop recording", this), 1004);
  deleteOldest_ = WithId(new QRadioButton("Delete the oldest records", this), 1005);
  byDay_ = WithId(new QRadioButton("By day", this), 1269);
  byFile_ = WithId(new QRadioButton("By file", this), 1270);
  limitLabel_ = WithId(new QLabel("Deletion size limit (GB):", this), 1271);
  limit_ = Combo(this, 1273, kVolumeLimitItems);
  // Two exclusive groups: the full-disk action (stop or delete oldest) and the deletion unit (by
  // day or by file).
  auto* full = new QButtonGroup(this);
  full->addButton(stop_);
  full->addButton(deleteOldest_);
  auto* by = new QButtonGroup(this);
  by->addButton(byDay_);
  by->addButton(byFile_);
  // Collect reads no radio, so the choice reaches it only through page_, which each click hands to
  // its page rule. ApplyVisibility follows because the rule's result decides which controls show.
  connect(stop_, &QRadioButton::clicked, this, [this] {
    ClickStopWhenFull(&page_);
    ApplyVisibility();
  });
  connect(deleteOldest_, &QRadioButton::clicked, this, [this] {
    ClickDeleteOldest(&page_);
    ApplyVisibility();
  });
  connect(byDay_, &QRadioButton::clicked, this, [this] {
    ClickDeleteByDay(&page_);
    ApplyVisibility();
  });
  connect(byFile_, &QRadioButton::clicked, this, [this] {
    ClickDeleteByFile(&page_);
    ApplyVisibility();
  });

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(picPath_, 1);
  pathRow->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(Label(this, 1286, "Record file length (minutes):"), minutes_);
  form->addRow(Label(this, 1287, "Snapshot folder:"), pathRow);
  form->addRow(Label(this, 1288, "Keep normal records (days, 0 = while space allows):"), normalDays_);
  form->addRow(Label(this, 1289, "Keep alarm records (days, 0 = always):"), alarmDays_);
  form->addRow(Label(this, 1290, "Free space kept on a disk (GB, 1-10):"), reserved_);
  auto* whenFull = WithId(new QGroupBox("When the disks are full", this), 1291);
  auto* fullLayout = new QVBoxLayout(whenFull);
  fullLayout->addWidget(stop_);
  fullLayout->addWidget(deleteOldest_);
  auto* byRow = new QHBoxLayout;
  byRow->addSpacing(20);
  byRow->addWidget(byDay_);
  byRow->addWidget(byFile_);
  byRow->addWidget(limitLabel_);
  byRow->addWidget(limit_);
  byRow->addStretch(1);
  fullLayout->addLayout(byRow);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(disks_);
  layout->addLayout(form);
  layout->addWidget(whenFull);
  layout->addStretch(1);
}

// p is kept in page_ so Collect starts from it. Fields without a widget, such as the disks'
// letters and mount points and the radio choices, pass through unchanged.
void CLocalRecord::Show(const RecordPage& p) {
  page_ = p;
  disks_->clear();
  const QIcon diskIcon = LoadSkinIcon(62);
  for (const DiskRow& row : p.disks) {
    auto* item = new QTreeWidgetItem(disks_);
    // For example, letter 'D' with mount point "/mnt/d" shows as "D:  /mnt/d".
    item->setText(0, QString("%1:  %2").arg(QChar(row.letter), QString::fromStdString(row.mountPoint)));
    item->setText(1, QString::fromStdString(FormatGb(row.totalGb)));
    item->setText(2, QString::fromStdString(FormatGb(row.freeGb)));
    for (int c = 0; c < 3; ++c) item->setTextAlignment(c, Qt::AlignCenter);
    item->setIcon(0, diskIcon);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
  }
  minutes_->setCurrentIndex(p.recordMinutes);
  limit_->setCurrentIndex(p.volumeLimit);
  picPath_->setText(QString::fromStdString(p.picPath));
  normalDays_->setText(QString::fromStdString(p.normalDays));
  alarmDays_->setText(QString::fromStdString(p.alarmDays));
  reserved_->setText(QString::fromStdString(p.reservedGb));
  stop_->setChecked(p.whenFull == WhenFull::kStop);
  deleteOldest_->setChecked(p.whenFull == WhenFull::kDeleteOldest);
  byDay_->setChecked(p.deleteBy == DeleteBy::kDay);
  byFile_->setChecked(p.deleteBy == DeleteBy::kFile);
  // Runs last so the deletion radios and the limit follow the flags of the page just shown.
  ApplyVisibility();
}

// Visibility comes only from page_'s flags, not from which radio is checked.
void CLocalRecord::ApplyVisibility() {
  byDay_->setVisible(page_.deleteByShown);
  byFile_->setVisible(page_.deleteByShown);
  limitLabel_->setVisible(page_.limitShown);
  limit_->setVisible(page_.limitShown);
}

// A cancelled folder dialog gives an empty string and leaves the field as it was.
void CLocalRecord::Browse() {
  const QString folder =
      QFileDialog::getExistingDirectory(this, lang::LangText(181), QString(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  // A folder under a record root keeps its drive form, like every stored path.
  const std::string local = folder.toStdString();
  // An empty result puts the local path into the field unchanged.
  const std::string drive = LocalPathToDrive(local);
  picPath_->setText(QString::fromStdString(drive.empty() ? local : drive));
}

RecordPage CLocalRecord::Collect() const {
  RecordPage p = page_;
  // Rows and disks are paired by position over the shorter of the two, so any extra entry keeps
  // what page_ had.
  for (int i = 0; i < disks_->topLevelItemCount() && i < static_cast<int>(p.disks.size()); ++i)
    p.disks[i].checked = disks_->topLevelItem(i)->checkState(0) == Qt::Checked;
  p.recordMinutes = minutes_->currentIndex();
  p.volumeLimit = limit_->currentIndex();
  p.picPath = picPath_->text().toStdString();
  p.normalDays = normalDays_->text().toStdString();
  p.alarmDays = alarmDays_->text().toStdString();
  p.reservedGb = reserved_->text().toStdString();
  return p;
}

// ---- sheet -------------------------------------------------------------------------

CSystemCfgSheet::CSystemCfgSheet(const std::string& caption, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
  setObjectName("CSystemCfgSheet");
  setWindowTitle(QString::fromStdString(caption));
  software_ = new CLocalConfig(this);
  record_ = new CLocalRecord(this);
  // Translation runs after both pages are built, so every control id set in their constructors is
  // already in place.
  lang::TranslateDialog(software_, 141);
  lang::TranslateDialog(record_, 160);
  tabs_->addTab(software_, lang::LangText(182));
  tabs_->addTab(record_, lang::LangText(284));
  // Notes that the recording tab was opened. The flag never resets, so from then on accept stores
  // the recording page even if the user switched back.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 1) recordShown_ = true;
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(lang::LangText(289));
  buttons->button(QDialogButtonBox::Cancel)->setText(lang::LangText(290));
  connect(buttons, &QDialogButtonBox::accepted, this, &CSystemCfgSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
}

void CSystemCfgSheet::SetConfig(const LocalConfig& cfg) {
  config_ = cfg;
  software_->Show(ShowSoftwarePage(cfg));
  record_->Show(ShowRecordPage(cfg));
}

void CSystemCfgSheet::ShowPage(int index) { tabs_->setCurrentIndex(index); }

// Edits go into `edited`, not config_. If the recording page refuses, the software page's changes
// are dropped as well, and config_ keeps its old values until a later OK succeeds.
void CSystemCfgSheet::accept() {
  LocalConfig edited = config_;
  StoreSoftwarePage(software_->Collect(), &edited);
  if (recordShown_) {
    // A set result is the refusal text shown to the user. The sheet then switches to the recording
    // tab and stays open.
    if (auto refusal = StoreRecordPage(record_->Collect(), &edited)) {
      AppMessageBox(*refusal);
      tabs_->setCurrentIndex(1);
      return;
    }
  }
  // Committed just before QDialog::accept closes the dialog, so a caller reading Config()
  // afterwards sees the stored pages.
  config_ = edited;
  QDialog::accept();
}

}  // namespace vimra
