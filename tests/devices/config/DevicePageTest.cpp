// The property pages as the user drives them: what a page shows of a
// device, when Save is on, what Save writes (and what a list without a
// selection keeps), the schedule right, and what each page looks like.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "CDevicePage.h"
#include "ConfigFixture.h"
#include "IpAddressEdit.h"

namespace vimra {
namespace {

// Page tests start with two schedules and two linkages, held in memory only, so the pages' lists
// have entries to show and pick.
class DevicePageTest : public test::ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    AddSchedule(900, "Nights");
    AddSchedule(100, "Days");
    AddTrigger(3, "Siren");
    AddTrigger(7, "Pop-up");
  }
  // The page host looks a device up in the store by ID and asks the store whether a name is free.
  // On save it counts the save, writes the device and clears its change bits.
  PageHost Host() {
    return {[this](uint32_t id) { return store_->GetDevice(id); },
            [this](const std::string& n) { return store_->IsDeviceNameFree(n) != 0; },
            [this](CIDevice* d) {
              ++saves_;
              store_->UpdateDevice(d);
              d->SetChangeMask(0);
            }};
  }
  // Fetches a page control by ID as type W. A missing or mistyped control fails the test and
  // yields null. EXPECT is used because ASSERT cannot appear in a function that returns a value.
  template <typename W>
  static W* Get(CDevicePage& page, int id) {
    auto* w = qobject_cast<W*>(page.Control(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // Clears the edit, then sends key presses, so the page sees the text as typed by a user.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  // setCurrentIndex does not emit activated, so it is emitted as a user pick would emit it.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  int saves_ = 0;
};

TEST_F(DevicePageTest, CameraPageShowsTheDeviceAndSavesWhatTheUserChanged) {
  CIDevice* camera = AddCamera("Yard", "10.1.2.3");
  // Linkage slot 1 gets 7 and slot 0 stays unset, so list 1113 shows the placeholder and list 1115
  // shows Pop-up.
  camera->SetTriggerID(1, 7);
  camera->SetRecScheduleID(100);
  camera->SetTransType(1);
  camera->SetTransSvrHostType(2);
  camera->SetTransSvrHost("relay.example.com");
  CIPCamProperty page(schedules_, Host(), nullptr);
  // Showing a device fills the fields but leaves Save off; only a later edit turns it on.
  page.ShowDevice(camera);

  EXPECT_EQ(Get<QLineEdit>(page, 1078)->text(), "Yard");
  EXPECT_EQ(Get<IpAddressEdit>(page, 1074)->Text(), "10.1.2.3");
  EXPECT_FALSE(Get<QLineEdit>(page, 1025)->isEnabled());
  EXPECT_EQ(Get<QComboBox>(page, 1113)->currentText(), "Select Linkage");
  EXPECT_EQ(Get<QComboBox>(page, 1115)->currentText(), "Pop-up");
  EXPECT_EQ(Get<QComboBox>(page, 1114)->currentText(), "Days");
  EXPECT_EQ(Get<QComboBox>(page, 1118)->currentText(), "RTSP-TCP");
  // The relay is on: both relay fields take input, the domain holds the host.
  EXPECT_TRUE(Get<IpAddressEdit>(page, 1075)->isEnabled());
  EXPECT_EQ(Get<IpAddressEdit>(page, 1075)->Text(), "0.0.0.0");
  EXPECT_EQ(Get<QLineEdit>(page, 1269)->text(), "relay.example.com");
  EXPECT_TRUE(Get<QRadioButton>(page, 1166)->isChecked());
  EXPECT_FALSE(page.SaveButton()->isEnabled());

  // The first edit turns Save on; this value lands in RtspPort.
  Type(Get<QLineEdit>(page, 1104), "8554");
  EXPECT_TRUE(page.SaveButton()->isEnabled());
  // Index 1 of a linkage list is the lowest trigger ID, 3, which is stored in TriggerID_md.
  Choose(Get<QComboBox>(page, 1113), 1);
  Choose(Get<QComboBox>(page, 1164), 1);
  Get<QRadioButton>(page, 1154)->click();
  Type(Get<QLineEdit>(page, 1025), "yard.example.com");
  page.SaveButton()->click();
  EXPECT_TRUE(shown_.empty()) << shown_[0];
  EXPECT_FALSE(page.SaveButton()->isEnabled());
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(Column(camera->GetID(), "RtspPort"), "8554");
  EXPECT_EQ(Column(camera->GetID(), "HttpPort"), "6554");
  EXPECT_EQ(Column(camera->GetID(), "TriggerID_md"), "3");
  EXPECT_EQ(Column(camera->GetID(), "TriggerID_input"), "7");
  EXPECT_EQ(Column(camera->GetID(), "PlayStreamMode"), "1");
  EXPECT_EQ(Column(camera->GetID(), "HostType"), "2");
  EXPECT_EQ(Column(camera->GetID(), "Host"), "yard.example.com");
  EXPECT_EQ(Column(camera->GetID(), "TransSvrHost"), "relay.example.com");

  // A relay port out of range is refused and pointed at.
  page.show();
  page.activateWindow();
  // hasFocus below needs an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  // 65536 is one past the highest relay port the page allows.
  Type(Get<QLineEdit>(page, 1105), "65536");
  page.SaveButton()->click();
  EXPECT_EQ(shown_, std::vector<std::string>{"Please enter an integer between 0 and 65535."});
  EXPECT_TRUE(Get<QLineEdit>(page, 1105)->hasFocus());
  EXPECT_EQ(saves_, 1);
  // The refused save writes nothing: the host is not called, and the stored relay port keeps 554.
  EXPECT_EQ(Column(camera->GetID(), "TransSvrPort"), "554");
}

TEST_F(DevicePageTest, ListsWithoutASelectionKeepTheStoredValue) {
  // North takes 10 and its one channel takes 20.
  CIDevice* server = AddServer("North", 1);
  CIDevice* channel = server->GetChannel(0);
  // A linkage and a schedule that the lists do not hold, a stream mode and
  // a protocol that no entry stands for.
  for (CIDevice* d : {server, channel}) {
    d->SetTriggerID(0, 99);
    d->SetRecScheduleID(55);
    d->SetRecStreamMode(3);
    d->SetProtocol(2);
    d->SetChangeMask(0);
    store_->UpdateDevice(d);
  }
  CChannelProperty channelPage(schedules_, Host(), nullptr);
  channelPage.ShowDevice(channel);
  // A list whose stored value has no entry shows no selection (index -1).
  EXPECT_EQ(Get<QComboBox>(channelPage, 1018)->currentIndex(), -1);
  EXPECT_EQ(Get<QComboBox>(channelPage, 1019)->currentIndex(), -1);
  Type(Get<QLineEdit>(channelPage, 1121), "Porch");
  // Button 1 saves. Lists without a selection write back the stored values, not an entry of
  // theirs.
  Get<QPushButton>(channelPage, 1)->click();
  EXPECT_EQ(channel->GetName(), "Porch");
  EXPECT_EQ(Column(channel->GetID(), "TriggerID_md"), "99");
  EXPECT_EQ(Column(channel->GetID(), "RecScheduleID"), "55");
  EXPECT_EQ(Column(channel->GetID(), "RecStreamMode"), "3");
  EXPECT_EQ(Column(channel->GetID(), "Protocol"), "2");

  // The video server page writes its hidden protocol list back unchanged.
  CDVSProperty serverPage(schedules_, Host(), nullptr);
  serverPage.ShowDevice(server);
  EXPECT_EQ(Get<QComboBox>(serverPage, 1076)->currentText(), "1");
  // Typed on the server page, yet the channel row's User column also gets it, so the server's save
  // carries the user to its channel.
  Type(Get<QLineEdit>(serverPage, 1087), "operator");
  Get<QPushButton>(serverPage, 1)->click();
  EXPECT_EQ(Column(server->GetID(), "Protocol"), "2");
  EXPECT_EQ(Column(channel->GetID(), "User"), "operator");

  // The camera page drops a schedule that is gone.
  CIDevice* camera = AddCamera("Yard");
  // Set in memory only. Show on the camera page finds no schedule 55, resets the device to 0 and
  // selects the placeholder.
  camera->SetRecScheduleID(55);
  CIPCamProperty cameraPage(schedules_, Host(), nullptr);
  cameraPage.ShowDevice(camera);
  EXPECT_EQ(camera->GetRecScheduleID(), 0);
  EXPECT_EQ(Get<QComboBox>(cameraPage, 1114)->currentIndex(), 0);
}

TEST_F(DevicePageTest, WithoutTheRecordRightTheScheduleIsSavedUnchanged) {
  SetRights(kAllRights & ~RightRecord);
  CIDevice* camera = AddCamera("Yard");
  camera->SetRecScheduleID(900);
  CIPCamProperty page(schedules_, Host(), nullptr);
  // The schedule list is off from construction, before any device is shown.
  EXPECT_FALSE(Get<QComboBox>(page, 1114)->isEnabled());
  page.ShowDevice(camera);
  Type(Get<QLineEdit>(page, 1087), "guard");
  // Only the user change is written; the schedule keeps 900.
  page.SaveButton()->click();
  EXPECT_EQ(Column(camera->GetID(), "RecScheduleID"), "900");
  EXPECT_EQ(Column(camera->GetID(), "User"), "guard");
}

TEST_F(DevicePageTest, APageOfADeletedDeviceSavesNothing) {
  CIDevice* camera = AddCamera("Yard");
  const uint32_t id = camera->GetID();
  CIPCamProperty page(schedules_, Host(), nullptr);
  page.ShowDevice(camera);
  // The page still holds the camera, but the host's lookup by ID finds nothing. Save then calls no
  // save and shows no message.
  store_->DeleteDevice(camera, 1);
  Type(Get<QLineEdit>(page, 1078), "Gone");
  page.SaveButton()->click();
  EXPECT_EQ(saves_, 0);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Column(id, "Name"), "<none>");
}

TEST_F(DevicePageTest, EachPageLooksLikeItsDevice) {
  CIDevice* server = AddServer("North Gate", 2);
  CIDevice* camera = AddCamera("Car Park", "192.168.1.64");
  camera->SetDescribe("Level 2, east ramp");
  camera->SetTriggerID(0, 3);
  camera->SetRecScheduleID(900);
  CIPCamProperty cameraPage(schedules_, Host(), nullptr);
  CDVSProperty serverPage(schedules_, Host(), nullptr);
  CChannelProperty channelPage(schedules_, Host(), nullptr);
  cameraPage.ShowDevice(camera);
  serverPage.ShowDevice(server);
  // Index 1 is the second channel.
  channelPage.ShowDevice(server->GetChannel(1));
  for (auto [page, name] : {std::pair<CDevicePage*, const char*>{&cameraPage, "page_ip_camera"},
                            {&serverPage, "page_dvs"},
                            {&channelPage, "page_channel"}}) {
    // A fixed size keeps each screenshot's layout the same.
    page->resize(700, 560);
    page->show();
    EXPECT_FALSE(Screenshot(page, name).isNull()) << name;
  }
}

}  // namespace
}  // namespace vimra
