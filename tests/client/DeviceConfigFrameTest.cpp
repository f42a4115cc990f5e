// The device configuration dialog on the main frame: the right that opens
// it, the preselected device, and devices it adds and deletes reaching the
// frame's device tree and device list at once.
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include "CAddDev.h"
#include "CDevConfigPane.h"
#include "CDeviceList.h"
#include "CDragTreeCtrl.h"
#include "CMainFrame.h"
#include "FrameFixture.h"
#include "DeviceMessages.h"
#include "UserRight.h"

namespace vimra {
namespace {

using DeviceConfigFrameTest = test::FrameDbTest;

// The add dialog is scripted through runAddDialog instead of run modally, so OnAdd returns at once
// and the frame's tree, list and store can be checked straight after, with no events processed in
// between.
TEST_F(DeviceConfigFrameTest, AddedAndDeletedDevicesReachTheTreeAndTheListAtOnce) {
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  DevConfigContext context = frame.DeviceConfigContext();
  context.runAddDialog = [](CAddDev& dlg) {
    // Picking index 2 and emitting activated the way a user pick does is what makes the dialog
    // build the channels; the checks below expect three channels for this index.
    auto* channels = qobject_cast<QComboBox*>(dlg.Control(1076));
    channels->setCurrentIndex(2);
    emit channels->activated(2);
    qobject_cast<QLineEdit*>(dlg.Control(1078))->setText("X");
    // OnOk accepts the dialog, so result() reports acceptance back to the pane, which only then
    // adds the device.
    dlg.OnOk();
    return dlg.result();
  };
  CDevConfigPane pane(context, 0, &frame);
  pane.OnAdd();

  CDragTreeCtrl* tree = frame.DeviceTreeCtrl();
  DeviceListModel* list = frame.DeviceStateWnd()->List()->Model();
  // The new server sits alone under the server folder, and its three channels are named after it
  // with a 1-based number.
  EXPECT_EQ(Children(tree->ServerFolder()), std::vector<std::string>{"X"});
  EXPECT_EQ(Children(tree->ServerFolder()->child(0)),
            (std::vector<std::string>{"X Channel 1", "X Channel 2", "X Channel 3"}));
  // Four rows: the server and its three channels, with IDs 10, 20, 30 and 40. For example, row 2
  // gives 10 + 10 * 2 = 30.
  ASSERT_EQ(list->rowCount(), 4);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(list->DeviceIdAt(r), 10u + 10u * static_cast<uint32_t>(r));
  // Clicking the item of device 20, the first channel, puts a channel's page in the pane for the
  // screenshot.
  pane.OnTreeClick(pane.ItemOf(20));
  pane.show();
  EXPECT_FALSE(test::SaveScreenshot(&pane, "device_configuration_channel").isNull());

  // Deleting all devices must empty both folders of the tree, the list and the store alike.
  pane.OnDeleteAll();
  EXPECT_EQ(tree->ServerFolder()->childCount() + tree->CameraFolder()->childCount(), 0);
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_TRUE(frame.Devices().Devices().empty());
}

TEST_F(DeviceConfigFrameTest, OpensOnlyWithTheRightAndPreselectsTheDevice) {
  CMainFrame frame(Options());
  ASSERT_EQ(frame.OnCreate(), 0);
  // The camera is released only after the store accepted it, so a failed insert still frees it
  // through the unique_ptr.
  auto camera = std::make_unique<CIPCamera>();
  camera->SetID(frame.Devices().TakeDeviceId());
  camera->SetName("Lobby");
  ASSERT_EQ(frame.Devices().InsertDevice(camera.get()), 1);
  camera.release();

  // Every user, including the current admin, loses only the device configuration right. The menu
  // command then shows just the refusal message, which the fixture's handler records instead of
  // showing a box.
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ?", {kAllRights & ~RightDeviceConfig}), 1);
  frame.OnCommand(32823);
  EXPECT_EQ(messages_, std::vector<std::string>{"No access right"});

  ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [USER] SET [OPERATE] = ?", {kAllRights}), 1);
  std::vector<std::string> selected;
  // Looks at the modal dialog once it runs, then closes it.
  auto lookThenClose = [&] {
    // OnCommand blocks in the modal dialog's loop, so the check is queued beforehand with a zero
    // timer. It fires inside that loop, reads the tree's current item and rejects the dialog so
    // OnCommand returns.
    QTimer::singleShot(0, &frame, [&] {
      if (auto* pane = dynamic_cast<CDevConfigPane*>(QApplication::activeModalWidget())) {
        QTreeWidgetItem* item = pane->Tree()->currentItem();
        selected.push_back(item ? item->text(0).toStdString() : "<none>");
        pane->reject();
      }
    });
  };
  // The menu command preselects nothing; the device windows' message the device.
  lookThenClose();
  frame.OnCommand(32823);
  lookThenClose();
  // wParam 10 is the ID the camera was given, as the expected selection "Lobby" shows; the message
  // opens the dialog with that device preselected.
  frame.WindowProc(WM_DEVICE_CONFIG, 10, 0);
  EXPECT_EQ(selected, (std::vector<std::string>{"<none>", "Lobby"}));
}

}  // namespace
}  // namespace vimra
