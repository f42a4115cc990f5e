/*
 * Mirrors the group table as a three-level tree (screens, their groups, each group's members),
 * where a group item's data is its group index and a member item's data is its position in the
 * group. Every edit goes to GroupStore first; SaveChanged or RefreshGroupItem then rebuilds or
 * renumbers the affected items, and host_.SaveGroup stores the group. Members are moved by a drag
 * the widget runs itself through press, move and release, tracked by persistent indexes. Devices
 * arrive through Qt drag and drop from the device tree. The pop-up keeps its item as a persistent
 * index so OnCommand finds it later, or nothing if it is gone.
 */
#include "CGroupTree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include "AppMessage.h"
#include "CGroupProperty.h"
#include "CIDevice.h"
#include "COV_SentinelApp.h"
#include "Clock.h"
#include "DeviceText.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "PopupMenu.h"
#include "Skin.h"

namespace vimra {

namespace {

// Screens hold 0, groups their group index, members their position in the group.
constexpr int kDataRole = Qt::UserRole;
// The images_ index set by SetItemImage, read back by ImageOf.
constexpr int kGroupImageRole = Qt::UserRole + 1;
constexpr int kGroupMenuId = 136;
// images_ is loaded from these in order, so index 0 is kImageGroup and index 1 is kImageMember.
constexpr int kGroupImageSkinItems[3] = {65, 59, 66};
constexpr int kImageGroup = 0;
constexpr int kImageMember = 1;
// The drop highlight while a member is dragged.
const QColor kDropColour(0, 0, 255, 60);

}  // namespace

// Screen items and kNone give an empty list, so no pop-up appears for them.
MenuEntries GroupTreeMenu(GroupItemKind kind, bool patrol) {
  switch (kind) {
    case GroupItemKind::kGroup:
      return {MenuEntry{ID_GROUP_PLAY, !patrol, {}}, MenuEntry{ID_GROUP_DELETE_ALL, !patrol, {}},
              MenuEntry{ID_GROUP_SETTINGS, !patrol, {}}, MenuEntry{ID_GROUP_GOTO, patrol, {}}};
    case GroupItemKind::kMember:
      // Members cannot be edited while patrol runs, so their pop-up is suppressed.
      if (patrol) return {};
      return {MenuEntry{ID_GROUP_DELETE_MEMBER, true, {}}};
    default: return {};
  }
}

const char* GroupMenuText(int cmd) {
  switch (cmd) {
    case ID_GROUP_DELETE_MEMBER: return "Delete ";
    case ID_GROUP_PLAY: return "Play All";
    case ID_GROUP_DELETE_ALL: return "Delete All";
    case ID_GROUP_SETTINGS: return "Group Settings";
    case ID_GROUP_GOTO: return "Goto this Group";
    default: return "";
  }
}

// Devices dropped from outside are accepted on the viewport, where the drag events arrive; the
// in-tree drag paints its own highlight, so Qt's drop indicator stays off.
CGroupTree::CGroupTree(GroupStore& groups, IGroupHost& host, DeviceLookup lookup, QWidget* parent)
    : QTreeWidget(parent), groups_(groups), host_(host), lookup_(std::move(lookup)) {
  setObjectName("CGroupTree");
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  setExpandsOnDoubleClick(false);
  setDragEnabled(false);  // members move by the tree's own drag
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  // One icon per skin item, three each.
  for (size_t i = 0; i < images_.size(); ++i) images_[i] = LoadSkinIcon(kGroupImageSkinItems[i]);
}

// Depth decides the kind: a top-level item is a screen, its child a group, its grandchild a
// member.
GroupItemKind CGroupTree::KindOf(const QTreeWidgetItem* item) {
  if (!item) return GroupItemKind::kNone;
  if (!item->parent()) return GroupItemKind::kScreen;
  return item->parent()->parent() ? GroupItemKind::kMember : GroupItemKind::kGroup;
}

// A member's group index is read from its parent group item; -1 marks "no group" or "no member".
GroupSpot CGroupTree::SpotOf(const QTreeWidgetItem* item) const {
  switch (KindOf(item)) {
    case GroupItemKind::kScreen: return {GroupSpot::kScreen, -1, -1};
    case GroupItemKind::kGroup: return {GroupSpot::kGroup, item->data(0, kDataRole).toInt(), -1};
    case GroupItemKind::kMember:
      return {GroupSpot::kMember, item->parent()->data(0, kDataRole).toInt(), item->data(0, kDataRole).toInt()};
    default: return {};
  }
}

// An item that never had an image set reads 0, because an empty QVariant converts to 0.
int CGroupTree::ImageOf(const QTreeWidgetItem* item) { return item ? item->data(0, kGroupImageRole).toInt() : -1; }

void CGroupTree::SetItemImage(QTreeWidgetItem* item, int image) {
  // An out-of-range image is ignored and leaves the item as it was.
  if (!item || image < 0 || image >= static_cast<int>(images_.size())) return;
  item->setData(0, kGroupImageRole, image);
  item->setIcon(0, images_[static_cast<size_t>(image)]);
}

// For a group named "Lobby" with three members this gives "Lobby [3]".
QString CGroupTree::GroupText(int group) const {
  const GroupRecord& g = groups_.Group(group);
  return QString("%1 [%2]").arg(QString::fromStdString(g.GroupName)).arg(g.members.size());
}

void CGroupTree::FillGroupTree() {
  // The clamp keeps every group index s * kGroupsPerScreen + slot below kGroupCount.
  const int screens = std::clamp(host_.ScreenCount(), 0, kGroupCount / kGroupsPerScreen);
  const QString screenText = lang::LangText(153);
  for (int s = 0; s < screens; ++s) {
    // Screen labels get a "-1", "-2" suffix only when more than one screen is shown.
    auto* screen =
        new QTreeWidgetItem(this, QStringList(screens > 1 ? QString("%1-%2").arg(screenText).arg(s + 1) : screenText));
    screen->setData(0, kDataRole, 0);
    SetItemImage(screen, kImageGroup);
    for (int slot = 0; slot < kGroupsPerScreen; ++slot) {
      const int group = s * kGroupsPerScreen + slot;
      auto* item = new QTreeWidgetItem(screen, QStringList(GroupText(group)));
      item->setData(0, kDataRole, group);
      SetItemImage(item, kImageGroup);
      // FillGroupMembers finds the group by position, so this works only because the item was just
      // added as child number slot of top-level item s; an already filled tree would shift those
      // positions.
      FillGroupMembers(slot, s);
    }
  }
}

void CGroupTree::RefreshGroupItem(QTreeWidgetItem* groupItem) {
  if (KindOf(groupItem) != GroupItemKind::kGroup) return;
  // Renumbers children 0, 1, 2… so each member's data matches its index in GroupStore after one
  // was removed.
  for (int i = 0; i < groupItem->childCount(); ++i) groupItem->child(i)->setData(0, kDataRole, i);
  groupItem->setText(0, GroupText(groupItem->data(0, kDataRole).toInt()));
}

// Purely positional: top-level item `screen`, then its child `slot`; out-of-range positions give
// null.
QTreeWidgetItem* CGroupTree::GetMemberItem(int screen, int slot) const {
  if (screen < 0 || slot < 0) return nullptr;
  QTreeWidgetItem* screenItem = topLevelItem(screen);
  return screenItem ? screenItem->child(slot) : nullptr;
}

QTreeWidgetItem* CGroupTree::GroupItem(int group) const {
  if (group < 0 || group >= kGroupCount) return nullptr;
  // Group g sits on screen g / kGroupsPerScreen at slot g % kGroupsPerScreen; groups of screens
  // that are not shown have no item.
  return GetMemberItem(group / kGroupsPerScreen, group % kGroupsPerScreen);
}

QTreeWidgetItem* CGroupTree::FindMemberItem(int group, int member) const {
  QTreeWidgetItem* item = GroupItem(group);
  // Member items are found by child position, which equals their data as long as RefreshGroupItem
  // ran after each removal.
  return item && member >= 0 ? item->child(member) : nullptr;
}

void CGroupTree::FillGroupMembers(int slot, int screen) {
  QTreeWidgetItem* item = GetMemberItem(screen, slot);
  if (!item) return;
  // Old member items are deleted before the rebuild, so calling this again never duplicates
  // members.
  qDeleteAll(item->takeChildren());
  const auto& members = groups_.Group(screen * kGroupsPerScreen + slot).members;
  for (size_t i = 0; i < members.size(); ++i) {
    auto* member = new QTreeWidgetItem(item, QStringList(QString::fromStdString(host_.GetDeviceName(members[i]))));
    member->setData(0, kDataRole, static_cast<int>(i));
    SetItemImage(member, kImageMember);
  }
}

void CGroupTree::SetMemberText(int group, int member, const std::string& text) {
  if (QTreeWidgetItem* item = FindMemberItem(group, member)) item->setText(0, QString::fromStdString(text));
}

void CGroupTree::RemoveMemberItem(int group, int member) {
  // Deleting null does nothing. Removing member 1 of three renumbers the former member 2 to 1.
  delete FindMemberItem(group, member);
  RefreshGroupItem(GroupItem(group));
}

void CGroupTree::SaveChanged(const std::vector<int>& groups) {
  for (int g : groups) {
    // The shown groups' items follow the table; groups of screens that are
    // not shown have none.
    if (QTreeWidgetItem* item = GroupItem(g)) {
      FillGroupMembers(g % kGroupsPerScreen, g / kGroupsPerScreen);
      RefreshGroupItem(item);
    }
    // Each changed group is saved, even one whose screen is not shown.
    host_.SaveGroup(g, 0);
  }
}

void CGroupTree::AddDeviceToGroup(uint32_t deviceId, QTreeWidgetItem* target) {
  // No member changes while patrol runs.
  if (Patrol() || !target) return;
  const GroupSpot spot = SpotOf(target);
  const GroupChangeResult result = groups_.AddDevice(deviceId, spot, host_.ScreenCount());
  // When the store reports a shownGroup, nothing is saved; the message names it as "screen
  // label:group name".
  if (result.shownGroup >= 0) {
    QTreeWidgetItem* screen = topLevelItem(result.shownGroup / kGroupsPerScreen);
    const std::string where =
        (screen ? screen->text(0).toStdString() : std::string()) + ":" + groups_.Group(result.shownGroup).GroupName;
    AppMessageBox(lang::LangFormat(195, "%s", where.c_str()));
    return;
  }
  SaveChanged(result.changed);
  // A drop from the device tree speaks with the program's own text.
  if (result.full) AppMessageBox(lang::BuiltinText(196) ? lang::BuiltinText(196) : "");
  // A drop on a screen item has no single group to open.
  if (!result.changed.empty() && spot.kind != GroupSpot::kScreen)
    if (QTreeWidgetItem* item = GroupItem(spot.group)) item->setExpanded(true);
}

void CGroupTree::MoveDraggedMember(QTreeWidgetItem* dragged, QTreeWidgetItem* drop) {
  // Only a member can be moved, and dropping it onto itself does nothing.
  if (KindOf(dragged) != GroupItemKind::kMember || !drop || drop == dragged) return;
  const GroupSpot src = SpotOf(dragged);
  const GroupSpot target = SpotOf(drop);
  const GroupChangeResult result = groups_.MoveMember(src.group, src.member, target);
  // A full target stops the move before anything is saved.
  if (result.full) {
    AppMessageBox(lang::GetLangString(196));
    return;
  }
  SaveChanged(result.changed);
  // More than one changed group means the member left its group, so the receiving group is opened.
  if (result.changed.size() > 1)
    if (QTreeWidgetItem* item = GroupItem(target.group)) item->setExpanded(true);
}

// The persistent index goes invalid when its item is deleted, so a stale pop-up yields null.
QTreeWidgetItem* CGroupTree::MenuItem() const { return menuItem_.isValid() ? itemFromIndex(menuItem_) : nullptr; }

QMenu* CGroupTree::MakeContextMenu(QTreeWidgetItem* item) {
  // Recorded even when no menu follows, so an earlier item never lingers as the menu item.
  menuItem_ = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
  if (!item) return nullptr;
  setCurrentItem(item);
  const GroupItemKind kind = KindOf(item);
  const MenuEntries entries = GroupTreeMenu(kind, Patrol());
  if (entries.empty()) return nullptr;
  return BuildPopupMenu(this, entries, kGroupMenuId, kind == GroupItemKind::kGroup ? "|2" : "|1", GroupMenuText,
                        [this](int cmd) { OnCommand(cmd); });
}

void CGroupTree::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = MakeContextMenu(itemAt(event->pos()))) PopUp(menu, event->globalPos());
}

// Kind and patrol state are checked again when the command runs, not only when the menu was built.
void CGroupTree::OnCommand(int cmd) {
  QTreeWidgetItem* item = MenuItem();
  if (!item) return;
  const GroupSpot spot = SpotOf(item);
  switch (cmd) {
    case ID_GROUP_DELETE_MEMBER:
      if (spot.kind != GroupSpot::kMember || Patrol()) return;
      // The store changes first, then the item, then the save; RemoveMemberItem needs the item
      // still at the member's old position.
      if (!AppConfirm(lang::GetLangString(197), lang::GetLangString(199))) return;
      groups_.RemoveMember(spot.group, spot.member);
      RemoveMemberItem(spot.group, spot.member);
      host_.SaveGroup(spot.group, 0);
      break;
    case ID_GROUP_PLAY:
      if (spot.kind == GroupSpot::kGroup) host_.PlayGroup(spot.group);
      break;
    case ID_GROUP_DELETE_ALL:
      if (spot.kind != GroupSpot::kGroup) return;
      if (!AppConfirm(lang::GetLangString(200), lang::GetLangString(199))) return;
      groups_.ClearMembers(spot.group);
      // Items are taken out and deleted here directly; RefreshGroupItem then shows a count of 0.
      qDeleteAll(item->takeChildren());
      RefreshGroupItem(item);
      host_.SaveGroup(spot.group, 0);
      break;
    case ID_GROUP_SETTINGS: {
      // A slot without a GroupInfo row has nowhere to keep its settings.
      if (spot.kind != GroupSpot::kGroup || groups_.Group(spot.group).ID == 0) return;
      CGroupProperty dialog(groups_.Group(spot.group), host_.ScreenCount(), this);
      // Modal; the settings are applied only when the dialog ends with OK.
      if (dialog.exec() == QDialog::Accepted) ApplyGroupSettings(spot.group, dialog.Settings());
      break;
    }
    case ID_GROUP_GOTO:
      if (spot.kind == GroupSpot::kGroup && Patrol()) host_.GotoPatrolSlot(spot.group, 2);
      break;
    default: break;
  }
}

void CGroupTree::ApplyGroupSettings(int group, const GroupSettings& settings) {
  GroupRecord& g = groups_.Group(group);
  g.Is_Patrol = settings.isPatrol;
  // The name is cut to kGroupNameChars characters of UTF-8 before storing.
  g.GroupName = Utf8Prefix(settings.name, kGroupNameChars);
  g.PatrolDelay = settings.patrolDelay;
  g.Layout = settings.layout;
  if (QTreeWidgetItem* item = GroupItem(group)) item->setText(0, GroupText(group));
  // Saved with 1, while member changes elsewhere save with 0.
  host_.SaveGroup(group, 1);
  OperationLogEntry entry;
  entry.time = NowSeconds();
  entry.user = theApp.m_strCurUser;
  entry.operation = lang::GetLangString(155);
  // The log detail is the operation text, a separator text and the new group name.
  entry.detail = entry.operation + lang::GetLangString(184) + g.GroupName;
  host_.AddOperationLog(entry);
}

void CGroupTree::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double-click also becomes the menu item, like a right-click.
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  menuItem_ = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
  // Only a group item stands for a group; screens and members do nothing.
  if (KindOf(item) != GroupItemKind::kGroup) return;
  const int group = item->data(0, kDataRole).toInt();
  if (Patrol()) {
    host_.GotoPatrolSlot(group, 2);
  } else {
    host_.PlayGroup(group);
  }
}

void CGroupTree::mousePressEvent(QMouseEvent* event) {
  // The base handles the press first, so the pressed item is selected before the drag may start.
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  // Pressed item and point are kept for mouseMoveEvent's drag threshold.
  pressed_ = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
  pressPos_ = event->position().toPoint();
}

void CGroupTree::SetDropItem(QTreeWidgetItem* item) {
  // The previous highlight is cleared first, so at most one item is highlighted.
  if (QTreeWidgetItem* old = dropItem_.isValid() ? itemFromIndex(dropItem_) : nullptr)
    old->setData(0, Qt::BackgroundRole, QVariant());
  dropItem_ = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
  if (item) item->setBackground(0, kDropColour);
}

void CGroupTree::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!dragging_) {
    QTreeWidgetItem* pressed = pressed_.isValid() ? itemFromIndex(pressed_) : nullptr;
    // With a start distance of 10, a move of (6, 5) measures 11 and starts the drag.
    const bool begin = (event->buttons() & Qt::LeftButton) && pressed &&
                       (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance();
    // Only members move, and not while patrol runs.
    if (!begin || Patrol() || KindOf(pressed) != GroupItemKind::kMember) {
      QTreeWidget::mouseMoveEvent(event);
      return;
    }
    // From here on the base class no longer sees moves, so Qt's own selection dragging stays off.
    dragging_ = true;
    dragged_ = pressed_;
    setCurrentItem(pressed);
  }
  // Over empty space the last highlighted item stays the drop target.
  if (QTreeWidgetItem* item = itemAt(pos)) {
    // A group under the cursor opens so its members can be targets.
    if (item->childCount() > 0) item->setExpanded(true);
    SetDropItem(item);
  }
}

void CGroupTree::EndDrag() {
  SetDropItem(nullptr);
  dragging_ = false;
  dragged_ = QPersistentModelIndex();
}

// Without an in-tree drag the base class gets the release as usual.
void CGroupTree::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) {
    QTreeWidget::mouseReleaseEvent(event);
    return;
  }
  // Both items are read before EndDrag clears the indexes.
  QTreeWidgetItem* dragged = dragged_.isValid() ? itemFromIndex(dragged_) : nullptr;
  QTreeWidgetItem* drop = dropItem_.isValid() ? itemFromIndex(dropItem_) : nullptr;
  EndDrag();
  if (dragged && drop) MoveDraggedMember(dragged, drop);
}

void CGroupTree::dragEnterEvent(QDragEnterEvent* event) { AcceptDeviceDrop(event, lookup_); }

void CGroupTree::dragMoveEvent(QDragMoveEvent* event) { AcceptDeviceDrop(event, lookup_); }

void CGroupTree::dropEvent(QDropEvent* event) {
  // A null item under the cursor makes AddDeviceToGroup do nothing.
  if (CIDevice* device = AcceptDeviceDrop(event, lookup_))
    AddDeviceToGroup(device->GetID(), itemAt(event->position().toPoint()));
}

}  // namespace vimra
