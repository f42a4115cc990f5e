// The device model: defaults, setter rules and change bits, the family of
// video servers and channels, and what a channel takes from its server.
#include <gtest/gtest.h>

#include <functional>

#include "CIDevice.h"
#include "DeviceFakes.h"

using namespace vimra;

// GetDeviceInfo should overwrite the whole record. Type is set to 99 first so that a default
// constructor leaving the caller's value in place would show up as a mismatch against expected.
TEST(DeviceModel, NewRecordHoldsTheNewDeviceDefaults) {
  DeviceInfo expected;
  expected.Type = 2;
  expected.HostType = 1;
  expected.Protocol = 1;
  expected.HttpPort = 80;
  expected.RtspPort = 554;
  expected.GroupSeq = -1;
  expected.TransSvrHostType = 1;
  expected.TransSvrPort = 554;
  CIDevice device;
  DeviceInfo info;
  info.Type = 99;
  device.GetDeviceInfo(&info);
  EXPECT_EQ(info, expected);
  // These are the fields left at their zero values in expected, checked one by one: a zero ID, an
  // empty name, all six trigger slots zero, and no change bits on a new device.
  EXPECT_EQ(info.ID, 0u);
  EXPECT_TRUE(info.Name.empty());
  EXPECT_EQ(info.TriggerID, (std::array<int32_t, 6>{}));
  EXPECT_EQ(device.GetChangeMask(), 0u);
}

// Each case runs against a fresh camera with ID 40, name "Gate" and type 3, so the "same value"
// cases compare against those. The expected mask is exactly the set of bits that one action sets.
TEST(DeviceModel, SettersStoreAndMarkByTheirRules) {
  struct Case {
    const char* what;
    std::function<int(CIDevice&)> act;  // what the setter returned; -1 for one without a result
    uint32_t mask;
    std::function<bool(const CIDevice&)> holds;
  };
  const Case cases[] = {
      {"SetType 4 is ignored",
       [](CIDevice& d) {
         // SetType(4) is dropped and marks nothing. Setting the type the camera already has (3)
         // still sets bit 0x1, and SetID behaves the same way.
         d.SetType(4);
         return -1;
       },
       0, [](const CIDevice& d) { return d.GetType() == 3; }},
      {"SetType to the same type still marks",
       [](CIDevice& d) {
         d.SetType(3);
         return -1;
       },
       0x1, [](const CIDevice& d) { return d.GetType() == 3; }},
      {"SetID 0 is ignored",
       [](CIDevice& d) {
         // A zero ID is ignored. Setting the ID the camera already holds (40) still sets bit 0x1.
         d.SetID(0);
         return -1;
       },
       0, [](const CIDevice& d) { return d.GetID() == 40u; }},
      {"SetID to the same ID still marks",
       [](CIDevice& d) {
         d.SetID(40);
         return -1;
       },
       0x1, [](const CIDevice& d) { return d.GetID() == 40u; }},
      {"SetHostType 3 is ignored",
       [](CIDevice& d) {
         // Only some host kinds are accepted. 3 is ignored, while 2 is stored and sets bit 0x2.
         // For the relay host kind, 0 is ignored.
         d.SetHostType(3);
         return -1;
       },
       0, [](const CIDevice& d) { return d.GetHostType() == 1; }},
      {"SetHostType 2",
       [](CIDevice& d) {
         d.SetHostType(2);
         return -1;
       },
       0x2, [](const CIDevice& d) { return d.GetHostType() == 2; }},
      {"SetTransSvrHostType 0 is ignored",
       [](CIDevice& d) {
         d.SetTransSvrHostType(0);
         return -1;
       },
       0, [](const CIDevice& d) { return d.GetTransSvrHostType() == 1; }},
      {"DeriveHttpPort 554 marks even when 80 already",
       [](CIDevice& d) {
         // DeriveHttpPort sets bit 0x8 even when the result equals the stored port: 554 derives
         // 80, which is the default already held.
         d.DeriveHttpPort(554);
         return -1;
       },
       0x8, [](const CIDevice& d) { return d.GetHttpPort() == 80; }},
      {"DeriveHttpPort 8554",
       [](CIDevice& d) {
         // 8554 derives 6554. The store test shows 9554 deriving 7554, so these RTSP ports land
         // 2000 lower.
         d.DeriveHttpPort(8554);
         return -1;
       },
       0x8, [](const CIDevice& d) { return d.GetHttpPort() == 6554; }},
      {"DeriveHttpPort 8554 twice marks the first time only",
       [](CIDevice& d) {
         d.DeriveHttpPort(8554);
         // The mask is cleared between the two calls. The expected 0 therefore shows that the
         // second derivation, which changes nothing, sets no bit, unlike the 554 case above.
         d.SetChangeMask(0);
         d.DeriveHttpPort(8554);
         return -1;
       },
       0, [](const CIDevice& d) { return d.GetHttpPort() == 6554; }},
      {"SetTriggerID 6 is refused", [](CIDevice& d) { return d.SetTriggerID(6, 7); }, 0,
       [](const CIDevice& d) { return d.GetTriggerID(6) == 0; }},
      {"SetTriggerID -1 is refused", [](CIDevice& d) { return d.SetTriggerID(-1, 7); }, 0,
       [](const CIDevice& d) { return d.GetTriggerID(-1) == 0; }},
      {"SetTriggerID 3 stores without a bit", [](CIDevice& d) { return d.SetTriggerID(3, 7); }, 0,
       [](const CIDevice& d) { return d.GetTriggerID(3) == 7; }},
      {"SetTriggerID motion", [](CIDevice& d) { return d.SetTriggerID(0, 5); }, 0x1000,
       [](const CIDevice& d) { return d.GetTriggerID(0) == 5; }},
      {"SetTriggerID input", [](CIDevice& d) { return d.SetTriggerID(1, 5); }, 0x2000,
       [](const CIDevice& d) { return d.GetTriggerID(1) == 5; }},
      {"SetTriggerID unchanged", [](CIDevice& d) { return d.SetTriggerID(1, 0); }, 0,
       [](const CIDevice& d) { return d.GetTriggerID(1) == 0; }},
      {"SetName null is ignored",
       [](CIDevice& d) {
         // A null name is ignored and "Gate" stays. An equal name marks nothing, unlike the
         // same-value cases of SetType and SetID.
         d.SetName(nullptr);
         return -1;
       },
       0, [](const CIDevice& d) { return d.GetName() == "Gate"; }},
      {"SetName unchanged",
       [](CIDevice& d) {
         d.SetName("Gate");
         return -1;
       },
       0, nullptr},
      {"SetName",
       [](CIDevice& d) {
         d.SetName("Yard");
         return -1;
       },
       0x4, [](const CIDevice& d) { return d.GetName() == "Yard"; }},
      {"SetDescription marks the general bit",
       [](CIDevice& d) {
         // SetDescription and SetDescribe both land in the field GetDescribe reads, but they mark
         // differently: 0x1 here, and 0x20 for SetDescribe.
         d.SetDescription("north");
         return -1;
       },
       0x1, [](const CIDevice& d) { return d.GetDescribe() == "north"; }},
      {"SetDescribe",
       [](CIDevice& d) {
         d.SetDescribe("north");
         return -1;
       },
       0x20, nullptr},
      {"SetPassword",
       [](CIDevice& d) {
         d.SetPassword("x");
         return -1;
       },
       0x80, nullptr},
      {"SetPlayStreamMode",
       [](CIDevice& d) {
         d.SetPlayStreamMode(1);
         return -1;
       },
       0x100, nullptr},
      {"SetRecStreamMode",
       [](CIDevice& d) {
         d.SetRecStreamMode(1);
         return -1;
       },
       0x200, nullptr},
      {"SetProtocol",
       [](CIDevice& d) {
         d.SetProtocol(0);
         return -1;
       },
       0x400, nullptr},
      {"SetTransSvrHost",
       [](CIDevice& d) {
         d.SetTransSvrHost("relay");
         return -1;
       },
       0x4000, nullptr},
      {"SetTransType",
       [](CIDevice& d) {
         d.SetTransType(1);
         return -1;
       },
       0x10000, nullptr},
      {"SetRelayChannel",
       [](CIDevice& d) {
         d.SetRelayChannel(2);
         return -1;
       },
       0x20000, nullptr},
      {"SetGroupSeq",
       [](CIDevice& d) {
         d.SetGroupSeq(0);
         return -1;
       },
       0x80000, nullptr},
      {"SetViewTag has no bit",
       [](CIDevice& d) {
         // The view tag is stored without any change bit, so a later save sees no change from it.
         d.SetViewTag(3);
         return -1;
       },
       0, [](const CIDevice& d) { return d.GetViewTag() == 3; }},
  };
  // A CIPCamera built from the record is used so that the type is 3 whatever the record says (see
  // the type-name test).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceInfo info;
    info.ID = 40;
    info.Name = "Gate";
    CIPCamera device(info);
    const int result = c.act(device);
    EXPECT_EQ(device.GetChangeMask(), c.mask);
    // holds is null for cases that only check the mask.
    if (c.holds) { EXPECT_TRUE(c.holds(device)); }
    // SetTriggerID accepts slots 0 to 5. It returns 0 for a slot outside that range, such as 6 or
    // -1, and 1 otherwise, even when the value is unchanged. Slot 0 sets 0x1000, slot 1 sets
    // 0x2000, and the other slots store without a bit.
    if (result != -1) { EXPECT_EQ(result, std::string(c.what).find("refused") != std::string::npos ? 0 : 1); }
  }
}

TEST(DeviceModel, TypeNamesComeFromTheLanguageTexts) {
  // The names are the language texts as they stand, trailing space included. That space is why the
  // store's log detail reads "Add DVS  Server" with two spaces.
  EXPECT_EQ(CDVS().GetTypeName(), "DVS ");
  EXPECT_EQ(CChannel().GetTypeName(), "Channel ");
  EXPECT_EQ(CIPCamera().GetTypeName(), "IP Camera");
  DeviceInfo info;
  info.Type = 1;  // the record says server, the class says camera
  // CIPCamera fixes its type at 3 whatever the record's Type holds.
  EXPECT_EQ(CIPCamera(info).GetType(), 3);
}

TEST(DeviceModel, AddChannelFillsPlacesAndCounts) {
  CChannel a, b, c, d, e;
  CDVS full;
  // An index of -1 takes the first free place. Four places fill, and a fifth channel is refused
  // with -1 without disturbing the others.
  for (CChannel* ch : {&a, &b, &c, &d}) EXPECT_EQ(full.AddChannel(ch, -1), 0);
  EXPECT_EQ(full.GetChannelCount(), 4);
  EXPECT_EQ(full.AddChannel(&e, -1), -1);
  EXPECT_EQ(full.GetChannel(3), &d);

  // A stored count of 4 with no channel objects yet.
  DeviceInfo info;
  info.ChannelCount = 4;
  // The count from the record is kept: the server reports the stored 4, not the one channel object
  // attached.
  CDVS stored(info);
  EXPECT_EQ(stored.AddChannel(&a, -1), 0);
  EXPECT_EQ(stored.GetChannel(0), &a);
  EXPECT_EQ(stored.GetChannelCount(), 4);

  CDVS server;
  // Explicit places must lie in 0 to 3, so 4 and -2 are refused. Putting a channel at 2 leaves
  // places 0 and 1 empty, and the count is 1.
  EXPECT_EQ(server.AddChannel(&a, 4), -1);
  EXPECT_EQ(server.AddChannel(&a, -2), -1);
  EXPECT_EQ(server.AddChannel(&b, 2), 0);
  EXPECT_EQ(server.GetChannel(2), &b);
  EXPECT_EQ(server.GetChannelCount(), 1);
  // Out-of-range lookups answer null rather than failing.
  for (int index : {-1, 4}) EXPECT_EQ(server.GetChannel(index), nullptr);
  // A camera has no channel places at all: adding is refused and lookup answers null.
  EXPECT_EQ(CIPCamera().AddChannel(&a, 0), -1);
  EXPECT_EQ(CIPCamera().GetChannel(0), nullptr);
}

TEST(DeviceModel, ChannelForwardsConnectionSettingsToItsServer) {
  DeviceInfo serverInfo;
  serverInfo.ID = 10;
  serverInfo.Host = "10.0.0.5";
  serverInfo.HostType = 2;
  serverInfo.RtspPort = 8554;
  serverInfo.HttpPort = 6554;
  serverInfo.ParentRegionID = 7;
  serverInfo.User = "admin";
  serverInfo.Password = "12345";
  serverInfo.TransType = 1;
  serverInfo.TransSvrHost = "relay.example";
  serverInfo.TransSvrPort = 9554;
  serverInfo.TransSvrHostType = 2;
  serverInfo.Protocol = 0;
  CDVS server(serverInfo);
  CDVS other;

  DeviceInfo own;
  own.ID = 20;
  own.Host = "192.168.1.9";
  own.RtspPort = 554;
  own.User = "mine";
  own.ChannelNum = 3;
  own.Protocol = 1;
  own.TransSvrHostType = 1;
  CChannel channel(own);
  // Before it has a parent, a channel ignores the Host and RtspPort of its own record and answers
  // empty and 0.
  EXPECT_EQ(channel.GetHost(), "");
  EXPECT_EQ(channel.GetRtspPort(), 0);
  EXPECT_EQ(channel.GetParentID(), 0u);

  // SetParent returns 0 for null, 1 for the first server, and 0 for any later server, which leaves
  // the first in place. It sets no change bit.
  EXPECT_EQ(channel.SetParent(nullptr), 0);
  EXPECT_EQ(channel.SetParent(&server), 1);
  EXPECT_EQ(channel.SetParent(&other), 0);
  EXPECT_EQ(channel.GetParent(), &server);
  EXPECT_EQ(channel.GetChangeMask(), 0u);

  EXPECT_EQ(channel.GetParentID(), 10u);
  EXPECT_EQ(channel.GetHost(), "10.0.0.5");
  EXPECT_EQ(channel.GetHostType(), 2);
  EXPECT_EQ(channel.GetRtspPort(), 8554);
  EXPECT_EQ(channel.GetHttpPort(), 6554);
  EXPECT_EQ(channel.GetParentRegionID(), 7);
  EXPECT_EQ(channel.GetUser(), "admin");
  EXPECT_EQ(channel.GetPassword(), "12345");
  EXPECT_EQ(channel.GetTransType(), 1);
  EXPECT_EQ(channel.GetTransSvrHost(), "relay.example");
  EXPECT_EQ(channel.GetTransSvrPort(), 9554);
  // Its own: protocol, channel number, relay host kind.
  EXPECT_EQ(channel.GetProtocol(), 1);
  EXPECT_EQ(channel.GetChannelNum(), 3);
  EXPECT_EQ(channel.GetTransSvrHostType(), 1);
}

TEST(DeviceModel, NeverConnectedDeviceHasNoFlags) {
  // The fake records library calls. A device that never connected reports every flag as 0, and
  // Disconnect still returns 1 without stopping any client.
  test::FakeVidlink lib;
  CIPCamera device;
  EXPECT_EQ(device.IsRecording(), 0);
  EXPECT_EQ(device.IsViewing(), 0);
  EXPECT_EQ(device.IsViewOpen(), 0);
  EXPECT_EQ(device.IsAudioOn(), 0);
  EXPECT_EQ(device.IsTalking(), 0);
  EXPECT_EQ(device.GetPTZState(), 0);
  EXPECT_EQ(device.GetState(0), 0);
  EXPECT_EQ(device.Disconnect(0), 1);
  EXPECT_EQ(lib.CallsOf("ClientStop").size(), 0u);
}
