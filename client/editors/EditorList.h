// The list view that both editors show their records in, and the language
// texts of their widgets. User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QEvent;
class QObject;
class QTableWidget;
class QWidget;

namespace vimra {

QString LangText(uint32_t id);

// Grid lines, full-row selection, no editing, no row headers; one centred
// column per title, of the given width.
QTableWidget* MakeEditorList(QWidget* parent, int ctrlId, const std::vector<std::pair<QString, int>>& columns);

// The list shows `rows` (one text per column, centred), with `selected`
// chosen (-1: none); items that already read right are left alone.
void ShowEditorRows(QTableWidget* list, const std::vector<std::vector<QString>>& rows, int selected);

// For a left button release on the list: the row under the mouse, -1 below
// the rows. Nothing for every other event.
std::optional<int> ClickedRow(QTableWidget* list, QObject* watched, QEvent* event);

}  // namespace vimra
