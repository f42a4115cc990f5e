/*
 * Lets the user query either the alarm log or the operation log between a start and an end date
 * and time, narrowed by a filter that depends on the log type. Setup translates the dialog and
 * fills the type list, then ApplyLayout sets the filter entries, the filter caption and the result
 * columns for the chosen kind. OnQuery checks the range with CheckLogRange, runs QueryLog with the
 * kind and the filter index, and puts the rows into LogResultModel. The combo box indexes double
 * as LogKind values, so the order of the type items must follow the enum.
 */
#include "CLogManage.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>

#include "AppMessage.h"
#include "CLogin.h"
#include "LangPack.h"
#include "UiHelpers.h"
#include "LangTranslate.h"

namespace vimra {

namespace {

constexpr int kLogDialogId = 152;

}  // namespace

// The result list: the rows of the last query, the columns of the log in
// force.
class LogResultModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Changing the columns drops the rows, since rows from another log type would not fit the new
  // headers.
  void SetColumns(std::vector<int> texts) {
    beginResetModel();
    columns_ = std::move(texts);
    rows_.clear();
    endResetModel();
  }
  void SetRows(std::vector<LogResultRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount({})) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    const LogResultRow& r = rows_[static_cast<size_t>(index.row())];
    const std::string* cells[6] = {&r.number, &r.date, &r.time, &r.user, &r.column4, &r.column5};
    // Cells follow a fixed order of number, date, time, user and the two type-dependent fields. A
    // column past the sixth shows an empty text.
    return index.column() < 6 ? QString::fromStdString(*cells[index.column()]) : QString();
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    // Each column is stored as a language text id and is translated when the header is drawn.
    return LangText(columns_[static_cast<size_t>(section)]);
  }

 private:
  std::vector<int> columns_;
  std::vector<LogResultRow> rows_;
};

CLogManage::CLogManage(QWidget* parent) : QDialog(parent) {
  setWindowTitle(LangText(222));
  resize(DluX(449), DluY(283));
  // Builds a translatable label with its control id, placed in dialog units at a fixed height of
  // 12.
  auto label = [this](const char* text, int ctrlId, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    lang::SetCtrlId(l, ctrlId);
    l->setGeometry(DluX(x), DluY(y), DluX(w), DluY(12));
    return l;
  };
  label("Log type", 1219, 7, 9, 40);
  type_ = new QComboBox(this);
  lang::SetCtrlId(type_, 1066);
  type_->setGeometry(DluX(50), DluY(7), DluX(80), DluY(14));
  // The filter caption starts empty; ApplyLayout gives it the text of the log type in force.
  filterCaption_ = label("", 1067, 140, 9, 62);
  filter_ = new QComboBox(this);
  lang::SetCtrlId(filter_, 1068);
  filter_->setGeometry(DluX(204), DluY(7), DluX(90), DluY(14));

  label("Start time", 1266, 7, 29, 40);
  startDate_ = new QDateEdit(this);
  startTime_ = new QTimeEdit(this);
  label("End time", 1221, 182, 29, 38);
  endDate_ = new QDateEdit(this);
  endTime_ = new QTimeEdit(this);
  lang::SetCtrlId(startDate_, 1062);
  lang::SetCtrlId(endDate_, 1063);
  lang::SetCtrlId(startTime_, 1064);
  lang::SetCtrlId(endTime_, 1065);
  for (QDateEdit* d : {startDate_, endDate_}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
  }
  for (QTimeEdit* t : {startTime_, endTime_}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  startDate_->setGeometry(DluX(50), DluY(27), DluX(72), DluY(14));
  startTime_->setGeometry(DluX(124), DluY(27), DluX(52), DluY(14));
  endDate_->setGeometry(DluX(222), DluY(27), DluX(72), DluY(14));
  endTime_->setGeometry(DluX(296), DluY(27), DluX(52), DluY(14));

  query_ = new QPushButton(QStringLiteral("Query"), this);
  lang::SetCtrlId(query_, 1059);
  query_->setGeometry(DluX(380), DluY(26), DluX(60), DluY(16));

  model_ = new LogResultModel(this);
  results_ = new QTableView(this);
  lang::SetCtrlId(results_, 1058);
  results_->setModel(model_);
  results_->setSelectionBehavior(QAbstractItemView::SelectRows);
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->setShowGrid(true);
  results_->verticalHeader()->hide();
  results_->setGeometry(DluX(7), DluY(48), DluX(435), DluY(228));

  // The range starts as today's, so a first Query without edits covers the current day.
  SetRange(TodayRange());
  connect(query_, &QPushButton::clicked, this, [this] { OnQuery(); });
  // activated fires only on the user's choice, not on setCurrentIndex, so Setup and SelectLogType
  // do not call back into themselves.
  connect(type_, &QComboBox::activated, this, [this](int index) { SelectLogType(index); });
}

CLogManage::~CLogManage() = default;

void CLogManage::Setup() {
  lang::TranslateDialog(this, kLogDialogId);
  type_->clear();
  // Item 0 is the alarm log and item 1 the operation log, to match kind_ below and the indexes
  // SelectLogType accepts.
  type_->addItem(LangText(286));
  type_->addItem(LangText(285));
  type_->setCurrentIndex(0);
  kind_ = kAlarmLog;
  // The layout is always applied here, even when kind_ already was kAlarmLog, so a dialog that is
  // run again starts with fresh filters and an empty list.
  ApplyLayout(kAlarmLog);
}

void CLogManage::Run() {
  // Setup runs on each Run, so the texts follow the language in force every time the dialog opens.
  Setup();
  exec();
}

void CLogManage::SelectLogType(int kind) {
  // Any index outside the two log kinds is ignored, and the combo box and layout stay as they are.
  if (kind != kAlarmLog && kind != kOperationLog) return;
  type_->setCurrentIndex(kind);
  // Picking the kind in force again keeps the rows and the filter choice.
  if (kind == kind_) return;
  kind_ = static_cast<LogKind>(kind);
  ApplyLayout(kind_);
}

void CLogManage::ApplyLayout(LogKind kind) {
  const LogLayout& layout = LayoutOf(kind);
  filter_->clear();
  for (int text : layout.filterTexts) filter_->addItem(LangText(text));
  // The filter goes back to its first entry each time the layout changes.
  filter_->setCurrentIndex(0);
  filterCaption_->setText(LangText(layout.filterCaption));
  std::vector<int> columns;
  for (const LogColumn& c : kLogCommonColumns) columns.push_back(c.text);
  columns.push_back(layout.column4Text);
  columns.push_back(layout.column5Text);
  // The columns are the common ones followed by the two for this kind; SetColumns also clears the
  // old rows.
  model_->SetColumns(columns);
  // The widths are set once the model has its new columns, so each width falls on an existing
  // section.
  for (size_t i = 0; i < std::size(kLogCommonColumns); ++i)
    results_->setColumnWidth(static_cast<int>(i), kLogCommonColumns[i].width);
  results_->setColumnWidth(4, layout.column4Width);
  results_->setColumnWidth(5, layout.column5Width);
}

void CLogManage::SetRange(const LogQueryRange& r) {
  startDate_->setDate(QDate(r.startDate.year, r.startDate.month, r.startDate.day));
  endDate_->setDate(QDate(r.endDate.year, r.endDate.month, r.endDate.day));
  startTime_->setTime(QTime(r.startTime.hour, r.startTime.minute, r.startTime.second));
  endTime_->setTime(QTime(r.endTime.hour, r.endTime.minute, r.endTime.second));
}

LogQueryRange CLogManage::Range() const {
  LogQueryRange r;
  const QDate sd = startDate_->date(), ed = endDate_->date();
  const QTime st = startTime_->time(), et = endTime_->time();
  r.startDate = {sd.year(), sd.month(), sd.day()};
  r.endDate = {ed.year(), ed.month(), ed.day()};
  r.startTime = {st.hour(), st.minute(), st.second()};
  r.endTime = {et.hour(), et.minute(), et.second()};
  return r;
}

void CLogManage::OnQuery() {
  const LogQueryRange range = Range();
  // A nonzero result is a language text id for the refusal; the query is not run and the old rows
  // stay.
  if (const int refusal = CheckLogRange(range)) {
    AppMessageBox(lang::GetLangString(static_cast<uint32_t>(refusal)), "Tip");
    return;
  }
  // The button and the repaints are off while the query runs, so a second click cannot start
  // another query and the table is redrawn only once.
  query_->setEnabled(false);
  results_->setUpdatesEnabled(false);
  std::vector<LogResultRow> rows;
  const int failure = QueryLog(kind_, filter_->currentIndex(), range, &rows);
  // Rows are shown even when the query reports a failure, and the failure message follows them.
  model_->SetRows(std::move(rows));
  if (failure) ShowLangMessage(failure);
  results_->setUpdatesEnabled(true);
  query_->setEnabled(true);
}

}  // namespace vimra
