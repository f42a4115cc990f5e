// The map tree (control 20004): one item per map, labelled with its display
// name, each item knowing its map by id. A click shows the map; the context
// menu adds a map (under the item right-clicked, or at the top level),
// replaces a map's picture, renames it (label editing, at most 31
// characters) and deletes it. Every request goes to the main frame as a sent
// message (MapMessages.h) carrying the map id and, for a file or a name, the
// address of a text that lives for the call.
//
// User-interface thread only.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <string>

#include "MapMessages.h"

namespace vimra::emap {

struct EMapRecord;

class CMapTree : public QTreeWidget {
 public:
  explicit CMapTree(QWidget* parent = nullptr);

  // Where the requests go (the main frame's handlers); the answer is theirs.
  void SetSender(std::function<intptr_t(uint32_t msg, uintptr_t wParam, intptr_t lParam)> send) {
    send_ = std::move(send);
  }
  // The open-file dialog; tests replace it. Empty: cancelled.
  std::function<std::string()> chooseFile;

  // The store's side: items for maps (kept in the record).
  void InsertMap(EMapRecord* map, EMapRecord* parent, bool select);
  void RemoveMap(EMapRecord* map);
  // Depth-first search from `item` through its children and its following
  // siblings for the item of the map id; null when none.
  QTreeWidgetItem* FindMapTreeItem(QTreeWidgetItem* item, uint32_t mapId) const;
  static uint32_t MapIdOf(const QTreeWidgetItem* item);

  // The item of the last click or right click (null: none was hit).
  QTreeWidgetItem* ClickedItem() const;
  QTreeWidgetItem* ItemOf(const QModelIndex& index) const { return itemFromIndex(index); }
  // A click or a right click at a point of the viewport; the right click
  // opens the menu unless `menu` is false (tests).
  void ClickAt(const QPoint& pos);
  void RightClickAt(const QPoint& pos, bool menu = true);

  // The menu's commands on the item of the last right click.
  void OnAddMap();
  void OnReloadMap();
  void OnRenameMap();
  void OnDeleteMap();
  // The checks and the request once a file is chosen (add: reload false).
  void TakePictureFile(const std::string& path, bool reload);
  // The end of a label edit, however it ended.
  void OnEndLabelEdit(QTreeWidgetItem* item, const QString& text);

  static constexpr int kMenuId = 136;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  intptr_t Send(uint32_t msg, uintptr_t wParam, intptr_t lParam) { return send_ ? send_(msg, wParam, lParam) : 0; }

  std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> send_;
  uint32_t clickedId_ = 0;  // the map of the item last clicked; 0 none
};

}  // namespace vimra::emap
