/*
 * Puts the record schedule editor on screen: a dialog that owns a ScheduleEditor, and a child
 * widget that draws that editor's ScheduleGrid. Mouse presses, moves and releases on the widget go
 * to the grid's Press, Move and Release, and the widget repaints after each call that reports a
 * change. Each dialog command copies input into the editor, runs the editor's handler and ends in
 * Sync. Sync pushes the editor's rows, selection, button states, name and caption back into the
 * widgets. The widget and the editor share the one ScheduleGrid by reference, so the widget must
 * not outlive the editor.
 */
#include "CScheduleConfig.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QToolTip>

#include "EditorList.h"
#include "LangPack.h"
#include "LangTranslate.h"

namespace vimra {

namespace {

constexpr int kDialogId = 252;
// The dialog's client size; the grid fills it right of the list.
constexpr int kDialogWidth = 830;
constexpr int kDialogHeight = 380;
// How long a tip stays while the pointer rests.
constexpr int kTipShownMs = 500;

// Splits a 0xRRGGBB value into its three channels; 0xFF8000 gives red 255, green 128, blue 0.
QColor Rgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

QFont ArialPixels(int pixels) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixels);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace

// ---- the week grid ------------------------------------------------------------------------

CScheduleWnd::CScheduleWnd(ScheduleGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
  setObjectName("CScheduleWnd");
  setMinimumSize(kGridMinWidth, kGridMinHeight);
  setMouseTracking(true);
}

void CScheduleWnd::Init() {
  // ScheduleGrid::Init also clears the working schedule, so this starts from an empty week laid
  // out for the current size.
  grid_.Init(width(), height());
  // The day names come from consecutive language ids starting at 269, one per day row.
  for (int day = 0; day < kScheduleDays; ++day) dayLabels_[day] = LangText(269 + day);
  update();
}

void CScheduleWnd::resizeEvent(QResizeEvent* event) {
  // A new size keeps the working schedule; only the layout follows it.
  const ScheduleInfo kept = grid_.Working();
  // Init clears the cells and any drag, and Show puts back the copy taken first, so a resize loses
  // only a drag in progress.
  grid_.Init(width(), height());
  grid_.Show(kept);
  QWidget::resizeEvent(event);
}

QString CScheduleWnd::TipAt(const QPoint& pos) const {
  return QString::fromStdString(grid_.TipAt(pos.x(), pos.y(), lang::GetLangString(276)));
}

bool CScheduleWnd::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // No tip is shown during a drag; an empty text, including one off the cells, takes the hide
    // branch.
    const QString tip = grid_.Dragging() ? QString() : TipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this, QRect(), kTipShownMs);
    }
    // The event counts as handled in both branches, so QWidget::event never handles tooltips for
    // this widget.
    return true;
  }
  return QWidget::event(event);
}

void CScheduleWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setBackgroundMode(Qt::TransparentMode);
  const int cw = grid_.ColumnWidth();
  const int x0 = grid_.X0();
  // The hour labels above each day.
  p.setFont(ArialPixels(13));
  // These are offsets from the grid's left edge. Each column is a quarter hour, so 24 columns make
  // six hours and each label sits 24 column widths after the one before.
  const struct {
    int dx;
    const char* text;
  } hours[] = {
      {72, "0:00"}, {72 + 24 * cw, "6:00"}, {72 + 48 * cw, "12:00"}, {67 + 72 * cw, "18:00"}, {72 + 96 * cw, "0:00"}};
  // drawText takes a baseline, so adding the ascent puts the top of each hour label 15 pixels
  // above the day's row.
  const int hourAscent = QFontMetrics(p.font()).ascent();
  for (int day = 0; day < kScheduleDays; ++day)
    for (const auto& h : hours) p.drawText(x0 + h.dx, grid_.DayY(day) - 15 + hourAscent, QString(h.text));

  p.setFont(ArialPixels(15));
  const int dayAscent = QFontMetrics(p.font()).ascent();
  for (int day = 0; day < kScheduleDays; ++day) {
    const int yd = grid_.DayY(day);
    p.setPen(Qt::black);
    // By the same baseline rule, the top of the day name sits level with the row's y.
    p.drawText(x0, yd + dayAscent, dayLabels_[day]);
    for (int c = 0; c < kGridColumns; ++c) {
      const GridRect r = grid_.CellRect(day, c);
      p.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Rgb(grid_.CellColor(day, c)));
      const int x = grid_.ColumnX(c);
      // Every fourth column starts a full hour and gets a tick from yd to yd + 16; quarter-hour
      // ticks run only from yd + 2 to yd + 14, the height of the cells.
      if (c % 4 == 0)
        p.drawLine(x, yd, x, yd + 16);
      else
        p.drawLine(x, yd + 2, x, yd + 14);
    }
    // The loop draws a tick only at each column's left edge; this line closes the right edge of
    // the last column.
    const int end = grid_.ColumnX(kGridColumns);
    p.drawLine(end, yd, end, yd + 16);
  }
}

void CScheduleWnd::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to QWidget. A left press starts a drag only when Press finds a cell under the
  // point, and only then is the widget repainted.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Qt grabs the mouse for the widget under the press until the release.
  if (grid_.Press(event->position().toPoint().x(), event->position().toPoint().y())) update();
}

void CScheduleWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (grid_.Dragging()) {
    // Only x counts during a drag, so the range stays on the day that was pressed. Move reports a
    // change only when the end column moved, so there is one repaint per column crossed.
    if (grid_.Move(pos.x())) update();
    return;
  }
  // A shown tip follows the run under the pointer.
  if (QToolTip::isVisible()) {
    // The tip is worked out again for the current point; it is hidden off the cells and shown
    // again only when the run text differs.
    const QString tip = TipAt(pos);
    if (tip.isEmpty())
      QToolTip::hideText();
    else if (tip != QToolTip::text())
      QToolTip::showText(event->globalPosition().toPoint(), tip, this, QRect(), kTipShownMs);
  }
}

void CScheduleWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Release writes the dragged range into the working schedule; with no drag it reports no change
  // and nothing repaints.
  if (grid_.Release()) update();
}

// ---- the dialog ---------------------------------------------------------------------------

CScheduleConfig::CScheduleConfig(ScheduleStore& store, std::mutex& lock, ScheduleEditor::DeletedFn onDeleted,
                                 QWidget* parent)
    : QDialog(parent), editor_(store, lock, std::move(onDeleted)) {
  setObjectName("CScheduleConfig");
  setWindowTitle(QStringLiteral("Record Schedule"));
  setFixedSize(kDialogWidth, kDialogHeight);

  list_ = MakeEditorList(this, 1009, {{LangText(141), 150}});
  list_->setGeometry(10, 10, 180, 230);
  // Clicks are caught on the viewport, where the table gets its mouse events; eventFilter turns
  // each left release there into a row.
  list_->viewport()->installEventFilter(this);

  auto* label = new QLabel(LangText(141), this);
  lang::SetCtrlId(label, 141);
  label->setGeometry(10, 250, 180, 18);
  nameEdit_ = new QLineEdit(this);
  lang::SetCtrlId(nameEdit_, 1053);
  nameEdit_->setGeometry(10, 270, 180, 24);
  nameEdit_->setMaxLength(static_cast<int>(kScheduleNameChars));
  // textEdited fires only when the user types, not on setText, so Sync's writes to the box do not
  // loop back here.
  connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString& text) { editor_.name = text.toStdString(); });

  add_ = new QPushButton(QStringLiteral("Add"), this);
  lang::SetCtrlId(add_, 1057);
  add_->setGeometry(10, 310, 56, 26);
  save_ = new QPushButton(QStringLiteral("Save"), this);
  lang::SetCtrlId(save_, 1056);
  save_->setGeometry(72, 310, 56, 26);
  delete_ = new QPushButton(QStringLiteral("Delete"), this);
  lang::SetCtrlId(delete_, 1054);
  delete_->setGeometry(134, 310, 56, 26);
  // Push buttons in a QDialog are auto-default, so Return in the name box would click one of them;
  // turning that off keeps Return from running Add, Save or Delete.
  for (QPushButton* b : {add_, save_, delete_}) b->setAutoDefault(false);
  connect(add_, &QPushButton::clicked, this, &CScheduleConfig::OnAddSchedule);
  connect(save_, &QPushButton::clicked, this, &CScheduleConfig::OnSaveSchedule);
  connect(delete_, &QPushButton::clicked, this, &CScheduleConfig::OnDeleteSchedule);

  lang::TranslateDialog(this, kDialogId);
  // The translated title is kept as the caption shown while the editor names no caption text of
  // its own.
  caption_ = windowTitle();

  grid_ = new CScheduleWnd(editor_.Grid(), this);
  // The grid takes the area right of the list: 620 by 310 pixels of the 830 by 380 dialog.
  grid_->setGeometry(200, 50, kDialogWidth - 10 - 200, kDialogHeight - 20 - 50);
  // Init comes after setGeometry so the layout uses the real size; OnInit then fills the rows, and
  // Sync shows them.
  grid_->Init();
  editor_.OnInit();
  Sync();
}

// The grid window goes before the editor whose grid it shows.
CScheduleConfig::~CScheduleConfig() { delete grid_; }

void CScheduleConfig::OnAddSchedule() {
  // The box's text is handed over before the command, so the editor checks what the box shows now.
  editor_.name = nameEdit_->text().toStdString();
  editor_.OnAddSchedule();
  Sync();
}

void CScheduleConfig::OnSaveSchedule() {
  editor_.name = nameEdit_->text().toStdString();
  editor_.OnSaveSchedule();
  Sync();
}

void CScheduleConfig::OnDeleteSchedule() {
  editor_.OnDeleteSchedule();
  Sync();
}

void CScheduleConfig::OnClickScheduleList(int row) {
  editor_.OnClickScheduleList(row);
  Sync();
}

bool CScheduleConfig::eventFilter(QObject* watched, QEvent* event) {
  // A left release on the list's viewport becomes a selection, with -1 below the last row. It is
  // consumed, so the table does not handle it as well.
  if (const std::optional<int> row = ClickedRow(list_, watched, event)) {
    OnClickScheduleList(*row);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CScheduleConfig::Sync() {
  std::vector<std::vector<QString>> rows;
  for (const std::string& name : editor_.Rows()) rows.push_back({QString::fromStdString(name)});
  ShowEditorRows(list_, rows, editor_.SelectedRow());
  save_->setEnabled(editor_.SaveEnabled());
  delete_->setEnabled(editor_.DeleteEnabled());
  const QString name = QString::fromStdString(editor_.name);
  // setText would move the cursor, so the box is written only when the editor's name differs.
  if (nameEdit_->text() != name) nameEdit_->setText(name);
  // A nonzero CaptionText is a language id for the title; zero falls back to the title saved in
  // the constructor.
  setWindowTitle(editor_.CaptionText() ? LangText(editor_.CaptionText()) : caption_);
  // The grid repaints from the editor's grid, which the command may have filled or cleared.
  grid_->update();
}

}  // namespace vimra
