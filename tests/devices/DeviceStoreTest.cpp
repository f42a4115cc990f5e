// The device store on a fresh system database: load, insert, update,
// delete, lookups and the clearing of trigger and schedule references.
#include <gtest/gtest.h>

#include <memory>

#include "Database.h"
#include "DeviceFakes.h"
#include "DeviceStore.h"
#include "Schema.h"
#include "TestSupport.h"
#include "FreshDatabases.h"

using namespace vimra;
using vimra::test::FakeMainFrame;
using vimra::test::FakeVidlink;

namespace {

// A video server and its channels, new and not yet stored: the test owns
// them until the store takes them.
struct NewServer {
  // The server and the channels are plain owning pointers. After a successful InsertDevice the
  // store owns them; after a failed one the test must call Delete.
  CDVS* server = nullptr;
  std::vector<CChannel*> channels;
  void Delete() {
    // Channels are deleted before their server, so none outlives the parent it points at.
    for (CChannel* c : channels) delete c;
    delete server;
  }
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from freshly created databases with the system database open.
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    // The current user is what the store writes into its log entries, checked as "operator" below.
    app_.m_strCurUser = "operator";
  }
  void TearDown() override {
    // The store and its devices are destroyed while the database is still open and before the
    // fixture's library fake goes away.
    store_.reset();
    db::CloseSystemDb();
  }

  static void Sql(const std::string& sql, const db::SqlParams& params = {}) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(), sql, params), 1) << sql;
  }
  static int Rows(const std::string& where = "1 = 1", const db::SqlParams& params = {}) {
    db::Recordset rs;
    // A query that fails returns -1, so a broken table shows up as a count mismatch rather than a
    // crash.
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT count(*) AS [n] FROM [Device] WHERE " + where, params))
      return -1;
    return rs.Int("n");
  }
  static std::string Column(uint32_t id, const std::string& column) {
    db::Recordset rs;
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [" + column + "] AS [v] FROM [Device] WHERE [ID] = ?", {id}) ||
        rs.IsEOF())
      return "<none>";
    return rs.Text("v");
  }
  // Rows written straight into the table: (ID, Type) pairs.
  static void PutRows(const std::vector<std::pair<uint32_t, int>>& rows) {
    // Only ID, Type and Name are written, with names such as "row40". Every other column keeps the
    // table's defaults.
    for (auto [id, type] : rows)
      Sql("INSERT INTO [Device] ([ID], [Type], [Name]) VALUES (?, ?, ?)", {id, type, "row" + std::to_string(id)});
  }

  // IDs are taken from the store's counter in order, server first. On an empty loaded store the
  // server gets 10 and three channels get 20, 30 and 40. The counter is only meaningful after
  // LoadDevices.
  NewServer MakeServer(int channels) {
    DeviceInfo info;
    info.Name = "Server";
    info.Host = "10.0.0.5";
    info.RtspPort = 8554;
    info.HttpPort = 6554;
    info.User = "admin";
    info.Password = "12345";
    info.ChannelCount = channels;
    NewServer s;
    s.server = new CDVS(info);
    s.server->SetID(store_->TakeDeviceId());
    for (int i = 0; i < channels; ++i) {
      auto* ch = new CChannel();
      ch->SetID(store_->TakeDeviceId());
      // Channels are named "Server-1" and so on, numbered from 1 while their places count from 0.
      ch->SetName(("Server-" + std::to_string(i + 1)).c_str());
      ch->SetChannelNum(i + 1);
      // The parent is set before AddChannel, so the channel already reads the server's connection
      // settings when it is placed.
      ch->SetParent(s.server);
      s.server->AddChannel(ch, i);
      s.channels.push_back(ch);
    }
    return s;
  }
  CIPCamera* MakeCamera(const std::string& name) {
    DeviceInfo info;
    info.Name = name;
    info.Host = "10.0.0.9";
    auto* camera = new CIPCamera(info);
    camera->SetID(store_->TakeDeviceId());
    return camera;
  }
  void Reload() {
    // The old store is destroyed before the new one loads, so no device object is held by two
    // stores at once.
    store_.reset();
    store_ = std::make_unique<DeviceStore>(frame_, app_);
    store_->LoadDevices();
  }

  test::TempHome home_;
  // Declared before store_, the library fake is destroyed after it, because members are destroyed
  // in reverse order.
  FakeVidlink lib_;  // outlives the devices, whose destructors end their clients
  FakeMainFrame frame_;
  COV_SentinelApp app_;
  // The store is built at construction but loads nothing until a test calls LoadDevices or Reload.
  std::unique_ptr<DeviceStore> store_ = std::make_unique<DeviceStore>(frame_, app_);
};

// What the getters of a device answer, as one comparable record.
DeviceInfo Seen(const CIDevice& d) {
  // Only trigger slots 0 and 1 are compared. The record has six, but these two are the ones the
  // store round-trips.
  DeviceInfo i;
  i.Type = d.GetType();
  i.ID = d.GetID();
  i.ParentID = d.GetParentID();
  i.ChannelNum = d.GetChannelNum();
  i.ChannelCount = d.GetChannelCount();
  i.ParentRegionID = d.GetParentRegionID();
  i.HostType = d.GetHostType();
  i.Host = d.GetHost();
  i.Protocol = d.GetProtocol();
  i.HttpPort = d.GetHttpPort();
  i.RtspPort = d.GetRtspPort();
  i.Name = d.GetName();
  i.Describe = d.GetDescribe();
  i.User = d.GetUser();
  i.Password = d.GetPassword();
  i.PlayStreamMode = d.GetPlayStreamMode();
  i.RecStreamMode = d.GetRecStreamMode();
  i.BackgroundRecord = d.GetBackgroundRecord();
  i.RecScheduleID = d.GetRecScheduleID();
  i.TriggerID[0] = d.GetTriggerID(0);
  i.TriggerID[1] = d.GetTriggerID(1);
  i.ParentGroupID = d.GetParentGroupID();
  i.GroupSeq = d.GetGroupSeq();
  i.TransSvrHostType = d.GetTransSvrHostType();
  i.TransType = d.GetTransType();
  i.TransSvrHost = d.GetTransSvrHost();
  i.TransSvrPort = d.GetTransSvrPort();
  return i;
}

}  // namespace

TEST_F(StoreTest, EmptyTableLoadsNothingAndTheFirstIdIsTen) {
  store_->LoadDevices();
  // An empty table is not an error, so the frame gets no message.
  EXPECT_TRUE(store_->Devices().empty());
  EXPECT_TRUE(frame_.messages.empty());
  EXPECT_EQ(store_->DeviceIdCounter(), 0u);
  // With a counter of 0, the first ID handed out is 10.
  EXPECT_EQ(store_->TakeDeviceId(), 10u);
}

TEST_F(StoreTest, CounterFollowsTheLargestStoredId) {
  // 10 is a server, 20 and 30 are channels that attach to it in ID order, and 40 is a camera
  // without a parent.
  PutRows({{10, 1}, {20, 2}, {30, 2}, {40, 3}});
  store_->LoadDevices();
  CIDevice* server = store_->GetDevice(10);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->GetChannel(0), store_->GetDevice(20));
  EXPECT_EQ(server->GetChannel(1), store_->GetDevice(30));
  EXPECT_EQ(server->GetChannel(2), nullptr);
  EXPECT_EQ(store_->GetDevice(40)->GetParent(), nullptr);
  // The counter follows the largest ID divided by ten: 40 gives 4, and the next ID is then 50.
  EXPECT_EQ(store_->DeviceIdCounter(), 4u);
  EXPECT_EQ(store_->TakeDeviceId(), 50u);
}

TEST_F(StoreTest, LoadBuildsServersChannelsAndCamerasInIdOrder) {
  // 50 is a channel after a camera, 60 of no known type, 80 a fifth channel.
  PutRows({{80, 2}, {10, 1}, {20, 2}, {30, 2}, {40, 3}, {50, 2}, {60, 4}, {70, 2}});
  store_->LoadDevices();
  const DeviceMap& map = store_->Devices();
  EXPECT_EQ(map.size(), 7u);
  // A row of type 4 is skipped, so seven of the eight rows make devices.
  EXPECT_EQ(map.count(60), 0u);
  CIDevice* server = store_->GetDevice(10);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->GetType(), kTypeDvs);
  const uint32_t places[] = {20, 30, 50, 70};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(server->GetChannel(i), nullptr);
    EXPECT_EQ(server->GetChannel(i)->GetID(), places[i]);
    EXPECT_EQ(server->GetChannel(i)->GetParent(), server);
  }
  // Channel 80 would be a fifth channel. It still gets the server as parent, but AddChannel has no
  // free place, so no GetChannel index reaches it.
  EXPECT_EQ(store_->GetDevice(80)->GetParent(), server);  // a parent, but no place
  EXPECT_EQ(store_->GetDevice(40)->GetType(), kTypeIpCamera);
  // The largest ID, 80, gives a counter of 8 and a next ID of 90.
  EXPECT_EQ(store_->DeviceIdCounter(), 8u);
  EXPECT_EQ(store_->TakeDeviceId(), 90u);
  EXPECT_EQ(store_->GetDeviceName(40), "row40");
  // An unknown ID gives an empty name and a null device.
  EXPECT_EQ(store_->GetDeviceName(45), "");
  EXPECT_EQ(store_->GetDevice(45), nullptr);
}

TEST_F(StoreTest, RepeatedIdIsSkippedBeforeItIsAttached) {
  // A table without its key, as an older database may hold.
  Sql("DROP TABLE [Device]");
  // Without the key the table can hold two rows with one ID. The second of each pair must be
  // dropped before it reaches a server.
  Sql("CREATE TABLE [Device] ([ID] INTEGER, [Type] INTEGER, [Name] TEXT)");
  PutRows({{10, 1}, {20, 2}, {20, 2}, {30, 1}, {30, 2}, {40, 2}});
  store_->LoadDevices();
  CIDevice* server = store_->GetDevice(10);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->GetChannel(0), store_->GetDevice(20));
  // The repeated 20 is skipped before AddChannel, so the server holds one channel and the count
  // stays 1.
  EXPECT_EQ(server->GetChannel(1), nullptr);
  EXPECT_EQ(server->GetChannelCount(), 1);
  // The repeated 30 was a channel row: the server 30 stays the last server.
  EXPECT_EQ(store_->GetDevice(30)->GetType(), kTypeDvs);
  EXPECT_EQ(store_->GetDevice(40)->GetParent(), store_->GetDevice(30));
}

TEST_F(StoreTest, UnreadableTableShowsTheDatabaseMessage) {
  Sql("DROP TABLE [Device]");
  // With the table gone the load fails, shows exactly one message and leaves the map empty.
  store_->LoadDevices();
  EXPECT_EQ(frame_.messages, std::vector<std::string>{"Database operation failed"});
  EXPECT_TRUE(store_->Devices().empty());
}

TEST_F(StoreTest, ServerWithChannelsIsStoredWholeAndReloadsTheSame) {
  store_->LoadDevices();
  NewServer s = MakeServer(3);
  // Inserting a server writes its own row and one row per channel: 10 to 40.
  ASSERT_EQ(store_->InsertDevice(s.server), 1);
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(store_->Devices().size(), 4u);
  for (uint32_t id : {10u, 20u, 30u, 40u}) EXPECT_NE(store_->GetDevice(id), nullptr) << id;
  // Channel rows hold their server's connection settings.
  EXPECT_EQ(Column(30, "Host"), "10.0.0.5");
  EXPECT_EQ(Column(30, "Password"), "12345");
  EXPECT_EQ(Column(30, "ParentID"), "10");
  EXPECT_EQ(Column(10, "ChannelCount"), "3");
  // Only the server itself is added to the tree and the list; its channels get no calls of their
  // own.
  EXPECT_EQ(frame_.calls, (std::vector<std::string>{"TreeAddDevice 10", "ListAddDevice 10"}));
  ASSERT_EQ(frame_.log.size(), 1u);
  EXPECT_EQ(frame_.log[0].user, "operator");
  EXPECT_EQ(frame_.log[0].operation, "Add ");
  // The detail is the operation text, the type name with its trailing space, a space, and the
  // device name.
  EXPECT_EQ(frame_.log[0].detail, "Add DVS  Server");

  // The settings that only a save writes come back too.
  CIPCamera* camera = MakeCamera("Yard");
  // The camera takes ID 50, so after the reload the next ID is 60.
  ASSERT_EQ(store_->InsertDevice(camera), 1);
  camera->SetProtocol(0);
  camera->SetRecStreamMode(1);
  camera->SetTriggerID(0, 3);
  camera->SetTriggerID(1, 4);
  camera->SetRecScheduleID(77);
  camera->SetDescribe("north gate");
  camera->SetBackgroundRecord(1);
  camera->SetTransSvrHostType(2);
  // UpdateDevice writes the settings changed after the insert, so the reload below checks what an
  // update stores, not only what an insert stores.
  store_->UpdateDevice(camera);

  std::map<uint32_t, DeviceInfo> before;
  // A snapshot of what every getter answers is taken before the reload, so a field lost by either
  // the writing or the reading side shows up as a difference.
  for (const auto& [id, d] : store_->Devices()) before[id] = Seen(*d);
  Reload();
  ASSERT_EQ(store_->Devices().size(), before.size());
  for (const auto& [id, d] : store_->Devices()) EXPECT_EQ(Seen(*d), before[id]) << id;
  CIDevice* server = store_->GetDevice(10);
  // Channels come back in their original places: 20, 30 and 40 in places 0 to 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server->GetChannel(i), store_->GetDevice(20 + 10 * i));
  EXPECT_EQ(store_->TakeDeviceId(), 60u);
}

TEST_F(StoreTest, ANewDeviceComesBackWithEverySettingItWasMadeWith) {
  store_->LoadDevices();
  CIPCamera* camera = MakeCamera("Yard");
  // Everything here is set before the insert, so this test checks that InsertDevice alone writes
  // these columns.
  camera->SetProtocol(0);
  camera->SetRecStreamMode(1);
  camera->SetTriggerID(0, 3);
  camera->SetTriggerID(1, 4);
  camera->SetRecScheduleID(77);
  camera->SetDescribe("north gate");
  camera->SetBackgroundRecord(1);
  ASSERT_EQ(store_->InsertDevice(camera), 1);
  const DeviceInfo before = Seen(*camera);
  Reload();
  ASSERT_NE(store_->GetDevice(before.ID), nullptr);
  EXPECT_EQ(Seen(*store_->GetDevice(before.ID)), before);
}

TEST_F(StoreTest, FailedChannelInsertLeavesNoRowOfTheServer) {
  store_->LoadDevices();
  // ID 30 is taken in advance. The insert of the second channel (server 10, channels 20 and 30)
  // then fails partway through.
  Sql("INSERT INTO [Device] ([ID], [Name]) VALUES (30, 'elsewhere')");  // the third row's ID
  NewServer s = MakeServer(3);
  EXPECT_EQ(store_->InsertDevice(s.server), 0);
  // Only the pre-existing row remains: the rows for 10 and 20 written before the failure are gone
  // too.
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Rows("[Name] <> 'elsewhere'"), 0);
  EXPECT_TRUE(store_->Devices().empty());
  // A failed insert also leaves the map, the tree, the list and the log untouched.
  EXPECT_TRUE(frame_.calls.empty());
  EXPECT_TRUE(frame_.log.empty());
  // The store never took the objects, so the test frees them.
  s.Delete();

  // An ID the map already holds is refused before anything is written.
  CIPCamera* camera = MakeCamera("Yard");
  ASSERT_EQ(store_->InsertDevice(camera), 1);
  // twin lives on the stack. The store must refuse it before taking ownership, since it will be
  // destroyed at the end of the test.
  CIPCamera twin;
  twin.SetID(camera->GetID());
  EXPECT_EQ(store_->InsertDevice(&twin), 0);
  // The refusal leaves the map entry pointing at the first camera.
  EXPECT_EQ(store_->GetDevice(camera->GetID()), camera);
}

TEST_F(StoreTest, UpdateReconnectsWhatTheChangesNeed) {
  // Each case edits one camera and names which connections the update must reopen. transType
  // chooses between a direct and a relayed camera.
  const struct {
    const char* what;
    int transType;
    std::function<void(CIDevice&)> edit;
    int live, record;
  } cases[] = {
      {"name only", 0, [](CIDevice& d) { d.SetName("Yard"); }, 0, 0},
      {"password, direct", 0, [](CIDevice& d) { d.SetPassword("new"); }, 1, 1},
      {"password, relayed", 1, [](CIDevice& d) { d.SetPassword("newer"); }, 1, 1},
      {"user, relayed", 1, [](CIDevice& d) { d.SetUser("guard"); }, 1, 1},
      {"relay port, relayed", 1, [](CIDevice& d) { d.SetTransSvrPort(9000); }, 1, 1},
      {"relay port, direct", 0, [](CIDevice& d) { d.SetTransSvrPort(9000); }, 0, 0},
      {"host, relayed", 1, [](CIDevice& d) { d.SetHost("10.0.0.10"); }, 1, 1},
      {"RTSP port, relayed", 1, [](CIDevice& d) { d.SetRtspPort(8554); }, 1, 1},
      {"channel, relayed", 1, [](CIDevice& d) { d.SetChannelNum(2); }, 1, 1},
      {"protocol, relayed", 1, [](CIDevice& d) { d.SetProtocol(0); }, 0, 0},  // the relay is always TCP
      {"host kind, direct", 0, [](CIDevice& d) { d.SetHostType(2); }, 1, 1},
      {"relay on", 0, [](CIDevice& d) { d.SetTransType(1); }, 1, 1},
      {"live stream mode", 0, [](CIDevice& d) { d.SetPlayStreamMode(1); }, 1, 0},
      {"record stream mode", 0, [](CIDevice& d) { d.SetRecStreamMode(1); }, 0, 1},
      {"both stream modes", 1,
       [](CIDevice& d) {
         d.SetPlayStreamMode(1);
         d.SetRecStreamMode(1);
       },
       1, 1},
      {"description", 0, [](CIDevice& d) { d.SetDescribe("x"); }, 0, 0},
  };
  store_->LoadDevices();
  CIPCamera* camera = MakeCamera("Gate");
  // On an empty store the camera gets ID 10, which the expected frame calls name.
  ASSERT_EQ(store_->InsertDevice(camera), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Per case, the camera is put back to name "Gate" and both stream modes 0, and the mask is
    // cleared only afterwards. That way only the edit's own bits reach UpdateDevice.
    camera->SetTransType(c.transType);
    camera->SetName("Gate");
    camera->SetPlayStreamMode(0);
    camera->SetRecStreamMode(0);
    camera->SetChangeMask(0);
    frame_.calls.clear();
    c.edit(*camera);
    store_->UpdateDevice(camera);
    const std::string reconnect =
        "ReconnectDevice 10 live " + std::to_string(c.live) + " record " + std::to_string(c.record);
    // Every update reconnects exactly once. Its live and record flags depend on the changed bits
    // and the transport: a relay port matters only when relayed, a protocol change does not matter
    // when relayed, and each stream mode touches only its own link.
    EXPECT_EQ(frame_.Count(reconnect), 1) << testing::PrintToString(frame_.calls);
    EXPECT_EQ(frame_.Count("ListUpdateDevice 10 -1 -1"), 1);
    // Only a name change renames the tree entry, so "name only" expects one rename and every other
    // case none.
    EXPECT_EQ(frame_.Count("TreeRenameDevice"), c.what == std::string("name only") ? 1 : 0);
  }
}

TEST_F(StoreTest, RenameReachesEveryViewOfTheDevice) {
  store_->LoadDevices();
  CIPCamera* camera = MakeCamera("Gate");
  ASSERT_EQ(store_->InsertDevice(camera), 1);
  // The frame reports the camera as a group member with (3 << 8) | 2. That is 768 + 2 = 770, the
  // value the rename call passes on.
  frame_.groupMember = (3 << 8) | 2;
  frame_.calls.clear();
  camera->SetChangeMask(0);
  camera->SetName("Yard");
  store_->UpdateDevice(camera);
  // The exact order of the calls is checked: list, tree, popup title, group member, and the
  // reconnect last.
  EXPECT_EQ(frame_.calls,
            (std::vector<std::string>{"ListUpdateDevice 10 -1 -1", "TreeRenameDevice 10", "SetPopupTitle 10 Yard",
                                      "RenameGroupMember 10 member 770", "ReconnectDevice 10 live 0 record 0"}));
  EXPECT_EQ(Column(10, "Name"), "Yard");
  EXPECT_EQ(frame_.log.back().detail, "Modify IP Camera Yard");
}

TEST_F(StoreTest, UpdateKeepsGroupColumnsAndSharesServerSettings) {
  store_->LoadDevices();
  NewServer s = MakeServer(2);
  ASSERT_EQ(store_->InsertDevice(s.server), 1);
  // The group store put the server into a group meanwhile.
  Sql("UPDATE [Device] SET [ParentGroupID] = 7, [GroupSeq] = 2 WHERE [ID] = 10");
  s.server->SetChangeMask(0);
  s.server->SetPassword("changed");
  s.server->SetRtspPort(9554);
  // Changing the RTSP port does not derive the HTTP port by itself. 9554 derives 7554, the value
  // expected in every row.
  s.server->DeriveHttpPort(9554);
  store_->UpdateDevice(s.server);
  EXPECT_EQ(Column(10, "ParentGroupID"), "7");
  EXPECT_EQ(Column(10, "GroupSeq"), "2");
  // The server's new password and ports reach its channel rows as well, since channels read them
  // through their parent.
  for (uint32_t id : {10u, 20u, 30u}) {
    EXPECT_EQ(Column(id, "Password"), "changed") << id;
    EXPECT_EQ(Column(id, "RtspPort"), "9554") << id;
    EXPECT_EQ(Column(id, "HttpPort"), "7554") << id;
  }
  // The server has no stream: its channels reconnect.
  EXPECT_EQ(frame_.Count("ReconnectDevice 20 live 1 record 1"), 1);
  EXPECT_EQ(frame_.Count("ReconnectDevice 30 live 1 record 1"), 1);
  EXPECT_EQ(frame_.Count("ReconnectDevice 10"), 0);
}

TEST_F(StoreTest, DeleteRemovesServerChannelsRowsAndViews) {
  // Channel 60 has the server as parent but no place. Deleting the server must still remove it, as
  // the checks below show.
  PutRows({{10, 1}, {20, 2}, {30, 2}, {40, 2}, {50, 2}, {60, 2}, {70, 3}});  // 60: a fifth channel
  store_->LoadDevices();
  CIDevice* server = store_->GetDevice(10);
  // The second argument 1 deletes with the tree entry. The call with 0 further down leaves the
  // tree alone.
  store_->DeleteDevice(server, 1);
  EXPECT_EQ(Rows(), 1);
  ASSERT_EQ(store_->Devices().size(), 1u);
  EXPECT_NE(store_->GetDevice(70), nullptr);
  for (uint32_t id : {10u, 20u, 30u, 40u, 50u, 60u}) {
    // Every deleted device stops its live view on screens 0 and 1, closes its popups, and loses
    // its map icons and group memberships.
    EXPECT_EQ(frame_.Count("StopLiveView " + std::to_string(id) + " screen 0"), 1) << id;
    EXPECT_EQ(frame_.Count("StopLiveView " + std::to_string(id) + " screen 1"), 1) << id;
    EXPECT_EQ(frame_.Count("ClosePopupsOfDevice " + std::to_string(id)), 1) << id;
    EXPECT_EQ(frame_.Count("DeleteMapIconsOfDevice " + std::to_string(id)), 1) << id;
    EXPECT_EQ(frame_.Count("RemoveDeviceFromGroups " + std::to_string(id)), 1) << id;
  }
  EXPECT_EQ(frame_.Count("TreeRemoveDevice 10"), 1);
  EXPECT_EQ(frame_.Count("ListRemoveDevice 10"), 1);
  EXPECT_EQ(frame_.log.back().operation, "Delete ");
  // The detail names the server only, with the type name's trailing space.
  EXPECT_EQ(frame_.log.back().detail, "Delete DVS  row10");

  frame_.calls.clear();
  store_->DeleteDevice(store_->GetDevice(70), 0);
  EXPECT_EQ(frame_.Count("TreeRemoveDevice"), 0);
  EXPECT_TRUE(store_->Devices().empty());
  EXPECT_EQ(Rows(), 0);
}

TEST_F(StoreTest, DeleteEndsTheClientsOfTheDevice) {
  store_->LoadDevices();
  CIPCamera* camera = MakeCamera("Gate");
  ASSERT_EQ(store_->InsertDevice(camera), 1);
  // The recording holds a client open. StopAllRecording tells the frame the record is off without
  // silencing it, and the delete then ends the client with exactly one ClientStop.
  ASSERT_EQ(camera->StartRecord("/rec/a.h264", 0), 1);
  store_->StopAllRecording();
  EXPECT_EQ(frame_.Count("SetDeviceRecord 10 on 0 silent 0"), 1);
  store_->DeleteDevice(camera, 1);
  EXPECT_EQ(lib_.CallsOf("ClientStop").size(), 1u);
}

TEST_F(StoreTest, NameIsFreeOnlyWithoutAnExactMatch) {
  PutRows({{10, 3}});
  Sql("UPDATE [Device] SET [Name] = 'Gate'");
  store_->LoadDevices();
  // The comparison is exact: a different case or a trailing space counts as a different name.
  EXPECT_EQ(store_->IsDeviceNameFree("Gate"), 0);
  EXPECT_EQ(store_->IsDeviceNameFree("gate"), 1);
  EXPECT_EQ(store_->IsDeviceNameFree("Gate "), 1);
}

TEST_F(StoreTest, DeletedTriggerAndScheduleAreClearedInObjectsAndRows) {
  PutRows({{10, 1}, {20, 2}, {30, 3}, {40, 3}});
  // Every row gets trigger 5 on both slots and schedule 9. Row 40 is then given trigger 6 on
  // motion and schedule 8, keeping 5 only on input.
  Sql("UPDATE [Device] SET [TriggerID_md] = 5, [TriggerID_input] = 5, [RecScheduleID] = 9");
  Sql("UPDATE [Device] SET [TriggerID_md] = 6, [RecScheduleID] = 8 WHERE [ID] = 40");
  store_->LoadDevices();

  store_->ClearTriggerRefs(5);
  store_->ClearScheduleRefs(9);
  // Servers keep both references, in the object and in the row.
  EXPECT_EQ(store_->GetDevice(10)->GetTriggerID(1), 5);  // servers have no triggers
  EXPECT_EQ(store_->GetDevice(10)->GetRecScheduleID(), 9);
  for (uint32_t id : {20u, 30u}) {
    CIDevice* d = store_->GetDevice(id);
    EXPECT_EQ(d->GetTriggerID(0), 0);
    EXPECT_EQ(d->GetTriggerID(1), 0);
    EXPECT_EQ(d->GetRecScheduleID(), 0);
    // Each cleared reference sets its own bit: the schedule shows as 0x1, motion as 0x1000 and
    // input as 0x2000.
    EXPECT_EQ(d->GetChangeMask(), 0x1u | 0x1000u | 0x2000u);
    EXPECT_EQ(Column(id, "TriggerID_md"), "0");
    EXPECT_EQ(Column(id, "TriggerID_input"), "0");
    EXPECT_EQ(Column(id, "RecScheduleID"), "0");
  }
  CIDevice* other = store_->GetDevice(40);
  EXPECT_EQ(other->GetTriggerID(0), 6);
  EXPECT_EQ(other->GetTriggerID(1), 0);
  // On 40 only the input slot held 5, so only 0x2000 is set, and trigger 6 and schedule 8 stay in
  // the row.
  EXPECT_EQ(other->GetChangeMask(), 0x2000u);
  EXPECT_EQ(Column(40, "TriggerID_md"), "6");
  EXPECT_EQ(Column(40, "RecScheduleID"), "8");
  EXPECT_EQ(Column(10, "TriggerID_input"), "5");
}
