// Groups: the store over tables GroupInfo and Device, the rules of moving
// and adding members, the group tree with its drops, drags and menu, and
// the group settings dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <map>

#include "CGroupProperty.h"
#include "CGroupTree.h"
#include "Database.h"
#include "DeviceUiFixture.h"
#include "Schema.h"
#include "TestSupport.h"
#include "FreshDatabases.h"

namespace vimra {
namespace {

// Records each host call as a line of text, such as "save 3 settings" or "play 0". SaveGroup is
// also forwarded to the real store, so the database sees the change. mode and screens are what the
// tree reads as the play mode and the screen count.
class FakeGroupHost : public IGroupHost {
 public:
  explicit FakeGroupHost(GroupStore& store) : store_(store) {}
  // 1 is the normal play mode in these tests; the drag test sets 2 to stand for patrol play.
  int mode = 1;
  int screens = 2;
  std::vector<std::string> calls;
  std::vector<OperationLogEntry> log;

  int PlayModeValue() override { return mode; }
  int ScreenCount() override { return screens; }
  // Member items take their text from here, so devices absent from TestDevices, such as 20, still
  // show as "cam20".
  std::string GetDeviceName(uint32_t id) override { return "cam" + std::to_string(id); }
  void SaveGroup(int group, int settingsOnly) override {
    calls.push_back("save " + std::to_string(group) + (settingsOnly ? " settings" : ""));
    store_.SaveGroup(group, settingsOnly);
  }
  void PlayGroup(int group) override { calls.push_back("play " + std::to_string(group)); }
  void GotoPatrolSlot(int group, int m) override {
    calls.push_back("goto " + std::to_string(group) + " " + std::to_string(m));
  }
  void AddOperationLog(const OperationLogEntry& entry) override { log.push_back(entry); }

 private:
  GroupStore& store_;
};

// Every test starts from freshly created databases with the system database open, and closes it in
// TearDown.
class GroupTest : public test::WithQtApp<QApplication> {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
  }
  void TearDown() override { db::CloseSystemDb(); }

  static void Sql(const std::string& sql, const db::SqlParams& params = {}) {
    // An ASSERT in a helper ends only the helper; the test goes on, with the failure recorded.
    ASSERT_EQ(db::ExecSql(db::SystemDb(), sql, params), 1) << sql;
  }
  // A device row in a group (0: none) at a place.
  static void PutDevice(uint32_t id, uint32_t groupId, int seq) {
    // Inserts a type 3 device named "cam<id>". groupId is the GroupInfo ID and not the slot index,
    // and seq is its place in the group.
    Sql("INSERT INTO [Device] ([ID], [Type], [Name], [ParentGroupID], [GroupSeq]) VALUES (?, 3, ?, ?, ?)",
        {id, "cam" + std::to_string(id), groupId, seq});
  }
  static std::string Membership(uint32_t id) {
    db::Recordset rs;
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [Device] WHERE [ID] = ?", {id}) || rs.IsEOF())
      return "<none>";
    return rs.Text("ParentGroupID") + "/" + rs.Text("GroupSeq");
  }
  static std::string GroupRow(uint32_t id) {
    db::Recordset rs;
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [GroupInfo] WHERE [ID] = ?", {id}) || rs.IsEOF())
      return "<none>";
    return rs.Text("GroupName") + "|" + rs.Text("Layout") + "|" + rs.Text("Is_Patrol") + "|" + rs.Text("PatrolDelay");
  }
  // Fills a group with members 1000 + group x 100 + i (memory only).
  void Fill(int group, int count) {
    // The ids encode the slot: slot 12, i = 3 gives 1000 + 1200 + 3 = 2203. Nothing is written to
    // the database.
    for (int i = 0; i < count; ++i) store_.Group(group).members.push_back(1000 + group * 100 + i);
  }
  std::vector<uint32_t>& Members(int group) { return store_.Group(group).members; }

  test::TempHome home_;
  test::MessageBoxes boxes_;
  // The store reports its messages by pushing straight into boxes_.shown, so boxes_ must be
  // declared before store_.
  GroupStore store_{[this](const std::string& text) { boxes_.shown.push_back(text); }};
};

TEST_F(GroupTest, LoadFillsSlotsInIdOrderWithMembersInTheirOrder) {
  // Only GroupInfo IDs 1 to 25 remain, so slots 0 to 24 are filled and every later slot is empty.
  Sql("DELETE FROM [GroupInfo] WHERE [ID] > 25");
  Sql("UPDATE [GroupInfo] SET [GroupName] = ? WHERE [ID] = 2", {std::string(40, 'n')});
  PutDevice(10, 3, 1);
  PutDevice(20, 3, 0);
  PutDevice(30, 3, 1);    // the same place as 10: the table's order decides
  PutDevice(40, 999, 0);  // names no group
  store_.LoadGroups();

  EXPECT_EQ(store_.Group(0).ID, 1u);
  EXPECT_EQ(store_.Group(0).GroupName, "Group 1");
  // The 40-character name comes back cut to 31 characters.
  EXPECT_EQ(store_.Group(1).GroupName, std::string(31, 'n'));
  // GroupInfo ID 3 loads into slot 2. Members are ordered by place, so 20 (place 0) comes first;
  // 10 and 30 share place 1.
  EXPECT_EQ(store_.Group(2).members.size(), 3u);
  EXPECT_EQ(store_.Group(2).members[0], 20u);
  // IDs fill slots in rising order, so slot 24 holds ID 25.
  EXPECT_EQ(store_.Group(24).ID, 25u);
  for (int g : {25, 100, 159}) {
    EXPECT_EQ(store_.Group(g).ID, 0u);
    EXPECT_EQ(store_.Group(g).GroupName, "");
    EXPECT_TRUE(store_.Group(g).members.empty());
  }
  // Group 999 matches no loaded group, so device 40 is found in no slot.
  EXPECT_EQ(store_.FindGroupMember(40), kNoGroupMember);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(GroupTest, TheMembershipCodeIsGroupTimes256PlusMember) {
  store_.LoadGroups();
  Fill(12, 4);
  // The code is slot × 256 + member index: slot 12, index 3 gives 0x0C03. A missing device gives
  // 0xFFFF, the value of kNoGroupMember.
  EXPECT_EQ(store_.FindGroupMember(1000 + 1200 + 3), 0x0C03u);
  EXPECT_EQ(store_.FindGroupMember(1000 + 1200), 0x0C00u);
  EXPECT_EQ(store_.FindGroupMember(7), 0xFFFFu);
}

TEST_F(GroupTest, MovesInsideTheTreeFollowTheDropTable) {
  store_.LoadGroups();
  Fill(0, 3);   // 1000 1001 1002
  // 36 members is the limit, so slot 1 has room for one more and slot 2 is full.
  Fill(1, 35);  // room for one
  Fill(2, 36);  // full
  Fill(3, 1);
  store_.Group(3).Is_Patrol = 1;
  // A screen item, a group item (slot) and a member item (slot and index) are the three kinds of
  // drop target.
  const GroupSpot screen{GroupSpot::kScreen};
  auto group = [](int g) { return GroupSpot{GroupSpot::kGroup, g}; };
  auto member = [](int g, int m) { return GroupSpot{GroupSpot::kMember, g, m}; };

  // No-ops change and save nothing.
  for (const auto& [m, drop] :
       std::vector<std::pair<int, GroupSpot>>{{0, group(0)}, {1, member(0, 0)}, {1, member(0, 1)}, {1, screen}}) {
    // Each of these is a no-op: the top member onto its own group, a member onto the member just
    // before it, a member onto itself, and a member onto a screen.
    const GroupChangeResult r = store_.MoveMember(0, m, drop);
    EXPECT_TRUE(r.changed.empty() && !r.full);
  }
  EXPECT_EQ(Members(0), (std::vector<uint32_t>{1000, 1001, 1002}));

  // Dropping onto the group item puts the member at the top: 1002 moves to index 0.
  EXPECT_EQ(store_.MoveMember(0, 2, group(0)).changed, std::vector<int>{0});  // to the top
  EXPECT_EQ(Members(0), (std::vector<uint32_t>{1002, 1000, 1001}));
  // Dropping onto a member puts the moved one after it. From [1002, 1000, 1001], 1002 dropped on
  // index 2 (1001) ends last: [1000, 1001, 1002].
  EXPECT_EQ(store_.MoveMember(0, 0, member(0, 2)).changed, std::vector<int>{0});  // after the last
  EXPECT_EQ(Members(0), (std::vector<uint32_t>{1000, 1001, 1002}));

  // Another group: the 36th member fits, a 37th does not.
  EXPECT_EQ(store_.MoveMember(0, 0, member(1, 0)).changed, (std::vector<int>{0, 1}));
  EXPECT_EQ(Members(1).size(), 36u);
  EXPECT_EQ(Members(1)[1], 1000u);
  // A full target sets full, changes nothing and leaves the member in its source group.
  const GroupChangeResult full = store_.MoveMember(0, 0, group(2));
  EXPECT_TRUE(full.full && full.changed.empty());
  EXPECT_EQ(Members(0).size(), 2u);

  // Emptying a group ends its patrol; adding never starts one.
  EXPECT_EQ(store_.MoveMember(3, 0, group(0)).changed, (std::vector<int>{3, 0}));
  EXPECT_EQ(store_.Group(3).Is_Patrol, 0);
  EXPECT_EQ(store_.Group(0).Is_Patrol, 0);
  EXPECT_EQ(Members(0), (std::vector<uint32_t>{1300, 1001, 1002}));
}

TEST_F(GroupTest, DropsFromTheDeviceTreeFollowTheDropTable) {
  store_.LoadGroups();
  Fill(0, 2);
  Fill(2, 36);
  // Each screen shows ten slots, so slot 25 is on screen 3, which is not shown when there are two
  // screens.
  Fill(25, 1);  // screen 3, not shown with two screens
  store_.Group(25).Is_Patrol = 1;
  const int screens = 2;

  // A device dropped on a group item from the device tree is appended at the end, unlike a move
  // within the tree, which goes to the top.
  GroupChangeResult r = store_.AddDevice(7, {GroupSpot::kGroup, 0}, screens);
  EXPECT_EQ(r.changed, std::vector<int>{0});
  EXPECT_EQ(Members(0), (std::vector<uint32_t>{1000, 1001, 7}));
  // Dropped on member 0, the device is inserted after it, at index 1.
  r = store_.AddDevice(8, {GroupSpot::kMember, 0, 0}, screens);
  EXPECT_EQ(Members(0), (std::vector<uint32_t>{1000, 8, 1001, 7}));
  r = store_.AddDevice(9, {GroupSpot::kGroup, 2}, screens);
  EXPECT_TRUE(r.full && r.changed.empty());

  // In a group of a shown screen: refused, whatever the target.
  r = store_.AddDevice(7, {GroupSpot::kGroup, 1}, screens);
  // Device 7 is already in slot 0 on a shown screen. The refusal reports that slot in shownGroup
  // and changes nothing.
  EXPECT_EQ(r.shownGroup, 0);
  EXPECT_TRUE(r.changed.empty());

  // In a group of a screen not shown: it leaves that group; a screen item
  // takes it nowhere.
  r = store_.AddDevice(3500, {GroupSpot::kScreen}, screens);
  EXPECT_EQ(r.changed, std::vector<int>{25});
  EXPECT_TRUE(Members(25).empty());
  EXPECT_EQ(store_.Group(25).Is_Patrol, 0);
  EXPECT_EQ(store_.FindGroupMember(3500), kNoGroupMember);

  // A slot without a GroupInfo row takes nobody.
  Sql("DELETE FROM [GroupInfo] WHERE [ID] = 5");
  GroupStore fewer([](const std::string&) {});
  fewer.LoadGroups();
  // With 16 screens every slot is on a shown screen, so the empty change can come only from slot
  // 159 having no GroupInfo row after ID 5 is deleted.
  EXPECT_TRUE(fewer.AddDevice(7, {GroupSpot::kGroup, 159}, 16).changed.empty());
}

TEST_F(GroupTest, SaveWritesSettingsAndMembershipButNeverForAnUnfilledSlot) {
  // Devices 10, 20 and 30 start in no group, and 40 starts in GroupInfo ID 2.
  for (uint32_t id : {10, 20, 30}) PutDevice(id, 0, 0);
  PutDevice(40, 2, 0);
  store_.LoadGroups();
  // In a fresh database slot 1 holds GroupInfo ID 2.
  GroupRecord& g = store_.Group(1);  // ID 2
  g.members = {30, 10};
  g.GroupName = "Entrance";
  g.Layout = 9;
  g.Is_Patrol = 1;
  g.PatrolDelay = 15;
  // With settingsOnly set, only the GroupInfo row is written, and device 30's membership stays as
  // it was.
  EXPECT_EQ(store_.SaveGroup(1, 1), 1);
  EXPECT_EQ(GroupRow(2), "Entrance|9|1|15");
  EXPECT_EQ(Membership(30), "0/0");  // settings only
  // A full save gives each listed member the group's ID and its index as place: 30 gets 2/0 and 10
  // gets 2/1. Device 40, no longer listed, is set back to 0/0, and 20 is left untouched.
  EXPECT_EQ(store_.SaveGroup(1, 0), 1);
  EXPECT_EQ(Membership(30), "2/0");
  EXPECT_EQ(Membership(10), "2/1");
  EXPECT_EQ(Membership(40), "0/0");  // left the group
  EXPECT_EQ(Membership(20), "0/0");

  // An unfilled slot would make every device in no group its member.
  GroupRecord& empty = store_.Group(159);
  empty.ID = 0;
  empty.members = {20};
  // A slot with ID 0 is refused with 0, and the member listed there is not written.
  EXPECT_EQ(store_.SaveGroup(159, 0), 0);
  EXPECT_EQ(Membership(20), "0/0");
  // A negative slot is refused the same way. Neither refusal shows a message.
  EXPECT_EQ(store_.SaveGroup(-1, 0), 0);
  EXPECT_TRUE(boxes_.shown.empty());
}

// ---- the group tree

class GroupTreeTest : public GroupTest {
 protected:
  // In the database, 10 and 20 belong to GroupInfo ID 1 (slot 0), 30 to ID 3 (slot 2), 40 to no
  // group and 50 to ID 26 (slot 25, on hidden screen 3). Only 10, 40 and 50 are in the device
  // lookup.
  void SetUp() override {
    GroupTest::SetUp();
    PutDevice(10, 1, 0);
    PutDevice(20, 1, 1);
    PutDevice(30, 3, 0);
    PutDevice(40, 0, 0);
    PutDevice(50, 26, 0);  // group 25: screen 3, not shown
    devices_.AddCamera(10, "cam10", "10.0.0.10");
    devices_.AddCamera(40, "cam40", "10.0.0.40");
    devices_.AddCamera(50, "cam50", "10.0.0.50");
    store_.LoadGroups();
    tree_.FillGroupTree();
    tree_.resize(300, 900);
    tree_.expandAll();
  }
  // g / 10 selects the screen and g % 10 the group on it, so 14 is screen 2's fifth group.
  QTreeWidgetItem* GroupItem(int g) { return tree_.GetMemberItem(g / 10, g % 10); }
  // A drop of a payload onto an item, as a drag from the device tree ends.
  bool Drop(QMimeData* data, QTreeWidgetItem* target) {
    const QPoint at = tree_.visualItemRect(target).center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(tree_.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(tree_.viewport(), &drop);
    return enter.isAccepted();
  }

  test::TestDevices devices_;
  FakeGroupHost host_{store_};
  // tree_ is declared after store_, host_ and devices_, which it uses from construction onwards.
  CGroupTree tree_{store_, host_, devices_.Lookup()};
};

TEST_F(GroupTreeTest, ScreensShowTheirTenGroupsWithMembers) {
  ASSERT_EQ(tree_.topLevelItemCount(), 2);
  EXPECT_EQ(tree_.topLevelItem(0)->text(0).toStdString(), "Video Surveillance-1");
  // Each shown screen is a top-level item with ten group items, titled "name [member count]".
  EXPECT_EQ(tree_.topLevelItem(1)->childCount(), 10);
  EXPECT_EQ(GroupItem(0)->text(0).toStdString(), "Group 1 [2]");
  EXPECT_EQ(GroupItem(0)->child(1)->text(0).toStdString(), "cam20");
  EXPECT_EQ(GroupItem(12)->text(0).toStdString(), "Group 3 [0]");
  EXPECT_EQ(CGroupTree::ImageOf(GroupItem(0)), 0);
  EXPECT_EQ(CGroupTree::ImageOf(GroupItem(0)->child(0)), 1);
  EXPECT_EQ(tree_.FindMemberItem(0, 1), GroupItem(0)->child(1));
  // A negative member index, or a screen beyond the two shown, gives nullptr.
  EXPECT_EQ(tree_.GetMemberItem(0, -1), nullptr);
  EXPECT_EQ(tree_.GetMemberItem(2, 0), nullptr);
}

TEST_F(GroupTreeTest, ADeviceDropIsTakenOnlyFromThisProcessForAKnownDevice) {
  tree_.show();
  std::unique_ptr<QMimeData> own(NewDeviceDragData(40));
  // Camera 40 is appended to slot 4 (GroupInfo ID 5) at place 0. The group item expands, and the
  // host is asked to save slot 4.
  EXPECT_TRUE(Drop(own.get(), GroupItem(4)));
  EXPECT_EQ(GroupItem(4)->text(0).toStdString(), "Group 5 [1]");
  EXPECT_TRUE(GroupItem(4)->isExpanded());
  EXPECT_EQ(Membership(40), "5/0");
  EXPECT_EQ(host_.calls, std::vector<std::string>{"save 4"});

  host_.calls.clear();
  QMimeData foreign;
  foreign.setData(kDeviceDragMimeType, EncodeDeviceDrag(40));
  // A payload that NewDeviceDragData did not make, even one with the same bytes, is refused at
  // drag enter. So is an unknown id, 60. Neither adds a member or saves.
  EXPECT_FALSE(Drop(&foreign, GroupItem(5)));
  std::unique_ptr<QMimeData> unknown(NewDeviceDragData(60));
  EXPECT_FALSE(Drop(unknown.get(), GroupItem(5)));
  EXPECT_EQ(GroupItem(5)->childCount(), 0);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(GroupTreeTest, AGroupedDeviceOnAShownScreenIsRefusedWithItsGroupsName) {
  tree_.show();
  std::unique_ptr<QMimeData> grouped(NewDeviceDragData(10));
  // Device 10 is in slot 0 on shown screen 1, so dropping it on slot 14 shows a message naming the
  // screen and group that hold it, and changes nothing.
  Drop(grouped.get(), GroupItem(14));
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{"The device is already in group Video Surveillance-1:Group 1"});
  EXPECT_EQ(GroupItem(14)->childCount(), 0);
  EXPECT_TRUE(host_.calls.empty());

  // From a screen that is not shown, onto a screen item: it only leaves.
  std::unique_ptr<QMimeData> hidden(NewDeviceDragData(50));
  // Device 50's slot 25 is on a hidden screen. Dropped on screen 2's item, it only leaves slot 25,
  // which is saved.
  Drop(hidden.get(), tree_.topLevelItem(1));
  EXPECT_EQ(host_.calls, std::vector<std::string>{"save 25"});
  EXPECT_EQ(Membership(50), "0/0");
}

TEST_F(GroupTreeTest, MembersAreDraggedWithinTheTreeOutsidePatrol) {
  tree_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree_));
  // Simulates a drag: a press, then a synthetic move with the left button held, then a release at
  // the target.
  auto drag = [&](QTreeWidgetItem* from, QTreeWidgetItem* to) {
    const QPoint a = tree_.visualItemRect(from).center();
    const QPoint b = tree_.visualItemRect(to).center();
    QTest::mousePress(tree_.viewport(), Qt::LeftButton, {}, a);
    QMouseEvent move(QEvent::MouseMove, b, tree_.viewport()->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(tree_.viewport(), &move);
    QTest::mouseRelease(tree_.viewport(), Qt::LeftButton, {}, b);
  };
  // In mode 2 the drag moves nothing and saves nothing.
  host_.mode = 2;  // patrol play: nothing moves
  drag(GroupItem(0)->child(1), GroupItem(3));
  EXPECT_EQ(GroupItem(0)->childCount(), 2);
  EXPECT_TRUE(host_.calls.empty());

  host_.mode = 1;
  // cam20 moves from slot 0 to the top of slot 3. Source and target are saved in that order, and
  // the database gives device 20 GroupInfo ID 4, place 0.
  drag(GroupItem(0)->child(1), GroupItem(3));
  EXPECT_FALSE(tree_.IsDragging());
  EXPECT_EQ(GroupItem(0)->text(0).toStdString(), "Group 1 [1]");
  EXPECT_EQ(GroupItem(3)->text(0).toStdString(), "Group 4 [1]");
  EXPECT_EQ(GroupItem(3)->child(0)->text(0).toStdString(), "cam20");
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"save 0", "save 3"}));
  EXPECT_EQ(Membership(20), "4/0");
}

TEST_F(GroupTreeTest, TheMenuFollowsThePlayModeAndDeletesAfterAsking) {
  // A member item's menu with the flag set, and a screen item's with it cleared, are both empty.
  EXPECT_TRUE(GroupTreeMenu(GroupItemKind::kMember, true).empty());
  EXPECT_TRUE(GroupTreeMenu(GroupItemKind::kScreen, false).empty());
  auto enabled = [](const MenuEntries& m) {
    std::vector<int> out;
    for (const MenuEntry& e : m)
      if (e.enabled) out.push_back(e.cmd);
    return out;
  };
  // With the flag set, a group's menu enables only ID_GROUP_GOTO. Without it, the menu enables
  // play, delete all and settings.
  EXPECT_EQ(enabled(GroupTreeMenu(GroupItemKind::kGroup, true)), std::vector<int>{ID_GROUP_GOTO});
  EXPECT_EQ(enabled(GroupTreeMenu(GroupItemKind::kGroup, false)),
            (std::vector<int>{ID_GROUP_PLAY, ID_GROUP_DELETE_ALL, ID_GROUP_SETTINGS}));

  store_.Group(2).Is_Patrol = 1;
  // The menu on slot 2's member sets the item that the delete command acts on.
  delete tree_.MakeContextMenu(GroupItem(2)->child(0));
  boxes_.answer = 0;
  tree_.OnCommand(ID_GROUP_DELETE_MEMBER);
  EXPECT_EQ(GroupItem(2)->childCount(), 1);
  boxes_.answer = 1;
  // After a yes, the member is removed, the empty slot 2 stops patrolling, the slot is saved and
  // device 30's database row is cleared.
  tree_.OnCommand(ID_GROUP_DELETE_MEMBER);
  EXPECT_EQ(GroupItem(2)->text(0).toStdString(), "Group 3 [0]");
  EXPECT_EQ(store_.Group(2).Is_Patrol, 0);
  EXPECT_EQ(Membership(30), "0/0");
  EXPECT_EQ(boxes_.shown, std::vector<std::string>(2, "Remove the device?"));

  delete tree_.MakeContextMenu(GroupItem(0));
  tree_.OnCommand(ID_GROUP_PLAY);
  // Delete-all empties slot 0 and saves it without asking, so only the two member-removal
  // questions were shown.
  tree_.OnCommand(ID_GROUP_DELETE_ALL);
  EXPECT_EQ(GroupItem(0)->text(0).toStdString(), "Group 1 [0]");
  EXPECT_EQ(Membership(10), "0/0");
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"save 2", "play 0", "save 0"}));
}

TEST_F(GroupTreeTest, SettingsAreSavedAloneAndLogged) {
  theApp.m_strCurUser = "admin";
  // The settings give name "Parking", patrol delay 20, patrol on and layout 16, as the stored row
  // "Parking|16|1|20" shows. Only the settings are saved, and one log entry names the current
  // user.
  tree_.ApplyGroupSettings(3, GroupSettings{"Parking", 20, 1, 16});
  EXPECT_EQ(GroupItem(3)->text(0).toStdString(), "Parking [0]");
  EXPECT_EQ(GroupRow(4), "Parking|16|1|20");
  EXPECT_EQ(host_.calls, std::vector<std::string>{"save 3 settings"});
  ASSERT_EQ(host_.log.size(), 1u);
  EXPECT_EQ(host_.log[0].user, "admin");
  EXPECT_EQ(host_.log[0].operation, "Modify ");
  EXPECT_EQ(host_.log[0].detail, "Modify Group Parking");
}

TEST_F(GroupTest, TheSettingsDialogTakesDwellTimesFrom5To1000) {
  EXPECT_EQ(ParseDwellTime("5"), 5);
  EXPECT_EQ(ParseDwellTime("1000"), 1000);
  // Only digit strings from 5 to 1000 pass. 4294967301 is 2^32 + 5, so a value wrapped to 32 bits
  // would have read as 5.
  for (const char* bad : {"4", "1001", "", "x", "-5", "10s", "4294967301"})
    EXPECT_EQ(ParseDwellTime(bad), std::nullopt) << bad;

  GroupRecord group;
  group.ID = 1;
  group.GroupName = "Lobby";
  group.PatrolDelay = 3;  // stored out of range
  group.Layout = 7;       // not among the layouts
  // The dialog is given the group and a screen count of 2.
  CGroupProperty dialog(group, 2);
  // Layout 7 matches no entry in the box, so nothing is selected.
  EXPECT_EQ(dialog.LayoutBox()->currentIndex(), -1);
  // The patrol check stays disabled because the group has no members.
  EXPECT_FALSE(dialog.PatrolCheck()->isEnabled());  // no members
  EXPECT_EQ(dialog.ScreenList()->count(), 2);
  EXPECT_EQ(dialog.NameEdit()->maxLength(), 30);
  // The stored dwell time of 3 is out of range, so TakeData fails and shows one message.
  EXPECT_FALSE(dialog.TakeData());
  EXPECT_EQ(boxes_.shown.size(), 1u);
  dialog.DwellEdit()->setText("12");
  ASSERT_TRUE(dialog.TakeData());
  EXPECT_EQ(dialog.Settings().layout, 7);  // nothing selected: the group's own
  EXPECT_EQ(dialog.Settings().patrolDelay, 12);
  dialog.LayoutBox()->setCurrentIndex(7);
  ASSERT_TRUE(dialog.TakeData());
  // Selecting index 7 gives layout 36.
  EXPECT_EQ(dialog.Settings().layout, 36);
}

}  // namespace
}  // namespace vimra
