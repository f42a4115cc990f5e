/*
 * Shared helpers for the editor dialogs. They build a read-only record table, fill it from rows of
 * texts with one row chosen, and turn a mouse release on its viewport into a clicked row index.
 * ShowEditorRows can run after every change, because it touches only the row count and the items
 * whose text differs.
 */
#include "EditorList.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>

#include "LangPack.h"
#include "LangTranslate.h"

namespace vimra {

QString LangText(uint32_t id) { return QString::fromStdString(lang::GetLangString(id)); }

QTableWidget* MakeEditorList(QWidget* parent, int ctrlId, const std::vector<std::pair<QString, int>>& columns) {
  auto* list = new QTableWidget(0, static_cast<int>(columns.size()), parent);
  lang::SetCtrlId(list, ctrlId);
  QStringList titles;
  for (const auto& [title, width] : columns) titles << title;
  list->setHorizontalHeaderLabels(titles);
  list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) list->setColumnWidth(c, columns[c].second);
  list->verticalHeader()->hide();
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

void ShowEditorRows(QTableWidget* list, const std::vector<std::vector<QString>>& rows, int selected) {
  // The row count is set only when it differs; items for new rows are made in the loop below.
  if (list->rowCount() != static_cast<int>(rows.size())) list->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
      QTableWidgetItem* item = list->item(r, c);
      // A cell with no item yet gets a new, centred one that the table then owns.
      if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        list->setItem(r, c, item);
      }
      if (item->text() != rows[r][c]) item->setText(rows[r][c]);
    }
  }
  if (selected < 0) {
    list->clearSelection();
  } else {
    list->selectRow(selected);
    // The current cell moves too, so keyboard focus and the selection stay on the same row.
    list->setCurrentCell(selected, 0);
  }
}

std::optional<int> ClickedRow(QTableWidget* list, QObject* watched, QEvent* event) {
  if (watched != list->viewport() || event->type() != QEvent::MouseButtonRelease) return std::nullopt;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return std::nullopt;
  const QModelIndex at = list->indexAt(mouse->position().toPoint());
  // A release on the viewport outside any row gives -1, so the caller can clear its selection.
  return at.isValid() ? at.row() : -1;
}

}  // namespace vimra
