// The device tree: its layout, which items drag, sorting, the view icon,
// insertion, clicks and the web page command.
#include <QDesktopServices>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include "CDragTreeCtrl.h"
#include "DeviceMessages.h"
#include "DeviceUiFixture.h"

namespace vimra {
namespace {

using test::TestDevices;

// Texts of an item's children.
std::vector<std::string> Children(const QTreeWidgetItem* item) {
  // Collects column 0 of the direct children only; grandchildren are not included.
  std::vector<std::string> out;
  for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
  return out;
}

class DeviceTreeTest : public test::WithQtApp<QApplication> {
 protected:
  DeviceTreeTest() {
    devices_.AddServer(10, "Yard", "200.0.0.1", 2);
    devices_.AddCamera(20, "Gate", "200.0.0.9");
    devices_.AddServer(30, "Hall", "10.0.0.1", 2);
    devices_.AddCamera(40, "Door", "10.0.0.3");
    tree_.FillDevices(devices_.map);
  }
  QTreeWidgetItem* Item(uint32_t id) { return tree_.FindDeviceItem(devices_.Get(id)); }

  test::MessageBoxes boxes_;
  TestDevices devices_;
  test::MessageLog log_;
  CDragTreeCtrl tree_{log_.Hooks(devices_.Lookup())};
};

TEST_F(DeviceTreeTest, FoldersHoldServersWithChannelsAndCameras) {
  ASSERT_EQ(tree_.topLevelItemCount(), 2);
  EXPECT_EQ(tree_.ServerFolder()->text(0).toStdString(), "DVS ");
  EXPECT_EQ(tree_.CameraFolder()->text(0).toStdString(), "IP Camera");
  EXPECT_EQ(Children(tree_.ServerFolder()), (std::vector<std::string>{"Yard", "Hall"}));
  EXPECT_EQ(Children(Item(10)), (std::vector<std::string>{"Yard-1", "Yard-2"}));
  EXPECT_EQ(Children(tree_.CameraFolder()), (std::vector<std::string>{"Gate", "Door"}));
  // Image indexes: 0 for the server folder, 3 for the camera folder, 1 for a server, 2 for a
  // channel and for a camera.
  EXPECT_EQ(CDragTreeCtrl::ImageOf(tree_.ServerFolder()), 0);
  EXPECT_EQ(CDragTreeCtrl::ImageOf(tree_.CameraFolder()), 3);
  EXPECT_EQ(CDragTreeCtrl::ImageOf(Item(10)), 1);
  EXPECT_EQ(CDragTreeCtrl::ImageOf(Item(11)), 2);
  EXPECT_EQ(CDragTreeCtrl::ImageOf(Item(20)), 2);
  // After FillDevices the server folder and each server are expanded, so channels are visible
  // without clicking.
  EXPECT_TRUE(tree_.ServerFolder()->isExpanded() && Item(10)->isExpanded());
}

TEST_F(DeviceTreeTest, OnlyChannelsAndCamerasAreDragged) {
  EXPECT_EQ(tree_.DragDeviceOf(tree_.ServerFolder()), std::nullopt);
  EXPECT_EQ(tree_.DragDeviceOf(tree_.CameraFolder()), std::nullopt);
  EXPECT_EQ(tree_.DragDeviceOf(Item(10)), std::nullopt);
  // 12 is Yard's second channel, so it can be dragged, unlike its server, 10.
  EXPECT_EQ(tree_.DragDeviceOf(Item(12)), 12u);
  EXPECT_EQ(tree_.DragDeviceOf(Item(40)), 40u);
}

TEST_F(DeviceTreeTest, SortingReordersTheDirectChildrenOfTheClickedItem) {
  // A folder: the servers move with their channels below them.
  tree_.SortChildren(tree_.ServerFolder(), ID_TREE_SORT_ADDRESS);
  EXPECT_EQ(Children(tree_.ServerFolder()), (std::vector<std::string>{"Hall", "Yard"}));  // 10.0.0.1 first
  EXPECT_EQ(Children(Item(10)), (std::vector<std::string>{"Yard-1", "Yard-2"}));
  EXPECT_TRUE(Item(10)->isExpanded());
  tree_.SortChildren(tree_.CameraFolder(), ID_TREE_SORT_NAME);
  EXPECT_EQ(Children(tree_.CameraFolder()), (std::vector<std::string>{"Door", "Gate"}));

  // A server: its channels; names that share the first character keep
  // their order, in either direction.
  devices_.Get(11)->SetName("Zb");
  devices_.Get(12)->SetName("Za");
  tree_.RenameDevice(devices_.Get(11));
  tree_.RenameDevice(devices_.Get(12));
  tree_.SortChildren(Item(10), ID_TREE_SORT_NAME);
  EXPECT_EQ(Children(Item(10)), (std::vector<std::string>{"Zb", "Za"}));

  // A camera has nothing below it.
  tree_.SortChildren(Item(20), ID_TREE_SORT_NAME);
  EXPECT_EQ(Item(20)->childCount(), 0);
}

TEST_F(DeviceTreeTest, TheIconFollowsTheViewState) {
  auto* camera = static_cast<test::TestCamera*>(devices_.Get(40));
  // An open view switches the camera's image to 4, and closing it restores 2. Only
  // UpdateDeviceIcon applies the change.
  camera->viewOpen = 1;
  tree_.UpdateDeviceIcon(camera);
  EXPECT_EQ(CDragTreeCtrl::ImageOf(Item(40)), 4);
  camera->viewOpen = 0;
  tree_.UpdateDeviceIcon(camera);
  EXPECT_EQ(CDragTreeCtrl::ImageOf(Item(40)), 2);
}

TEST_F(DeviceTreeTest, ANewServerStandsAtTheFolderEndWithItsChannels) {
  // The folder is collapsed first so the next check shows that AddDevice expands it again.
  tree_.ServerFolder()->setExpanded(false);
  CDVS* server = devices_.AddServer(50, "Roof", "10.0.0.7", 3);
  tree_.AddDevice(server);
  EXPECT_EQ(Children(tree_.ServerFolder()), (std::vector<std::string>{"Yard", "Hall", "Roof"}));
  EXPECT_EQ(Children(Item(50)), (std::vector<std::string>{"Roof-1", "Roof-2", "Roof-3"}));
  EXPECT_TRUE(tree_.ServerFolder()->isExpanded());

  // RemoveDevice returns 1 when the item was found and removed, and 0 when the device is no longer
  // in the tree.
  EXPECT_EQ(tree_.RemoveDevice(server), 1);
  EXPECT_EQ(Children(tree_.ServerFolder()), (std::vector<std::string>{"Yard", "Hall"}));
  EXPECT_EQ(tree_.RemoveDevice(server), 0);
  // ClearDevices empties both folders but keeps the two folder items themselves.
  tree_.ClearDevices();
  EXPECT_EQ(tree_.topLevelItemCount(), 2);
  EXPECT_EQ(tree_.ServerFolder()->childCount() + tree_.CameraFolder()->childCount(), 0);
}

TEST_F(DeviceTreeTest, ClicksSelectAndPlayDevicesButNeverFoldAServer) {
  tree_.resize(300, 400);
  tree_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree_));
  auto centre = [&](uint32_t id) { return tree_.visualItemRect(Item(id)).center(); };

  // A single click on camera 40 records the clicked item and sends WM_DEVICE_SELECTED once, with
  // the id in wParam.
  QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, centre(40));
  EXPECT_EQ(tree_.ClickedItem(), Item(40));
  ASSERT_EQ(log_.sent.size(), 1u);
  EXPECT_EQ(log_.sent[0], test::Message(WM_DEVICE_SELECTED, 40, 0));

  log_.sent.clear();
  // Double-clicking an expanded server leaves it expanded instead of folding it.
  QTest::mouseDClick(tree_.viewport(), Qt::LeftButton, {}, centre(10));
  EXPECT_TRUE(Item(10)->isExpanded());
  // Double-clicking channel 11 sends exactly one play message, and no other WM_PLAY_DEVICE goes
  // out for any device.
  QTest::mouseDClick(tree_.viewport(), Qt::LeftButton, {}, centre(11));
  EXPECT_EQ(std::count(log_.sent.begin(), log_.sent.end(), test::Message(WM_PLAY_DEVICE, 11, 0)), 1);
  EXPECT_EQ(std::count_if(log_.sent.begin(), log_.sent.end(),
                          [](const test::Message& m) { return std::get<0>(m) == WM_PLAY_DEVICE; }),
            1);
}

// Receives "http" URLs in place of the desktop's browser, keeping each one as text in urls.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<std::string> urls;
 public slots:
  void Open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }
};

TEST_F(DeviceTreeTest, MenuCommandsActOnTheClickedItem) {
  UrlCatcher catcher;
  // QDesktopServices calls the slot named "Open" on catcher for every http URL until the handler
  // is removed.
  QDesktopServices::setUrlHandler("http", &catcher, "Open");
  // With 8554 passed here, the page port comes out as 6554, as the expected URL shows.
  devices_.Get(40)->DeriveHttpPort(8554);
  // Building the menu sets the item that the following commands act on. The menu itself is deleted
  // straight away.
  delete tree_.MakeContextMenu(Item(40));
  tree_.OnCommand(ID_TREE_WEB_PAGE);
  tree_.OnCommand(ID_TREE_DEVICE_CONFIG);
  delete tree_.MakeContextMenu(tree_.CameraFolder());
  // For the folder, the web page command opens nothing, and the configuration command still posts
  // WM_DEVICE_CONFIG with id 0.
  tree_.OnCommand(ID_TREE_WEB_PAGE);  // a folder has no page
  tree_.OnCommand(ID_TREE_DEVICE_CONFIG);
  QDesktopServices::unsetUrlHandler("http");
  EXPECT_EQ(catcher.urls, std::vector<std::string>{"http://10.0.0.3:6554"});
  EXPECT_EQ(log_.posted, (std::vector<test::Message>{{WM_DEVICE_CONFIG, 40, 0}, {WM_DEVICE_CONFIG, 0, 0}}));
}

}  // namespace
}  // namespace vimra

#include "DeviceTreeTest.moc"
