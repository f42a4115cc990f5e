// Patrol play: each screen's pane shows its group slots in turn, each for
// its group's dwell time; the operator pauses and continues all screens,
// steps back and forth, goes to a slot from the group tree, and while
// paused reorders the group shown by moving players. The choice of the
// next slot is PatrolRules (view/); this file applies it to the panes, the
// patrol timers and the group tree.
#include "CGroupTree.h"
#include "CMainFrame.h"
#include "CVideoPane.h"
#include "GroupStore.h"
#include "PatrolRules.h"

namespace vimra {

namespace {

constexpr int kShownImage = 2;
constexpr int kPlainImage = 0;

int GroupIndex(int screen, int slot) { return screen * kGroupsPerScreen + slot; }

PatrolSlots TakingPart(GroupStore& groups, int screen) {
  PatrolSlots taking{};
  for (int s = 0; s < kPatrolSlots; ++s)
    taking[static_cast<size_t>(s)] = groups.Group(GroupIndex(screen, s)).Is_Patrol != 0;
  return taking;
}

void OpenSlotGroup(GroupStore& groups, CVideoPane* pane, int slot) {
  const GroupRecord& g = groups.Group(GroupIndex(pane->Screen(), slot));
  PaneGroup group;
  group.layout = g.Layout;
  group.members = g.members;
  pane->OpenGroup(&group);
}

bool HasSlots(const GroupStore* groups, const CVideoPane* pane) {
  return groups && pane && pane->Screen() >= 0 && pane->Screen() < kGroupCount / kGroupsPerScreen;
}

}  // namespace

void CMainFrame::StartPatrol(CVideoPane* pane) {
  if (!HasSlots(groups_.get(), pane)) return;
  // A screen without a slot that takes part shows nothing from patrol.
  pane->patrolSlot = -1;
  const PatrolSlots taking = TakingPart(*groups_, pane->Screen());
  for (int slot = 0; slot < kPatrolSlots; ++slot) {
    if (!taking[static_cast<size_t>(slot)]) continue;
    pane->patrolSlot = slot;
    SetGroupItemImage(pane->Screen(), slot, kShownImage);
    OpenSlotGroup(*groups_, pane, slot);
    pane->SetPatrolTimer(PatrolDwellMs(pane->Screen(), slot));
    return;
  }
}

void CMainFrame::PatrolStep(int screen, int move, int slot) {
  if (screen >= 0 && screen < screens_.count) PatrolStepOnPane(screens_.panes[screen], move, slot);
}

int CMainFrame::PatrolStepOnPane(CVideoPane* pane, int move, int slot) {
  if (!HasSlots(groups_.get(), pane)) return -1;
  const int screen = pane->Screen();
  const int old = pane->patrolSlot;
  const int next = ChoosePatrolSlot(TakingPart(*groups_, screen), old, move, slot);
  // The slot already shown: nothing changes, not even the timer.
  if (next < 0 || next == old) return next;
  OpenSlotGroup(*groups_, pane, next);
  if (!PatrolPaused()) {
    pane->KillPatrolTimer();
    pane->SetPatrolTimer(PatrolDwellMs(screen, next));
  }
  if (old >= 0) SetGroupItemImage(screen, old, kPlainImage);
  SetGroupItemImage(screen, next, kShownImage);
  pane->patrolSlot = next;
  return next;
}

void CMainFrame::TogglePatrolPause() {
  if (!InPatrolPlay()) return;
  if (!PatrolPaused()) {
    screens_.KillPatrolTimers();
    patrolPaused_ = 1;
  } else {
    // Each screen gets a full dwell of the slot it shows.
    screens_.ResumePatrolTimers();
    patrolPaused_ = 0;
  }
}

void CMainFrame::SaveGroupOrder(CVideoPane* pane) {
  if (!InPatrolPlay() || !PatrolPaused() || !HasSlots(groups_.get(), pane)) return;
  const int slot = pane->patrolSlot;
  if (slot < 0 || slot >= kPatrolSlots) return;
  const int index = GroupIndex(pane->Screen(), slot);
  std::vector<uint32_t>& members = groups_->Group(index).members;
  const int count = static_cast<int>(members.size());
  // The member IDs move with their players, also into and out of a cell
  // that shows nothing (a member the device map does not know), so that no
  // member is written twice or lost. A move to or from a cell outside the
  // group leaves the members as they are.
  const auto [from, to] = pane->LastMovedCells();
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  std::swap(members[static_cast<size_t>(from)], members[static_cast<size_t>(to)]);
  Step("SaveGroupOrder");
  if (groupTreeCtrl_) groupTreeCtrl_->FillGroupMembers(slot, pane->Screen());
  SaveGroup(index, 0);
}

}  // namespace vimra
