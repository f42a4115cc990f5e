// The group tree: for each shown screen its ten groups with their members.
// Members are rearranged by dragging them inside the tree; channels and IP
// cameras are dropped onto it from the device tree; its pop-up deletes
// members, plays a group, edits a group's settings or goes to a group in
// patrol. Every change is saved at once through the host.
//
// Items: screens (data 0), groups (data: group index), members (data:
// member index in the group). User-interface thread only.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <array>
#include <functional>

#include "DeviceDrag.h"
#include "DeviceWindowRules.h"
#include "GroupStore.h"
#include "OperationLogEntry.h"

class QMenu;

namespace vimra {

struct GroupSettings;

// What the group tree needs of the main window.
class IGroupHost {
 public:
  virtual ~IGroupHost() = default;
  virtual int PlayModeValue() = 0;  // 1 free play, 2 patrol play
  virtual int ScreenCount() = 0;
  virtual std::string GetDeviceName(uint32_t deviceId) = 0;
  virtual void SaveGroup(int group, int settingsOnly) = 0;
  // WM_PLAY_GROUP with the group index (sent).
  virtual void PlayGroup(int group) = 0;
  // Patrol of the group's screen goes to it (mode 2: the given slot).
  virtual void GotoPatrolSlot(int group, int mode) = 0;
  virtual void AddOperationLog(const OperationLogEntry& entry) = 0;
};

// The group tree's pop-up commands (menu 136).
inline constexpr int ID_GROUP_DELETE_MEMBER = 32842;
inline constexpr int ID_GROUP_PLAY = 32843;
inline constexpr int ID_GROUP_DELETE_ALL = 32845;
inline constexpr int ID_GROUP_SETTINGS = 32863;
inline constexpr int ID_GROUP_GOTO = 32901;

enum class GroupItemKind { kNone, kScreen, kGroup, kMember };

// The pop-up for an item, or nothing (empty): a group item gets sub-menu 2
// (in patrol play only "Goto this Group" enabled, in free play all but it);
// a member item sub-menu 1 in free play only.
MenuEntries GroupTreeMenu(GroupItemKind kind, bool patrol);
const char* GroupMenuText(int cmd);

class CGroupTree : public QTreeWidget {
 public:
  CGroupTree(GroupStore& groups, IGroupHost& host, DeviceLookup lookup, QWidget* parent = nullptr);

  // The items of every shown screen, in an empty tree.
  void FillGroupTree();
  static GroupItemKind KindOf(const QTreeWidgetItem* item);
  // The spot an item stands for (kNone for null).
  GroupSpot SpotOf(const QTreeWidgetItem* item) const;
  static int ImageOf(const QTreeWidgetItem* item);
  void SetItemImage(QTreeWidgetItem* item, int image);

  // Renumbers the group item's members and sets its "name [count]" text.
  void RefreshGroupItem(QTreeWidgetItem* groupItem);
  QTreeWidgetItem* FindMemberItem(int group, int member) const;
  // The group item of slot `slot` on screen `screen`; null when none.
  QTreeWidgetItem* GetMemberItem(int screen, int slot) const;
  // The member items of one group again, from the group table.
  void FillGroupMembers(int slot, int screen);
  void SetMemberText(int group, int member, const std::string& text);
  // Removes the member's item and renumbers its group's items.
  void RemoveMemberItem(int group, int member);

  // A device dropped from the device tree onto `target`.
  void AddDeviceToGroup(uint32_t deviceId, QTreeWidgetItem* target);
  // The end of a drag inside the tree: `dragged` (a member) onto `drop`.
  void MoveDraggedMember(QTreeWidgetItem* dragged, QTreeWidgetItem* drop);

  // The pop-up for an item (it becomes the menu item); null for none.
  QMenu* MakeContextMenu(QTreeWidgetItem* item);
  void OnCommand(int cmd);
  // The group settings after the dialog's OK.
  void ApplyGroupSettings(int group, const GroupSettings& settings);
  QTreeWidgetItem* MenuItem() const;
  bool IsDragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool Patrol() { return host_.PlayModeValue() == 2; }
  QString GroupText(int group) const;
  QTreeWidgetItem* GroupItem(int group) const;
  void SaveChanged(const std::vector<int>& groups);
  void SetDropItem(QTreeWidgetItem* item);
  void EndDrag();

  GroupStore& groups_;
  IGroupHost& host_;
  DeviceLookup lookup_;
  std::array<QIcon, 3> images_;
  bool dragging_ = false;
  QPoint pressPos_;
  QPersistentModelIndex pressed_;
  QPersistentModelIndex dragged_;
  QPersistentModelIndex dropItem_;
  QPersistentModelIndex menuItem_;
};

}  // namespace vimra
