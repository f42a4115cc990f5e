/*
 * Group membership is held in 160 in-memory records: LoadGroups fills them from GroupInfo and then
 * each filled slot's members from Device, SaveGroup writes one record back, and the edit methods
 * change memory only, returning the groups they touched for the caller to save. FindMember's
 * first-match scan in ascending group order underlies lookup, removal and adding. Database
 * failures go to the trace and to the showMessage_ callback.
 */
#include "GroupStore.h"

#include <algorithm>

#include "Database.h"
#include "DeviceText.h"
#include "LangPack.h"
#include "Trace.h"

namespace vimra {

namespace {

constexpr char kModule[] = "groups";
// The slot's record holds 31 characters and the terminating zero.
constexpr size_t kStoredNameChars = 31;

}  // namespace

GroupStore::GroupStore(std::function<void(const std::string&)> showMessage) : showMessage_(std::move(showMessage)) {}

// The user sees one fixed language-pack message; the failing statement goes only to the trace.
void GroupStore::Fail(const std::string& statement) {
  VTRACE_WARN(kModule, "failed: %s", statement.c_str());
  if (showMessage_) showMessage_(lang::GetLangString(235));
}

void GroupStore::LoadGroups() {
  db::Recordset rs;
  const char* kGroupsSql = "SELECT * FROM [GroupInfo] ORDER BY [ID] ASC";
  if (!db::OpenRecordset(rs, db::SystemDb(), kGroupsSql)) {
    Fail(kGroupsSql);
    return;
  }
  size_t filled = 0;
  // Rows beyond the 160th are ignored and slots past the last row keep ID 0; with ORDER BY ID,
  // slot i holds the i-th smallest ID.
  for (rs.MoveFirst(); !rs.IsEOF() && filled < groups_.size(); rs.MoveNext()) {
    GroupRecord& g = groups_[filled++];
    g.ID = rs.Field("ID").AsUInt32();
    g.GroupName = Utf8Prefix(rs.Text("GroupName"), kStoredNameChars);
    g.Layout = rs.Int("Layout");
    g.Is_Patrol = rs.Int("Is_Patrol");
    g.PatrolDelay = rs.Int("PatrolDelay");
  }
  const char* kMembersSql = "SELECT [ID], [GroupSeq] FROM [Device] WHERE [ParentGroupID] = ? ORDER BY [GroupSeq] ASC";
  // Members come in GroupSeq order, which SaveGroup writes as each member's position; a failed
  // query ends the load, so later groups keep no members.
  for (size_t i = 0; i < filled; ++i) {
    GroupRecord& g = groups_[i];
    db::Recordset members;
    if (!db::OpenRecordset(members, db::SystemDb(), kMembersSql, {g.ID})) {
      Fail(kMembersSql);
      return;
    }
    for (members.MoveFirst(); !members.IsEOF(); members.MoveNext()) g.members.push_back(members.Field("ID").AsUInt32());
  }
}

int GroupStore::SaveGroup(int index, int settingsOnly) {
  if (index < 0 || index >= kGroupCount) return 0;
  const GroupRecord& g = groups_[static_cast<size_t>(index)];
  // Without a row the statements below would take every device in no group
  // (ParentGroupID 0) for this group's members.
  if (g.ID == 0) return 0;
  db::Connection& c = db::SystemDb();
  const char* kSettingsSql =
      "UPDATE [GroupInfo] SET [GroupName] = ?, [Layout] = ?, [Is_Patrol] = ?, [PatrolDelay] = ? WHERE [ID] = ?";
  if (!db::ExecSql(c, kSettingsSql, {g.GroupName, g.Layout, g.Is_Patrol, g.PatrolDelay, g.ID})) {
    Fail(kSettingsSql);
    return 0;
  }
  if (settingsOnly) return 1;
  // The group's old members are released before the current ones are written; in the other order
  // the clear would undo the new assignments.
  const char* kClearSql = "UPDATE [Device] SET [ParentGroupID] = 0, [GroupSeq] = 0 WHERE [ParentGroupID] = ?";
  if (!db::ExecSql(c, kClearSql, {g.ID})) {
    Fail(kClearSql);
    return 0;
  }
  int ok = 1;
  const char* kMemberSql = "UPDATE [Device] SET [ParentGroupID] = ?, [GroupSeq] = ? WHERE [ID] = ?";
  // A failing member is reported but the loop goes on, so the others are still written and the
  // result is 0.
  for (size_t i = 0; i < g.members.size(); ++i) {
    if (!db::ExecSql(c, kMemberSql, {g.ID, i, g.members[i]})) {
      Fail(kMemberSql);
      ok = 0;
    }
  }
  return ok;
}

std::optional<std::pair<int, int>> GroupStore::FindMember(uint32_t deviceId) const {
  for (int g = 0; g < kGroupCount; ++g) {
    const auto& members = groups_[static_cast<size_t>(g)].members;
    auto it = std::find(members.begin(), members.end(), deviceId);
    if (it != members.end()) return std::make_pair(g, static_cast<int>(it - members.begin()));
  }
  return std::nullopt;
}

uint32_t GroupStore::FindGroupMember(uint32_t deviceId) const {
  const auto found = FindMember(deviceId);
  if (!found) return kNoGroupMember;
  // Example: group 3, member 5 gives 3 x 256 + 5 = 773; even group 159 with member 255 gives
  // 40959, below kNoGroupMember.
  return static_cast<uint32_t>(found->first) * 256 + (static_cast<uint32_t>(found->second) & 0xFF);
}

// group must be a valid index, as Group does no range check; an out-of-range member is ignored.
void GroupStore::RemoveMember(int group, int member) {
  GroupRecord& g = Group(group);
  if (member < 0 || member >= static_cast<int>(g.members.size())) return;
  g.members.erase(g.members.begin() + member);
  if (g.members.empty()) g.Is_Patrol = 0;
}

int GroupStore::RemoveDevice(uint32_t deviceId) {
  const auto found = FindMember(deviceId);
  if (!found) return -1;
  RemoveMember(found->first, found->second);
  return found->first;
}

void GroupStore::ClearMembers(int group) {
  GroupRecord& g = Group(group);
  g.members.clear();
  g.Is_Patrol = 0;
}

bool GroupStore::Takes(int group) const { return group >= 0 && group < kGroupCount && Group(group).ID != 0; }

GroupChangeResult GroupStore::MoveMember(int group, int member, const GroupSpot& drop) {
  GroupChangeResult result;
  if (group < 0 || group >= kGroupCount) return result;
  auto& src = Group(group).members;
  if (member < 0 || member >= static_cast<int>(src.size())) return result;
  if (drop.kind != GroupSpot::kGroup && drop.kind != GroupSpot::kMember) return result;
  if (!Takes(drop.group)) return result;
  auto& dst = Group(drop.group).members;
  const uint32_t id = src[static_cast<size_t>(member)];

  if (drop.group == group) {
    int to;  // the member's place once it has left its old one
    // A drop on the group itself moves the member to the front.
    if (drop.kind == GroupSpot::kGroup) {
      if (member == 0) return result;
      to = 0;
    } else {
      // Onto itself, or onto the member right before it: already there.
      if (drop.member == member || member == drop.member + 1) return result;
      // A drop on member d means after d. Members [A,B,C,D]: moving D onto A gives to 1 and
      // [A,D,B,C]; moving A onto C gives to 2, counted after A left, and [B,C,A,D].
      to = drop.member < member ? drop.member + 1 : drop.member;
    }
    src.erase(src.begin() + member);
    src.insert(src.begin() + to, id);
    result.changed = {group};
    return result;
  }

  // Only moves between groups check the cap; a reorder keeps the size.
  if (static_cast<int>(dst.size()) >= kGroupMemberCap) {
    result.full = true;
    return result;
  }
  const int to = drop.kind == GroupSpot::kGroup ? 0 : std::min(drop.member + 1, static_cast<int>(dst.size()));
  // Inserting before removing is fine because src and dst are different groups here, so member
  // still indexes the moved device.
  dst.insert(dst.begin() + to, id);
  RemoveMember(group, member);
  result.changed = {group, drop.group};
  return result;
}

GroupChangeResult GroupStore::AddDevice(uint32_t deviceId, const GroupSpot& drop, int screens) {
  GroupChangeResult result;
  if (drop.kind == GroupSpot::kNone) return result;
  // Example with 2 screens shown: groups 0 to 19 are on screen, so a device already in group 12
  // stays and only shownGroup is set, while one in group 25 leaves it.
  if (const auto found = FindMember(deviceId)) {
    if (found->first / kGroupsPerScreen < screens) {
      result.shownGroup = found->first;
      return result;
    }
    // The removal stands even when the drop below fails, so changed may name only the old group.
    RemoveMember(found->first, found->second);
    result.changed.push_back(found->first);
  }
  if (drop.kind == GroupSpot::kScreen || !Takes(drop.group)) return result;
  auto& members = Group(drop.group).members;
  if (static_cast<int>(members.size()) >= kGroupMemberCap) {
    result.full = true;
    return result;
  }
  // Unlike MoveMember, a drop on the group appends at the end; a drop on a member inserts after
  // it, clamped to the list's end.
  const int to = drop.kind == GroupSpot::kGroup ? static_cast<int>(members.size())
                                                : std::min(drop.member + 1, static_cast<int>(members.size()));
  members.insert(members.begin() + to, deviceId);
  result.changed.push_back(drop.group);
  return result;
}

}  // namespace vimra
