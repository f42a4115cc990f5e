/*
 * Shows the maps as a one-column tree whose items carry their map id, and turns clicks, the
 * context menu and label edits into messages passed to the sender set by SetSender. A click or
 * right click records only a map id in clickedId_, and ClickedItem finds the item again by that
 * id, so a command whose item has gone finds nothing. Adding or reloading a picture first checks
 * the chosen file name and refuses it with a message box. InsertMap and RemoveMap keep each
 * record's treeItem pointing at its item.
 */
#include "CMapTree.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "AppMessage.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "MapRules.h"
#include "MapStore.h"
#include "Skin.h"

namespace vimra::emap {

namespace {

// Each item keeps its map id in column 0 under this role; MapIdOf reads it back as 0 for a null
// item.
constexpr int kMapIdRole = Qt::UserRole;
constexpr int kLabelLimit = 31;

// The label editor: at most 31 characters; however the edit ends (Esc
// too), the text left in the box becomes the map's name.
class LabelDelegate : public QStyledItemDelegate {
 public:
  explicit LabelDelegate(CMapTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(kLabelLimit);
    return edit;
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    // Every commit, the one Escape forces below included, hands the editor's text to
    // OnEndLabelEdit, which relabels the item and sends WM_MAP_RENAME; the model is written only
    // through that call.
    tree_->OnEndLabelEdit(tree_->ItemOf(index), static_cast<QLineEdit*>(editor)->text());
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // Escape would otherwise close the editor and drop the text; here it commits first and then
    // closes, so the text left in the box still becomes the map's name.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      auto* editor = qobject_cast<QWidget*>(object);
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  CMapTree* tree_;
};

}  // namespace

CMapTree::CMapTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setIconSize(QSize(16, 16));
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // labels are edited from the menu only
  setItemDelegate(new LabelDelegate(this));
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // The default chooser opens the file dialog filtered to .bmp, .jpg and .gif; a cancel gives an
  // empty string, which the menu commands treat as nothing chosen.
  chooseFile = [this] {
    return QFileDialog::getOpenFileName(this, QString(), QString(), "(*.bmp;*.jpg;*.gif) (*.bmp *.jpg *.gif)")
        .toStdString();
  };
}

uint32_t CMapTree::MapIdOf(const QTreeWidgetItem* item) { return item ? item->data(0, kMapIdRole).toUInt() : 0; }

void CMapTree::InsertMap(EMapRecord* map, EMapRecord* parent, bool select) {
  // A null parent means the top level; a parent that has no item makes the call insert nothing
  // rather than place the map at the top level.
  QTreeWidgetItem* parentItem = parent ? FindMapTreeItem(topLevelItem(0), parent->id) : nullptr;
  if (parent && !parentItem) return;
  auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(map->giveName)));
  item->setIcon(0, LoadSkinIcon(70));
  item->setData(0, kMapIdRole, map->id);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  if (parentItem) {
    parentItem->addChild(item);
    // The parent is expanded so the new child is in sight.
    parentItem->setExpanded(true);
  } else {
    addTopLevelItem(item);
  }
  // RemoveMap deletes the item through this pointer.
  map->treeItem = item;
  if (select) setCurrentItem(item);
}

void CMapTree::RemoveMap(EMapRecord* map) {
  delete map->treeItem;
  // Cleared so the record no longer points at the deleted item.
  map->treeItem = nullptr;
}

QTreeWidgetItem* CMapTree::FindMapTreeItem(QTreeWidgetItem* item, uint32_t mapId) const {
  if (!item) return nullptr;
  if (MapIdOf(item) == mapId) return item;
  // Children come first: the call on child(0) walks on through that child's own siblings. The
  // search then moves to this item's next sibling, found through its parent or, at the top level,
  // through the top-level index; past the last one child() and topLevelItem() give null, which
  // ends the branch. Example: with top-level A (children A1, A2) and B, a search from A for B
  // visits A, A1, A2, then B.
  if (QTreeWidgetItem* found = FindMapTreeItem(item->child(0), mapId)) return found;
  QTreeWidgetItem* parent = item->parent();
  QTreeWidgetItem* next =
      parent ? parent->child(parent->indexOfChild(item) + 1) : topLevelItem(indexOfTopLevelItem(item) + 1);
  return FindMapTreeItem(next, mapId);
}

QTreeWidgetItem* CMapTree::ClickedItem() const {
  // Searching from the first top-level item covers the whole tree; 0 means the last click hit no
  // item.
  return clickedId_ ? FindMapTreeItem(topLevelItem(0), clickedId_) : nullptr;
}

void CMapTree::ClickAt(const QPoint& pos) {
  QTreeWidgetItem* item = itemAt(pos);
  // The id is recorded even for a miss, as 0, so a click on empty space leaves the commands
  // without a target.
  clickedId_ = MapIdOf(item);
  if (!item) return;
  setCurrentItem(item);
  Send(WM_MAP_SELECT, clickedId_, 0);
}

void CMapTree::RightClickAt(const QPoint& pos, bool menu) {
  QTreeWidgetItem* item = itemAt(pos);
  clickedId_ = MapIdOf(item);
  if (item) {
    setCurrentItem(item);
    Send(WM_MAP_SELECT, clickedId_, 0);
  }
  // Tests pass menu false to get only the selection.
  if (!menu) return;
  auto* popup = new QMenu(this);
  auto add = [popup](int cmd, const char* text, void (CMapTree::*fn)(), CMapTree* tree, bool enabled) {
    QAction* a = popup->addAction(QString::fromUtf8(text));
    lang::SetCmdId(a, cmd);
    a->setEnabled(enabled);
    QObject::connect(a, &QAction::triggered, tree, fn);
  };
  add(32780, "Add a map", &CMapTree::OnAddMap, this, true);
  // Adding a map needs no item; the other three commands are disabled when the right click hit
  // none.
  add(32783, "Reload the map", &CMapTree::OnReloadMap, this, item != nullptr);
  add(32782, "Rename", &CMapTree::OnRenameMap, this, item != nullptr);
  add(32781, "Delete", &CMapTree::OnDeleteMap, this, item != nullptr);
  lang::TranslateMenuItems(popup, std::to_string(kMenuId), "|0");
  // Each menu deletes itself once closed.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->popup(viewport()->mapToGlobal(pos));
}

void CMapTree::mousePressEvent(QMouseEvent* event) {
  // The base class handles selection first; a left click then records the item and asks for its
  // map to be shown.
  QTreeWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) ClickAt(event->position().toPoint());
}

// The event comes from the viewport, in its coordinates.
void CMapTree::contextMenuEvent(QContextMenuEvent* event) { RightClickAt(event->pos()); }

// The new map goes under the item of the last click, or at the top level when none was hit;
// TakePictureFile sends that id.
void CMapTree::OnAddMap() {
  const std::string path = chooseFile ? chooseFile() : std::string();
  if (!path.empty()) TakePictureFile(path, false);
}

void CMapTree::OnReloadMap() {
  if (!ClickedItem()) return;
  const std::string path = chooseFile ? chooseFile() : std::string();
  if (!path.empty()) TakePictureFile(path, true);
}

void CMapTree::TakePictureFile(const std::string& path, bool reload) {
  // Example: a name of 60 characters passes a reload (limit 64) but an add (limit 58) is refused
  // with text 134; "plan.png" is refused with 135.
  const int refusal = CheckPictureFile(FileNameOf(path), reload ? kReloadNameLimit : kAddNameLimit);
  if (refusal) {
    AppMessageBox(lang::GetLangString(refusal));
    return;
  }
  // The item is checked again after the file dialog; a reload with no item sends nothing.
  if (reload && !ClickedItem()) return;
  // Send calls the handler directly, so the address of path stays valid until it returns.
  Send(reload ? WM_MAP_RELOAD : WM_MAP_ADD, ClickedItem() ? clickedId_ : 0, reinterpret_cast<intptr_t>(&path));
}

void CMapTree::OnRenameMap() {
  if (QTreeWidgetItem* item = ClickedItem()) editItem(item, 0);
}

void CMapTree::OnEndLabelEdit(QTreeWidgetItem* item, const QString& text) {
  if (!item) return;
  // The label takes the text before the rename is sent, whatever the handler answers.
  item->setText(0, text);
  const std::string name = text.toStdString();
  Send(WM_MAP_RENAME, MapIdOf(item), reinterpret_cast<intptr_t>(&name));
}

void CMapTree::OnDeleteMap() {
  QTreeWidgetItem* item = ClickedItem();
  if (!item) return;
  // Only an answer of 1 to the confirmation with text 238 sends the delete.
  if (AppConfirm(lang::GetLangString(238)) == 1) Send(WM_MAP_DELETE, MapIdOf(item), 0);
}

}  // namespace vimra::emap
