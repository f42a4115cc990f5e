// Patrol: the choice of the next slot, and patrol play in the main frame:
// start, steps by command, timer and group tree, the pause of all screens,
// and the reorder of a group by moving players while paused.
#include <QApplication>

#include "CGroupTree.h"
#include "CMainFrame.h"
#include "CVideoPane.h"
#include "ClientFixture.h"
#include "GroupStore.h"
#include "LiveViewFakes.h"
#include "LiveViewMessages.h"
#include "NoTimers.h"
#include "PatrolRules.h"
#include "UserRight.h"

namespace vimra {
namespace {

PatrolSlots Slots(std::initializer_list<int> taking) {
  PatrolSlots s{};
  for (int i : taking) s[static_cast<size_t>(i)] = true;
  return s;
}

TEST(PatrolRules, StepsWrapAndSkipSlotsThatTakeNoPart) {
  struct Case {
    PatrolSlots taking;
    int current, move, slot, expected;
  } cases[] = {
      {Slots({2, 5, 7}), 7, kPatrolNext, -1, 2},
      {Slots({2, 5, 7}), 2, kPatrolPrevious, -1, 7},
      {Slots({2, 5, 7}), 5, kPatrolPrevious, -1, 2},
      {Slots({2, 5, 7}), 2, kPatrolNext, -1, 5},
      {Slots({2, 5, 7}), -1, kPatrolNext, -1, 2},
      {Slots({2, 5, 9}), -1, kPatrolPrevious, -1, 9},  // from no slot the first step back is 9
      {Slots({0}), -1, kPatrolNext, -1, 0},            // and the first step forward 0
      {Slots({4}), 4, kPatrolNext, -1, 4},
      {Slots({4}), 4, kPatrolPrevious, -1, 4},
      {Slots({}), 3, kPatrolNext, -1, 3},  // none takes part: the current slot stays
      {Slots({}), -1, kPatrolPrevious, -1, -1},
      {Slots({2, 5, 7}), 2, kPatrolGiven, 5, 5},
      {Slots({2, 5, 7}), 2, kPatrolGiven, 3, -1},  // takes no part
      {Slots({2, 5, 7}), 2, kPatrolGiven, 10, -1},
      {Slots({2, 5, 7}), 2, kPatrolGiven, -1, -1},
      {Slots({2, 5, 7}), 2, 3, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChoosePatrolSlot(c.taking, c.current, c.move, c.slot), c.expected)
        << "from " << c.current << " move " << c.move << " slot " << c.slot;
}

class Patrol : public test::ClientDbTest {
 protected:
  void SetUp() override {
    test::ClientDbTest::SetUp();
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ?", {kAllRights}), 1);
    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    o.onStep = [this](const std::string& step) {
      if (step == "SaveGroupOrder") ++saves_;
    };
    frame_ = std::make_unique<CMainFrame>(o);
    ASSERT_EQ(frame_->OnCreate(), 0);
    pane_ = frame_->Screens().panes[0];
    for (const char* name : {"Gate", "Hall", "Yard"}) {
      auto camera = std::make_unique<test::FakeCamera>(frame_->Devices().TakeDeviceId(), name);
      ASSERT_EQ(frame_->Devices().InsertDevice(camera.get()), 1);
      cams_.push_back(camera.release());
    }
  }
  void TearDown() override {
    frame_->CloseForShutdown();
    frame_.reset();
    test::ClientDbTest::TearDown();
  }
  // Slot s of screen 0 takes part with the dwell, the layout and members.
  void SetSlot(int slot, bool taking, int dwell = 10, int layout = 4, std::vector<uint32_t> members = {}) {
    GroupRecord& g = frame_->Groups().Group(slot);
    g.Is_Patrol = taking ? 1 : 0;
    g.PatrolDelay = dwell;
    g.Layout = layout;
    g.members = std::move(members);
  }
  void EnterPatrol() {
    frame_->OnPatrolPlay();
    ASSERT_TRUE(frame_->InPatrolPlay());
  }
  int TreeImage(int slot) const { return CGroupTree::ImageOf(frame_->GroupTreeCtrl()->GetMemberItem(0, slot)); }
  uint32_t Id(int i) const { return cams_[static_cast<size_t>(i)]->GetID(); }
  int GroupSeq(uint32_t id) {
    db::Recordset rs;
    db::OpenRecordset(rs, db::SystemDb(), "SELECT [GroupSeq], [ParentGroupID] FROM [Device] WHERE [ID] = ?", {id});
    return rs.IsEOF() || rs.Int("ParentGroupID") == 0 ? -1 : rs.Int("GroupSeq");
  }

  test::NoTimers timers_;
  std::unique_ptr<CMainFrame> frame_;
  CVideoPane* pane_ = nullptr;
  std::vector<test::FakeCamera*> cams_;
  int saves_ = 0;
};

TEST_F(Patrol, StepsByCommandWrapAndMoveTheTreeMark) {
  SetSlot(2, true, 10, 4, {Id(0)});
  SetSlot(5, true, 20, 1, {Id(1)});
  SetSlot(7, true, 30, 9, {Id(2)});
  frame_->FillGroupTree();
  EnterPatrol();
  // Patrol starts on the first slot that takes part, with its dwell.
  EXPECT_EQ(pane_->patrolSlot, 2);
  EXPECT_EQ(pane_->PaneCount(), 4);
  EXPECT_EQ(pane_->PlayerInCell(0)->Device(), cams_[0]);
  EXPECT_TRUE(pane_->PatrolTimerRunning());
  EXPECT_EQ(pane_->PatrolTimerPeriod(), 10000);
  EXPECT_EQ(TreeImage(2), 2);

  pane_->OnCommand(32898);  // next
  EXPECT_EQ(pane_->patrolSlot, 5);
  EXPECT_EQ(pane_->PaneCount(), 1);
  EXPECT_EQ(pane_->PlayerInCell(0)->Device(), cams_[1]);
  EXPECT_EQ(pane_->PatrolTimerPeriod(), 20000);
  EXPECT_EQ(TreeImage(2), 0);
  EXPECT_EQ(TreeImage(5), 2);
  // The pane's timer steps forward: 7, then round to 2.
  frame_->PatrolCommand(pane_, CVideoPane::TIMER_PATROL);
  EXPECT_EQ(pane_->patrolSlot, 7);
  pane_->OnCommand(32898);
  EXPECT_EQ(pane_->patrolSlot, 2);
  pane_->OnCommand(32899);  // previous from 2: round to 7
  EXPECT_EQ(pane_->patrolSlot, 7);
  EXPECT_EQ(pane_->PatrolTimerPeriod(), 30000);

  // A slot that takes no part, or the one shown, changes nothing.
  cams_[2]->calls.clear();
  EXPECT_EQ(frame_->PatrolStepOnPane(pane_, kPatrolGiven, 3), -1);
  EXPECT_EQ(frame_->PatrolStepOnPane(pane_, kPatrolGiven, 7), 7);
  EXPECT_TRUE(cams_[2]->calls.empty());
  EXPECT_EQ(pane_->patrolSlot, 7);
  // The group tree goes to a slot through the frame.
  frame_->GotoPatrolSlot(5, kPatrolGiven);
  EXPECT_EQ(pane_->patrolSlot, 5);
  EXPECT_EQ(TreeImage(7), 0);
  EXPECT_EQ(TreeImage(5), 2);

  // Leaving patrol play stops the timer and clears the mark.
  frame_->OnFreePlay();
  EXPECT_FALSE(pane_->PatrolTimerRunning());
  EXPECT_EQ(TreeImage(5), 0);
}

TEST_F(Patrol, OneSlotOrNoneKeepsTheScreenAsItIs) {
  SetSlot(4, true, 10, 4, {Id(0)});
  EnterPatrol();
  EXPECT_EQ(pane_->patrolSlot, 4);
  cams_[0]->calls.clear();
  pane_->OnCommand(32898);
  pane_->OnCommand(32899);
  EXPECT_EQ(pane_->patrolSlot, 4);
  EXPECT_TRUE(cams_[0]->calls.empty());  // not opened again
  EXPECT_TRUE(pane_->PatrolTimerRunning());

  // No slot takes part: no group, no timer, and steps change nothing.
  frame_->OnFreePlay();
  SetSlot(4, false);
  EnterPatrol();
  EXPECT_EQ(pane_->patrolSlot, -1);
  EXPECT_FALSE(pane_->PatrolTimerRunning());
  EXPECT_EQ(frame_->PatrolStepOnPane(pane_, kPatrolNext, -1), -1);
  EXPECT_FALSE(pane_->PatrolTimerRunning());
}

TEST_F(Patrol, PauseStopsEveryTimerAndContinuingGivesAFullDwell) {
  SetSlot(2, true, 10, 4, {Id(0)});
  SetSlot(5, true, 20, 4, {Id(1)});
  EnterPatrol();
  pane_->OnCommand(32891);
  EXPECT_TRUE(frame_->PatrolPaused());
  EXPECT_FALSE(pane_->PatrolTimerRunning());

  // A step while paused opens the group but starts no timer.
  pane_->OnCommand(32898);
  EXPECT_EQ(pane_->patrolSlot, 5);
  EXPECT_EQ(pane_->PlayerInCell(0)->Device(), cams_[1]);
  EXPECT_FALSE(pane_->PatrolTimerRunning());

  // Continuing starts the shown slot's whole dwell again.
  pane_->OnCommand(32891);
  EXPECT_FALSE(frame_->PatrolPaused());
  EXPECT_TRUE(pane_->PatrolTimerRunning());
  EXPECT_EQ(pane_->PatrolTimerPeriod(), 20000);

  // Pause means nothing in free play.
  frame_->OnFreePlay();
  pane_->OnCommand(32891);
  EXPECT_FALSE(frame_->PatrolPaused());
}

TEST_F(Patrol, MovingPlayersWhilePausedReordersTheGroupOnce) {
  // The second member is a device the map does not know: its cell is empty.
  constexpr uint32_t kUnknown = 9999;
  SetSlot(3, true, 10, 4, {Id(0), kUnknown, Id(1)});
  ASSERT_EQ(frame_->Groups().SaveGroup(3, 0), 1);
  frame_->FillGroupTree();
  pane_->resize(400, 400);
  EnterPatrol();
  ASSERT_EQ(pane_->PlayerInCell(1)->Device(), nullptr);

  // Not paused: players do not move.
  CVideoPlayer* first = pane_->PlayerInCell(0);
  pane_->OnPlayerMessage(WM_PLAYER_CLICK, static_cast<uintptr_t>(first->Index()), 0);
  EXPECT_FALSE(pane_->IsDragging());

  frame_->TogglePatrolPause();
  pane_->OnPlayerMessage(WM_PLAYER_CLICK, static_cast<uintptr_t>(first->Index()), 0);
  ASSERT_TRUE(pane_->IsDragging());
  // Cell 3 holds no member (4 > 3 members): the drop is not taken.
  pane_->OnDragRelease(pane_->PlayerInCell(3)->geometry().center());
  EXPECT_EQ(pane_->PlayerInCell(0), first);
  EXPECT_EQ(saves_, 0);
  // Onto the empty cell 1: the IDs move with the players.
  pane_->OnDragRelease(pane_->PlayerInCell(1)->geometry().center());
  EXPECT_EQ(pane_->PlayerInCell(1), first);
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(frame_->Groups().Group(3).members, (std::vector<uint32_t>{kUnknown, Id(0), Id(1)}));
  EXPECT_EQ(GroupSeq(Id(0)), 1);
  EXPECT_EQ(GroupSeq(Id(1)), 2);
  QTreeWidgetItem* group = frame_->GroupTreeCtrl()->GetMemberItem(0, 3);
  ASSERT_EQ(group->childCount(), 3);
  EXPECT_EQ(group->child(1)->text(0), "Gate");
  EXPECT_EQ(group->child(2)->text(0), "Hall");
}

}  // namespace
}  // namespace vimra
