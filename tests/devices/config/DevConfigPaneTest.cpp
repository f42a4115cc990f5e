// The device configuration pane: its tree, the pages it shows, Add (with
// the add dialog answered by the test), Delete, Delete all and Batch, and
// the batch configuration dialog.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "CAddDev.h"
#include "CDevBatchConfig.h"
#include "CDevConfigPane.h"
#include "CDevicePage.h"
#include "ConfigFixture.h"

namespace vimra {
namespace {

// Fixture for the pane: its add and batch dialogs are answered from test state instead of being
// run, and counters record what the pane asks of its host.
class DevConfigPaneTest : public test::ConfigTest {
 protected:
  // One add-dialog entry. channels is used only for a video server, where it picks list index
  // channels - 1, so 3 channels selects index 2.
  struct NewDeviceEntry {
    int type;  // 0 video server, 1 IP camera
    std::string name;
    int channels;
  };
  // Builds the hooks the pane calls: the fixture's two stores, a counter for clearing device
  // views, and dialog runners that fill in or reject a dialog without showing it.
  DevConfigContext Context() {
    DevConfigContext c;
    c.store = store_.get();
    c.schedules = &schedules_;
    c.clearDeviceViews = [this] { ++viewsCleared_; };
    // The add dialog as a user fills it, then OK.
    c.runAddDialog = [this](CAddDev& dlg) {
      // With nothing queued the dialog is rejected, so an OnAdd with an empty queue adds nothing.
      if (pending_.empty()) return static_cast<int>(QDialog::Rejected);
      // Each OnAdd takes one entry from the front, so two queued entries need two OnAdd calls.
      const NewDeviceEntry e = pending_.front();
      pending_.erase(pending_.begin());
      auto* type = qobject_cast<QComboBox*>(dlg.Control(1071));
      type->setCurrentIndex(e.type);
      // In Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand, as a
      // user's pick would emit it.
      emit type->activated(e.type);
      // The channel count is set only for a video server; an IP camera entry's channels value is
      // never applied.
      if (e.type == 0) {
        auto* channels = qobject_cast<QComboBox*>(dlg.Control(1076));
        channels->setCurrentIndex(e.channels - 1);
        emit channels->activated(e.channels - 1);
      }
      qobject_cast<QLineEdit*>(dlg.Control(1078))->setText(QString::fromStdString(e.name));
      dlg.OnOk();
      // The pane reads the dialog's result, which OnOk sets after its checks.
      return dlg.result();
    };
    // BatchTest drives the dialog itself.
    c.runBatchDialog = [this](CDevBatchConfig&) {
      // Counts runs, so a test can check that Batch opened the dialog once.
      ++batchRuns_;
      return static_cast<int>(QDialog::Rejected);
    };
    return c;
  }
  static std::vector<std::string> Children(const QTreeWidgetItem* item) {
    std::vector<std::string> out;
    for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
    return out;
  }

  // Entries the add dialog takes, front first.
  std::vector<NewDeviceEntry> pending_;
  // Times the pane asked to clear the device views; Delete all asks for this instead of removing
  // each device from the views.
  int viewsCleared_ = 0;
  int batchRuns_ = 0;
};

TEST_F(DevConfigPaneTest, AServerWithThreeChannelsTakesFourConsecutiveIds) {
  AddCamera("Lobby");  // ID 10
  CDevConfigPane pane(Context(), 0);
  // Cleared after construction, so only the main-frame calls caused by the add are compared below.
  frame_.calls.clear();
  pending_ = {{0, "X", 3}, {1, "Yard", 4}};
  pane.OnAdd();
  // IDs step by 10. Lobby holds 10, so server X takes 20 and its three channels take 30, 40 and
  // 50.
  for (uint32_t id : {20u, 30u, 40u, 50u}) ASSERT_NE(store_->GetDevice(id), nullptr) << id;
  EXPECT_EQ(Rows(), 5);
  const char* names[] = {"X", "X Channel 1", "X Channel 2", "X Channel 3"};
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t id = 20 + 10 * i;
    EXPECT_EQ(Column(id, "Name"), names[i]);
    EXPECT_EQ(Column(id, "Type"), i == 0 ? "1" : "2");
    // Nothing is typed into the host field, and every added row stores 0.0.0.0.
    EXPECT_EQ(Column(id, "Host"), "0.0.0.0");
    if (i > 0) {
      // Channel numbers start at 0 while the names count from 1: row 30 is "X Channel 1" with
      // ChannelNum 0.
      EXPECT_EQ(Column(id, "ChannelNum"), std::to_string(i - 1));
      EXPECT_EQ(Column(id, "ParentID"), "20");
    }
  }
  EXPECT_EQ(Column(20, "ChannelCount"), "3");
  // The main frame is told only of the server; its channels bring no TreeAddDevice or
  // ListAddDevice call of their own.
  EXPECT_EQ(frame_.calls, (std::vector<std::string>{"TreeAddDevice 20", "ListAddDevice 20"}));
  ASSERT_EQ(pane.ServerRoot()->childCount(), 1);
  EXPECT_EQ(Children(pane.ServerRoot()->child(0)),
            (std::vector<std::string>{"X Channel 1", "X Channel 2", "X Channel 3"}));
  // Added, neither selected nor shown.
  EXPECT_EQ(pane.VisiblePage(), nullptr);

  // An IP camera has no channel, whatever the list showed.
  pane.OnAdd();
  // Yard takes 60, the next ID after channel 50.
  CIDevice* yard = store_->GetDevice(60);
  ASSERT_NE(yard, nullptr);
  EXPECT_EQ(yard->GetType(), kTypeIpCamera);
  EXPECT_EQ(yard->GetChannelCount(), 0);
  EXPECT_EQ(Rows(), 6);
  EXPECT_EQ(Children(pane.CameraRoot()), (std::vector<std::string>{"Lobby", "Yard"}));
}

TEST_F(DevConfigPaneTest, AFailedInsertStillConsumesItsIds) {
  // With no device stored, server X takes 10 and its one channel takes 20. That ID collides with
  // this row, so the whole server insert fails.
  Sql("INSERT INTO [Device] ([ID], [Name]) VALUES (20, 'elsewhere')");  // the channel's ID
  CDevConfigPane pane(Context(), 0);
  pending_ = {{0, "X", 1}, {1, "Yard", 0}};
  pane.OnAdd();
  EXPECT_EQ(shown_, std::vector<std::string>{"databse failed!"});
  // Neither the server nor its channel is kept, in memory or in the tree.
  EXPECT_TRUE(store_->Devices().empty());
  EXPECT_EQ(pane.ServerRoot()->childCount(), 0);
  pane.OnAdd();
  // Yard gets 30, not 10 or 20, because the failed add still used up both IDs it took.
  EXPECT_NE(store_->GetDevice(30), nullptr);
  EXPECT_EQ(Children(pane.CameraRoot()), std::vector<std::string>{"Yard"});
}

TEST_F(DevConfigPaneTest, DeleteAndDeleteAllThenAddAgain) {
  // North takes 10, its channels 20 and 30, Lobby 40 and Yard 50.
  CIDevice* server = AddServer("North", 2);
  const uint32_t serverId = server->GetID();
  AddCamera("Lobby");
  AddCamera("Yard");
  CDevConfigPane pane(Context(), 0);
  EXPECT_FALSE(pane.DeleteButton()->isEnabled());

  // A channel cannot be deleted by itself; a root shows nothing.
  pane.OnTreeClick(pane.ItemOf(serverId + 10));
  // serverId + 10 is North's first channel, 20. Its page shows, but Delete stays off.
  EXPECT_EQ(pane.VisiblePage(), pane.ChannelPage());
  EXPECT_FALSE(pane.DeleteButton()->isEnabled());
  pane.OnTreeClick(pane.CameraRoot());
  EXPECT_EQ(pane.VisiblePage(), nullptr);

  // 40 is Lobby.
  pane.OnTreeClick(pane.ItemOf(40));
  EXPECT_EQ(pane.VisiblePage(), pane.CameraPage());
  EXPECT_TRUE(pane.DeleteButton()->isEnabled());
  // An answer of 0 declines the confirmation and the device stays; an answer of 1 then confirms.
  answer_ = 0;
  pane.OnDelete();
  EXPECT_NE(store_->GetDevice(40), nullptr);
  answer_ = 1;
  pane.OnDelete();
  EXPECT_EQ(shown_, (std::vector<std::string>{"Delete this device?", "Delete this device?"}));
  EXPECT_EQ(store_->GetDevice(40), nullptr);
  EXPECT_EQ(Column(40, "Name"), "<none>");
  EXPECT_EQ(Children(pane.CameraRoot()), std::vector<std::string>{"Yard"});
  // Deleting the device on show clears the page and the current device, and turns Delete off.
  EXPECT_EQ(pane.VisiblePage(), nullptr);
  EXPECT_EQ(pane.CurrentDevice(), 0u);
  EXPECT_FALSE(pane.DeleteButton()->isEnabled());
  EXPECT_EQ(frame_.Count("TreeRemoveDevice 40"), 1);

  pane.OnTreeClick(pane.ItemOf(serverId));
  // Delete all empties every device, even though only the server is selected.
  pane.OnDeleteAll();
  EXPECT_TRUE(store_->Devices().empty());
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(pane.ServerRoot()->childCount() + pane.CameraRoot()->childCount(), 0);
  EXPECT_EQ(viewsCleared_, 1);
  EXPECT_EQ(frame_.Count("TreeRemoveDevice"), 1);  // the views are emptied at once instead
  EXPECT_EQ(pane.VisiblePage(), nullptr);
  EXPECT_FALSE(pane.DeleteButton()->isEnabled());
  EXPECT_FALSE(pane.DeleteAllButton()->isEnabled());

  pending_ = {{0, "South", 1}};
  pane.OnAdd();
  EXPECT_EQ(Children(pane.ServerRoot()), std::vector<std::string>{"South"});
  EXPECT_NE(store_->GetDevice(60), nullptr);  // after 50, the last ID handed out
  EXPECT_FALSE(pane.DeleteAllButton()->isEnabled());
  pane.OnTreeClick(pane.ItemOf(60));
  EXPECT_TRUE(pane.DeleteButton()->isEnabled());
}

TEST_F(DevConfigPaneTest, ARenameShowsInTheTreeAtOnce) {
  CIDevice* camera = AddCamera("Lobby");
  // Passing the camera's ID preselects it: the pane shows the camera page and makes the camera's
  // item current.
  CDevConfigPane pane(Context(), camera->GetID());
  CDevicePage* page = pane.CameraPage();
  ASSERT_EQ(pane.VisiblePage(), page);
  EXPECT_EQ(pane.Tree()->currentItem(), pane.ItemOf(camera->GetID()));
  EXPECT_TRUE(pane.DeleteButton()->isEnabled());

  auto* name = qobject_cast<QLineEdit*>(page->Control(1078));
  name->setText("Front Door");
  // The page is told of the edit directly, because setText is not a user edit; OnSave then writes
  // the new name.
  page->OnFieldChanged();
  page->OnSave();
  EXPECT_EQ(pane.ItemOf(camera->GetID())->text(0), "Front Door");
  EXPECT_EQ(frame_.Count("TreeRenameDevice"), 1);
  EXPECT_EQ(camera->GetChangeMask(), 0u);

  // A save without a new name leaves the item alone.
  pane.ItemOf(camera->GetID())->setText(0, "marker");
  // Only field 1087 changes, and its value ends up in the User column. The marker set just above
  // shows whether this save rewrote the tree item.
  qobject_cast<QLineEdit*>(page->Control(1087))->setText("guard");
  page->OnSave();
  EXPECT_EQ(pane.ItemOf(camera->GetID())->text(0), "marker");
  EXPECT_EQ(frame_.Count("TreeRenameDevice"), 1);
  EXPECT_EQ(Column(camera->GetID(), "User"), "guard");
}

TEST_F(DevConfigPaneTest, APreselectedChannelShowsItsPageWithDeleteOff) {
  CIDevice* server = AddServer("North", 2);
  AddCamera("Lobby");
  // North takes 10 and its channels 20 and 30, so server ID + 20 is its second channel.
  CDevConfigPane pane(Context(), server->GetID() + 20);
  EXPECT_EQ(pane.VisiblePage(), pane.ChannelPage());
  EXPECT_EQ(pane.Tree()->currentItem()->text(0), "North Channel 2");
  EXPECT_FALSE(pane.DeleteButton()->isEnabled());
  EXPECT_EQ(Children(pane.ServerRoot()), std::vector<std::string>{"North"});
  EXPECT_TRUE(pane.ServerRoot()->child(0)->isExpanded());

  // After Batch no page shows, and the item still selected shows none.
  pane.OnBatchConfig();
  EXPECT_EQ(batchRuns_, 1);
  EXPECT_EQ(pane.VisiblePage(), nullptr);
  // Clicking the item that is still current brings no page back; clicking another item does.
  pane.OnTreeClick(pane.Tree()->currentItem());
  EXPECT_EQ(pane.VisiblePage(), nullptr);
  pane.OnTreeClick(pane.ItemOf(40));
  EXPECT_EQ(pane.VisiblePage(), pane.CameraPage());

  // Enter and Escape on a page leave the pane open.
  pane.show();
  pane.activateWindow();
  // Key clicks reach the focused edit only once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
  QWidget* nameEdit = pane.CameraPage()->Control(1078);
  nameEdit->setFocus();
  QTest::keyClick(nameEdit, Qt::Key_Escape);
  QTest::keyClick(nameEdit, Qt::Key_Return);
  EXPECT_TRUE(pane.isVisible());
  pane.resize(1100, 700);
  EXPECT_FALSE(Screenshot(&pane, "device_configuration").isNull());
}

// Batch tests drive CDevBatchConfig directly, without the pane.
class BatchTest : public test::ConfigTest {};

TEST_F(BatchTest, EveryChannelAndCameraTakesTheScheduleServersKeepTheirs) {
  AddSchedule(900, "Nights");
  AddSchedule(100, "Days");
  // North takes 10, with channels 20 and 30. Saving its schedule 5 here is the first
  // ListUpdateDevice counted below.
  CIDevice* server = AddServer("North", 2);
  server->SetRecScheduleID(5);
  server->SetChangeMask(0);
  store_->UpdateDevice(server);
  AddCamera("Lobby");

  // Without the record right, the dialog's list and Save are off and OnSave accepts nothing.
  SetRights(kAllRights & ~RightRecord);
  {
    CDevBatchConfig dlg(*store_, schedules_);
    EXPECT_FALSE(dlg.ScheduleList()->isEnabled());
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    dlg.OnSave();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Column(40, "RecScheduleID"), "0");
  }

  SetRights(kAllRights);
  CDevBatchConfig dlg(*store_, schedules_);
  // Three entries: the placeholder, then Nights (900) and Days (100) in the order they were added.
  EXPECT_EQ(dlg.ScheduleList()->count(), 3);
  EXPECT_EQ(dlg.ScheduleList()->currentText(), "Select Schedule");
  // Index 2 is Days, ID 100.
  dlg.ScheduleList()->setCurrentIndex(2);
  emit dlg.ScheduleList()->activated(2);
  ASSERT_TRUE(dlg.SaveButton()->isEnabled());
  dlg.show();
  Screenshot(&dlg, "batch_configuration");
  dlg.SaveButton()->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  for (uint32_t id : {20u, 30u, 40u}) EXPECT_EQ(Column(id, "RecScheduleID"), "100") << id;
  EXPECT_EQ(Column(10, "RecScheduleID"), "5");
  EXPECT_EQ(frame_.Count("ListUpdateDevice"), 4);  // the server's own save above, then three
}

}  // namespace
}  // namespace vimra
