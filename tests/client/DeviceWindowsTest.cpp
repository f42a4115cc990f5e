// The device tree, the device list and the group tree in the main frame,
// filled from a database of video servers, channels, IP cameras and
// groups, kept current by the device store and the status messages, and
// looked at as the user sees them.
#include <QMenu>
#include <filesystem>

#include "CDeviceList.h"
#include "CDragTreeCtrl.h"
#include "CGroupTree.h"
#include "CMainFrame.h"
#include "FrameFixture.h"
#include "GroupStore.h"
#include "UserRight.h"

namespace vimra {
namespace {

class DeviceWindowsTest : public test::FrameDbTest {
 protected:
  void SetUp() override {
    FrameDbTest::SetUp();
    // Two video servers with their channels and three IP cameras; channel
    // 11 and camera 40 in group 1, camera 50 in group 2.
    Put(10, 1, 0, "North Gate DVS", "200.0.0.2", 2, 0, 0);
    Put(11, 2, 10, "North Gate 1", "", 0, 1, 0);
    Put(12, 2, 10, "North Gate 2", "", 0, 0, 0);
    Put(20, 1, 0, "Warehouse DVS", "10.0.0.2", 1, 0, 0);
    Put(21, 2, 20, "Warehouse 1", "", 0, 0, 0);
    Put(30, 3, 0, "Lobby", "200.0.0.1", 0, 0, 0);
    Put(40, 3, 0, "Car Park", "10.0.0.1", 0, 1, 1);
    Put(50, 3, 0, "Loading Bay", "10.0.0.5", 0, 2, 0);
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [GroupInfo] SET [GroupName] = 'Entrances' WHERE [ID] = 1"), 1);
  }
  static void Put(uint32_t id, int type, uint32_t parent, const char* name, const char* host, int channels,
                  uint32_t group, int seq) {
    ASSERT_EQ(
        db::ExecSql(db::SystemDb(),
                    "INSERT INTO [Device] ([ID], [Type], [ParentID], [Name], [Host], [ChannelCount], "
                    "[ChannelNum], [ParentGroupID], [GroupSeq], [TransType]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, type, parent, name, host, channels, type == 1 ? 0 : 1 + (id % 10 ? id % 10 - 1 : 0), group,
                     seq, id == 50 ? 1 : 0}),
        1);
  }
  static std::vector<std::string> ListNames(const DeviceListModel* model) {
    std::vector<std::string> out;
    for (int r = 0; r < model->rowCount(); ++r) out.push_back(model->Text(r, 2).toStdString());
    return out;
  }
};

TEST_F(DeviceWindowsTest, TheFrameFillsTheWindowsFromTheDatabaseAndShowsThem) {
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  CDragTreeCtrl* tree = frame.DeviceTreeCtrl();
  CGroupTree* groups = frame.GroupTreeCtrl();
  CDeviceList* list = frame.DeviceStateWnd()->List();

  EXPECT_EQ(Children(tree->ServerFolder()), (std::vector<std::string>{"North Gate DVS", "Warehouse DVS"}));
  EXPECT_EQ(Children(tree->ServerFolder()->child(0)), (std::vector<std::string>{"North Gate 1", "North Gate 2"}));
  EXPECT_EQ(Children(tree->CameraFolder()), (std::vector<std::string>{"Lobby", "Car Park", "Loading Bay"}));
  EXPECT_EQ(ListNames(list->Model()),
            (std::vector<std::string>{"North Gate DVS", "North Gate 1", "North Gate 2", "Warehouse DVS", "Warehouse 1",
                                      "Lobby", "Car Park", "Loading Bay"}));
  QTreeWidgetItem* entrances = groups->GetMemberItem(0, 0);
  EXPECT_EQ(entrances->text(0).toStdString(), "Entrances [2]");
  EXPECT_EQ(Children(entrances), (std::vector<std::string>{"North Gate 1", "Car Park"}));
  EXPECT_EQ(frame.FindGroupMember(40), 0x0001u);

  // Without the configuration right the tree greys its command.
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ?", {kAllRights & ~RightDeviceConfig}), 1);
  std::unique_ptr<QMenu> menu(tree->MakeContextMenu(tree->CameraFolder()->child(0)));
  std::vector<std::pair<int, bool>> items;
  for (QAction* a : menu->actions())
    if (a->property("cmdId").isValid()) items.emplace_back(a->property("cmdId").toInt(), a->isEnabled());
  EXPECT_EQ(items, (std::vector<std::pair<int, bool>>{{32884, false}, {32904, true}, {32985, true}}));

  frame.resize(1280, 800);
  frame.show();
  groups->expandItem(groups->topLevelItem(0));
  entrances->setExpanded(true);
  list->Model()->SortByColumn(3);
  list->SelectRow(6);
  frame.DeviceStateWnd()->resize(1000, 300);
  groups->resize(260, 320);  // its page is behind the PTZ page
  for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
           {tree, "device_tree"}, {groups, "group_tree"}, {frame.DeviceStateWnd(), "device_list"}}) {
    const QImage image = test::SaveScreenshot(widget, name);
    EXPECT_FALSE(image.isNull()) << name;
  }
}

TEST_F(DeviceWindowsTest, StoreChangesAndStatusMessagesReachEveryWindow) {
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  CDragTreeCtrl* tree = frame.DeviceTreeCtrl();
  CGroupTree* groups = frame.GroupTreeCtrl();
  DeviceListModel* list = frame.DeviceStateWnd()->List()->Model();
  DeviceStore& store = frame.Devices();

  CIDevice* carPark = store.GetDevice(40);
  carPark->SetChangeMask(0);
  carPark->SetName("Car Park East");
  store.UpdateDevice(carPark);
  EXPECT_EQ(tree->FindDeviceItem(carPark)->text(0).toStdString(), "Car Park East");
  EXPECT_EQ(groups->FindMemberItem(0, 1)->text(0).toStdString(), "Car Park East");
  EXPECT_EQ(list->Text(list->RowOf(40), 2).toStdString(), "Car Park East");

  // A record file started and stopped, as the library tells the frame.
  frame.WindowProc(DeviceStatusMessage(40), DeviceStatusWParam(6, 0), 0);
  EXPECT_EQ(list->Text(list->RowOf(40), 6).toStdString(), "Manual Recording");
  frame.WindowProc(DeviceStatusMessage(40), DeviceStatusWParam(6, 1), 0);
  EXPECT_EQ(list->Text(list->RowOf(40), 6).toStdString(), "");

  // A server goes with its channels, and its grouped channel leaves its group.
  store.DeleteDevice(store.GetDevice(10), 1);
  EXPECT_EQ(Children(tree->ServerFolder()), std::vector<std::string>{"Warehouse DVS"});
  EXPECT_EQ(ListNames(list),
            (std::vector<std::string>{"Warehouse DVS", "Warehouse 1", "Lobby", "Car Park East", "Loading Bay"}));
  EXPECT_EQ(groups->GetMemberItem(0, 0)->text(0).toStdString(), "Entrances [1]");
  EXPECT_EQ(frame.FindGroupMember(40), 0x0000u);
}

}  // namespace
}  // namespace vimra
