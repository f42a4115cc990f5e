// The group store: 160 group slots (10 per screen for up to 16 screens,
// slot k of screen s being group s x 10 + k), filled from table GroupInfo
// in ascending ID order, with their members from table Device
// (ParentGroupID, GroupSeq). A device is in at most one group.
//
// The changes the group tree makes (moving, adding, removing members) are
// rules here, on memory only; the caller saves the groups they name. A slot
// that no GroupInfo row filled (ID 0) has no row to save into and takes no
// members.
//
// User-interface thread only; the system database connection is that
// thread's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "IMainFrame.h"

namespace vimra {

inline constexpr int kGroupCount = 160;
inline constexpr int kGroupsPerScreen = 10;
// Members a group takes through the group tree (a load takes them all).
inline constexpr int kGroupMemberCap = 36;
// Characters of a group name.
inline constexpr size_t kGroupNameChars = 30;

struct GroupRecord {
  uint32_t ID = 0;  // 0: no GroupInfo row fills the slot
  std::string GroupName;
  int32_t PatrolDelay = 0;
  int32_t Is_Patrol = 0;
  int32_t Layout = 0;
  std::vector<uint32_t> members;  // device IDs in group order
};

// Where something was dropped in the group tree.
struct GroupSpot {
  enum Kind { kNone, kScreen, kGroup, kMember } kind = kNone;
  int group = -1;   // kGroup, kMember
  int member = -1;  // kMember
};

// What a change in the group tree did. Nothing changed when `changed` is
// empty.
struct GroupChangeResult {
  std::vector<int> changed;  // the groups to save, the source first
  bool full = false;         // the target group holds its 36 members
  int shownGroup = -1;       // the device is in this group of a shown screen
};

class GroupStore {
 public:
  // `showMessage` shows the database failures (an OK box).
  explicit GroupStore(std::function<void(const std::string&)> showMessage);

  // Fills the slots from the tables, once after the devices were loaded.
  void LoadGroups();
  // Writes the group's settings and, unless settingsOnly, its membership.
  // Nothing for a slot without a row (ID 0). 1 when every statement ran.
  int SaveGroup(int index, int settingsOnly);

  GroupRecord& Group(int index) { return groups_[static_cast<size_t>(index)]; }
  const GroupRecord& Group(int index) const { return groups_[static_cast<size_t>(index)]; }

  // The first group holding the device and its place there.
  std::optional<std::pair<int, int>> FindMember(uint32_t deviceId) const;
  // Group index x 256 + member index (low 8 bits), or kNoGroupMember
  // (0xFFFF).
  uint32_t FindGroupMember(uint32_t deviceId) const;
  // Removes the member; an emptied group stops taking part in patrol.
  void RemoveMember(int group, int member);
  // Removes the device from the first group holding it: that group, or -1.
  int RemoveDevice(uint32_t deviceId);
  void ClearMembers(int group);

  // A member dragged within the tree onto `drop`.
  GroupChangeResult MoveMember(int group, int member, const GroupSpot& drop);
  // A device dropped from the device tree onto `drop`; `screens` is the
  // number of screens shown. A device in a group of a screen that is not
  // shown leaves that group first (it is saved), whatever the target.
  GroupChangeResult AddDevice(uint32_t deviceId, const GroupSpot& drop, int screens);

 private:
  void Fail(const std::string& statement);
  bool Takes(int group) const;

  std::function<void(const std::string&)> showMessage_;
  std::array<GroupRecord, kGroupCount> groups_;
};

}  // namespace vimra
