// The hand-over end to end: the search tool's records reach the client's
// listener, which creates the devices in the device store.
#include <gtest/gtest.h>

#include "CListenSearchSocket.h"
#include "Database.h"
#include "DeviceFakes.h"
#include "DeviceStore.h"
#include "FakeWindow.h"
#include "FoundDeviceAdder.h"
#include "HandOver.h"
#include "Schema.h"
#include "TestSupport.h"
#include "Util.h"
#include "FreshDatabases.h"

using namespace vimra;
using namespace vimra::search;

// The records are encoded on the search side and sent over TCP to the listener, which posts a
// message to the window. The adder then builds the devices from the records taken from the
// listener, and the store is read back.
TEST(HandOverToTheClient, TheClientCreatesTheDevices) {
  vimra::test::TempHome home;
  InitLogDir();
  // The databases must exist and the system database must be open before the DeviceStore is built.
  ASSERT_EQ(vimra::test::CreateFreshDatabases(), 1);
  ASSERT_EQ(db::OpenSystemDb(), 1);
  {
    vimra::test::FakeMainFrame frame;
    DeviceStore store(frame);
    FoundDeviceAdder adder(store);
    auto window = FakeWindow::Create();
    // The listener's port is read back with Port() for the hand-over, not fixed in the test.
    CListenSearchSocket listener(window->Handle(), nullptr, CListenSearchSocket::Options{0, 3000});
    ASSERT_EQ(listener.Start(), 1);

    DeviceRow server;
    server.text[kColAddress] = "10.0.0.5";
    server.text[kColMac] = "00:11:22:33:44:55";
    server.value = MakeRowValue(554, kVideoServer, 4);
    DeviceRow camera;
    camera.text[kColAddress] = "10.0.0.6";
    camera.text[kColName] = "Front door";
    camera.value = MakeRowValue(8554, kIpCamera, 0);
    ASSERT_EQ(HandOverToClient(EncodeHandOver({&server, &camera}), listener.Port()), HandOverResult::kSent);
    // Waits up to 10 s for the one message that marks the records' arrival; taking the records
    // before it could find none.
    ASSERT_TRUE(window->WaitForMessages(1, 10000));
    adder.AddHandedOver(listener.TakeRecords());

    std::vector<std::string> devices;
    for (const auto& [id, d] : store.Devices())
      devices.push_back(std::to_string(d->GetType()) + " " + d->GetName() + " " + d->GetHost() + ":" +
                        std::to_string(d->GetRtspPort()) + "/" + std::to_string(d->GetHttpPort()));
    // The server row has no name, so its devices are named from its address and the MAC's last
    // three octets joined with dashes. Its 4 channels add four type-2 devices after the type-1
    // server, and the named camera keeps its own name and port 8554.
    EXPECT_EQ(devices, (std::vector<std::string>{
                           "1 10.0.0.5_33-44-55 10.0.0.5:554/80",
                           "2 10.0.0.5_33-44-55 Channel 1 10.0.0.5:554/80",
                           "2 10.0.0.5_33-44-55 Channel 2 10.0.0.5:554/80",
                           "2 10.0.0.5_33-44-55 Channel 3 10.0.0.5:554/80",
                           "2 10.0.0.5_33-44-55 Channel 4 10.0.0.5:554/80",
                           "3 Front door 10.0.0.6:8554/6554",
                       }));
  }
  // Runs after the inner block, so the store, adder, listener and window are gone before the
  // database closes.
  db::CloseSystemDb();
}
