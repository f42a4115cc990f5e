// Device discovery: the request and reply bytes, device texts, the rows of
// the device list with their sort, and the sockets and receive thread
// against simulated devices on loopback.
#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "DeviceList.h"
#include "DeviceText.h"
#include "DiscoveryEngine.h"
#include "DiscoveryProtocol.h"
#include "DiscoveryResponder.h"
#include "SearchTestSupport.h"
#include "TestSupport.h"
#include "Util.h"

using namespace vimra;
using namespace vimra::search;
using vimra::search::testkit::NotifyCounter;

namespace {

// Builds an expected request in a zeroed array: the tag with its NUL in bytes 0–11, the type in
// byte 12, and each text copied without a NUL at its offset.
DiscoveryRequest Expected(uint8_t type, std::initializer_list<std::pair<size_t, const char*>> texts) {
  DiscoveryRequest r{};
  std::memcpy(r.data(), "lumivarenta", 12);
  r[12] = type;
  for (const auto& [offset, text] : texts) std::memcpy(r.data() + offset, text, std::strlen(text));
  return r;
}

// A reply as a device builds it.
DiscoveryReply Reply(const char* kind, const char* address, uint32_t rtspPort = 554, uint8_t channels = 0,
                     const char* name = "Cam", const char* model = "M1", const char* version = "V1") {
  // Type 1 goes in byte 12. The kind starts at 13, the MAC at 23, the address at 60, the name at
  // 90, the big-endian HTTP and RTSP ports at 156 and 160, the channel count at 164, the model at
  // 174 and the version at 206.
  DiscoveryReply r{};
  std::memcpy(r.data(), "lumivarenta", 12);
  r[12] = 1;
  std::memcpy(r.data() + 13, kind, std::strlen(kind));
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0x0C};
  std::memcpy(r.data() + 23, mac, 6);
  std::memcpy(r.data() + 60, address, std::strlen(address));
  std::memcpy(r.data() + 90, name, std::strlen(name));
  const uint32_t http = 80;
  for (int i = 0; i < 4; ++i) {
    // Most significant byte first: 554, or 0x0000022A, becomes 00 00 02 2A in bytes 160–163.
    r[156 + i] = static_cast<uint8_t>(http >> (24 - 8 * i));
    r[160 + i] = static_cast<uint8_t>(rtspPort >> (24 - 8 * i));
  }
  r[164] = channels;
  std::memcpy(r.data() + 174, model, std::strlen(model));
  std::memcpy(r.data() + 206, version, std::strlen(version));
  return r;
}

// Pairs the address with the index of the loopback interface.
LocalAddress Lo(const char* address) { return {StringToIp(address), if_nametoindex("lo")}; }

}  // namespace

// A search request is type 2 with the sender's own address at 13 and byte 255 set to 1.
TEST(DiscoveryBytes, SearchAndSetIpRequests) {
  EXPECT_EQ(BuildSearchRequest(StringToIp("192.168.1.7")), [] {
    DiscoveryRequest r = Expected(2, {{13, "192.168.1.7"}});
    r[255] = 1;
    return r;
  }());
  // A set-IP request is type 3. The current, new, mask and gateway addresses sit 48 bytes apart,
  // from 13 to 157, and DHCP is byte 253.
  SetIpOrder order{StringToIp("192.168.1.30"), StringToIp("192.168.1.50"), StringToIp("255.255.255.0"),
                   StringToIp("192.168.1.1"), false};
  EXPECT_EQ(BuildSetIpRequest(order),
            Expected(3, {{13, "192.168.1.30"}, {61, "192.168.1.50"}, {109, "255.255.255.0"}, {157, "192.168.1.1"}}));
  // With DHCP the three address fields stay zero whatever the page held.
  order.dhcp = true;
  EXPECT_EQ(BuildSetIpRequest(order), [] {
    DiscoveryRequest r = Expected(3, {{13, "192.168.1.30"}});
    r[253] = 1;
    return r;
  }());
}

// A row value is the RTSP port shifted left by 8 plus a low byte that depends on kind and
// channels: 554 << 8 = 141824, and a four-channel DVS adds 0x14. A count of 0x24 gives the same
// 0x14, and XDVSX matches as a DVS.
TEST(DiscoveryBytes, ReplyKindsRowValuesAndShortDatagrams) {
  struct Case {
    const char* kind;
    uint8_t channels;
    std::optional<uint32_t> value;
  } cases[] = {
      {"DVS", 4, (554u << 8) | 0x14},       // a four-channel video server
      {"DVS", 0x24, (554u << 8) | 0x14},    // a count past 15 keeps the kind intact
      {"IPCAMERA", 2, (554u << 8) | 0x30},  // cameras have no channel count
      {"DECODER", 0, (554u << 8) | 0x40},
      {"XDVSX", 1, (554u << 8) | 0x11},  // found as a substring
      {"NVR", 1, std::nullopt},          // unknown kind: no row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::optional<FoundDevice> d = ReadFoundDevice(Reply(c.kind, "10.0.0.5", 554, c.channels));
    ASSERT_EQ(d.has_value(), c.value.has_value());
    if (d) { EXPECT_EQ(MakeRowValue(d->rtspPort, d->kind, d->channels), *c.value); }
  }

  // A datagram is accepted only with the full tag including its NUL, type 1, and more than 12
  // bytes.
  const DiscoveryReply full = Reply("DVS", "10.0.0.5", 8554, 4);
  EXPECT_TRUE(AcceptReplyDatagram(full.data(), full.size()));
  DiscoveryReply other = full;
  other[12] = 2;
  EXPECT_FALSE(AcceptReplyDatagram(other.data(), other.size()));
  other = full;
  other[11] = 'x';  // the tag's NUL belongs to it
  EXPECT_FALSE(AcceptReplyDatagram(other.data(), other.size()));
  EXPECT_FALSE(AcceptReplyDatagram(full.data(), 12));

  // Cut after the channel count: the model and the version read as empty,
  // never past the datagram.
  const std::optional<DiscoveryReply> cut = AcceptReplyDatagram(full.data(), 170);
  ASSERT_TRUE(cut);
  const std::optional<FoundDevice> d = ReadFoundDevice(*cut);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->rtspPort, 8554u);
  EXPECT_EQ(d->channels, 4);
  EXPECT_EQ(d->model, "");
  EXPECT_EQ(d->version, "");
  EXPECT_EQ(MacText(d->mac), "00:11:22:AA:BB:0C");
}

TEST(DiscoveryBytes, TextFieldsStopAtTheirEndAndDecodeGbk) {
  DiscoveryReply r = Reply("IPCAMERA", "10.0.0.5");
  // Bytes 90–155 become 'n' and byte 156 is zero, yet only 63 come back, so the name read stops at
  // 63 bytes.
  std::memset(r.data() + 90, 'n', 66);  // the name runs into the bytes behind it
  EXPECT_EQ(ReadFoundDevice(r)->name, std::string(63, 'n'));

  struct Case {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"Front door", "Front door"},
      {"\xE5\x89\x8D\xE9\x97\xA8", "\xE5\x89\x8D\xE9\x97\xA8"},  // 前门 in UTF-8 stays
      {"\xC9\xE8\xB1\xB8", "\xE8\xAE\xBE\xE5\xA4\x87"},          // 设备 in GBK
      {"A\xFF", "A\xEF\xBF\xBD"},                                // neither: a replacement character
  };
  // Valid UTF-8 passes through unchanged. Otherwise the text is decoded as GBK, and a byte that
  // fits neither becomes U+FFFD.
  for (const Case& c : cases) EXPECT_EQ(DeviceTextToUtf8(c.bytes), c.utf8);
  // A 4-byte limit over two 3-byte characters keeps only the first. A character is never split.
  EXPECT_EQ(Utf8Prefix("\xE8\xAE\xBE\xE5\xA4\x87", 4), "\xE8\xAE\xBE");
}

TEST(DeviceListTest, OneRowPerAddressAndItsColumns) {
  DeviceList list;
  EXPECT_TRUE(list.AddReply(Reply("DVS", "10.0.0.5", 554, 4, "Gate", "VS-4", "V3.2")));
  EXPECT_FALSE(list.AddReply(Reply("DVS", "10.0.0.5", 554, 4, "Gate", "VS-4", "V3.2")));  // its second copy
  EXPECT_FALSE(list.AddReply(Reply("NVR", "10.0.0.6")));
  ASSERT_EQ(list.Size(), 1u);
  const DeviceRow& row = list.Rows()[0];
  // Columns in order: number, kind with model, version, name, address, HTTP port, RTSP port and
  // MAC.
  const std::array<std::string, kColumnCount> expected = {"1",        "DVS VS-4", "V3.2", "Gate",
                                                          "10.0.0.5", "80",       "554",  "00:11:22:AA:BB:0C"};
  EXPECT_EQ(row.text, expected);
  EXPECT_EQ(row.value, (554u << 8) | 0x14);
}

TEST(DeviceListTest, SortsAddressesAsNumbersAndPortsAsText) {
  DeviceList list;
  list.AddReply(Reply("IPCAMERA", "10.0.0.10", 5000, 0, "b"));
  list.AddReply(Reply("IPCAMERA", "10.0.0.2", 554, 0, "c"));
  list.AddReply(Reply("IPCAMERA", "9.0.0.1", 8554, 0, "a"));
  auto column = [&list](int c) {
    std::vector<std::string> v;
    for (const DeviceRow& r : list.Rows()) v.push_back(r.text[c]);
    return v;
  };
  // The number column does not sort, leaves no sort column set, and keeps the order of arrival.
  list.SortBy(kColNumber);  // never sorted
  EXPECT_FALSE(list.SortColumn());
  EXPECT_EQ(column(kColName), (std::vector<std::string>{"b", "c", "a"}));

  list.SortBy(kColAddress);
  EXPECT_EQ(column(kColAddress), (std::vector<std::string>{"9.0.0.1", "10.0.0.2", "10.0.0.10"}));
  list.SortBy(kColRtspPort);
  // Ports compare as text, so "5000" < "554" < "8554".
  EXPECT_EQ(column(kColRtspPort), (std::vector<std::string>{"5000", "554", "8554"}));
  list.SortBy(kColName);
  list.SortBy(kColName);  // the second click reverses
  EXPECT_FALSE(list.Ascending());
  EXPECT_EQ(column(kColName), (std::vector<std::string>{"c", "b", "a"}));
  // Numbers are given again after the reverse, counting from the top.
  EXPECT_EQ(column(kColNumber), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(DiscoveryEngineTest, TwoInterfacesSendFourDatagramsNamingTheirOwnAddress) {
  // Both destinations lead to one loopback socket, in place of the
  // multicast group and the broadcast address.
  const int sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The sink is bound to loopback on a port the kernel picks. Two local addresses times two
  // destinations make four datagrams.
  const sockaddr_in a = search::testkit::Loopback();
  ASSERT_EQ(bind(sink, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  const Destination to{StringToIp("127.0.0.1"), search::testkit::BoundPort(sink)};
  DiscoveryConfig config;
  config.localAddresses = [] { return std::vector<LocalAddress>{Lo("127.0.0.1"), Lo("127.0.0.2")}; };
  config.destinations = {to, to};
  DiscoveryEngine engine([](uintptr_t) {}, config);
  engine.SendSearch();

  std::map<std::string, int> perSender;
  for (int i = 0; i < 4; ++i) {
    pollfd p{sink, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    uint8_t datagram[300];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ASSERT_EQ(recvfrom(sink, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &len),
              static_cast<ssize_t>(kRequestSize));
    const std::string sender = IpToString(ntohl(from.sin_addr.s_addr));
    // Each datagram must name the address it was sent from, as seen in the source address.
    EXPECT_EQ(BuildSearchRequest(StringToIp(sender.c_str())), *reinterpret_cast<DiscoveryRequest*>(datagram));
    ++perSender[sender];
  }
  EXPECT_EQ(perSender, (std::map<std::string, int>{{"127.0.0.1", 2}, {"127.0.0.2", 2}}));
  close(sink);
}

namespace {

// The engine on two loopback addresses, pointed at simulated devices.
class DiscoveryWithDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(camera_.Start());
    ASSERT_TRUE(server_.Start());
  }
  // The local addresses are captured by copy. counter_ is passed by std::ref so the engine's
  // notifications reach the fixture's counter, not a copy. engine_ owns the engine so the returned
  // reference stays valid, and Start runs the receive thread.
  DiscoveryEngine& Engine(std::vector<LocalAddress> locals) {
    DiscoveryConfig config;
    config.localAddresses = [locals] { return locals; };
    const Destination loop{StringToIp("127.0.0.1"), 0};
    config.destinations = {{loop.address, camera_.Port()}, {loop.address, server_.Port()}};
    config.pauseMs = 1;
    engine_ = std::make_unique<DiscoveryEngine>(std::ref(counter_), config);
    EXPECT_TRUE(engine_->Start());
    return *engine_;
  }
  // Takes every queued reply into the list.
  void Drain() {
    while (std::optional<DiscoveryReply> r = engine_->PopReply()) list_.AddReply(*r);
  }

  devsim::DiscoveryResponder camera_{[] {
    devsim::DiscoveryIdentity id;
    id.address = "10.1.1.20";
    id.repeat = 2;  // a device answering twice gives one row
    return id;
  }()};
  devsim::DiscoveryResponder server_{[] {
    devsim::DiscoveryIdentity id;
    id.kind = "DVS";
    id.channels = 4;
    id.address = "10.1.1.30";
    id.name = "";
    // Such a reply still gives a row, with empty model and version.
    id.replyBytes = 170;  // cut after the channel count
    return id;
  }()};
  NotifyCounter counter_;
  std::unique_ptr<DiscoveryEngine> engine_;
  DeviceList list_;
};

}  // namespace

TEST_F(DiscoveryWithDevices, RepliesOnEitherSocketMakeOneRowPerDevice) {
  DiscoveryEngine& engine = Engine({Lo("127.0.0.1"), Lo("127.0.0.2")});
  engine.SendSearch();
  // Two sockets, each asking both devices: 2 x 2 from the camera, 2 from the server.
  ASSERT_TRUE(counter_.WaitFor(6));
  Drain();
  ASSERT_EQ(list_.Size(), 2u);
  std::map<std::string, uint32_t> values;
  for (const DeviceRow& r : list_.Rows()) values[r.text[kColAddress]] = r.value;
  EXPECT_EQ(values["10.1.1.20"], (554u << 8) | 0x30);
  EXPECT_EQ(values["10.1.1.30"], (554u << 8) | 0x14);

  // A second search keeps the sockets.
  const auto sockets = engine.SocketAddresses();
  ASSERT_EQ(sockets.size(), 2u);
  engine.SendSearch();
  // The camera has then seen four searches: two sockets in each of two searches.
  EXPECT_TRUE(camera_.WaitForSearches(4, 10000));
  EXPECT_EQ(engine.SocketAddresses(), sockets);
}

TEST_F(DiscoveryWithDevices, SetIpOrderReachesOnlyTheNamedDevice) {
  DiscoveryEngine& engine = Engine({Lo("127.0.0.1")});
  SetIpOrder order{StringToIp("10.1.1.20"), StringToIp("10.1.1.50"), StringToIp("255.255.0.0"), StringToIp("10.1.1.1"),
                   false};
  engine.SendSetIp(order);
  // Both responders get the order, but only the one at the named current address changes.
  ASSERT_TRUE(camera_.WaitForSetIpRequests(1, 10000));
  ASSERT_TRUE(server_.WaitForSetIpRequests(1, 10000));
  EXPECT_EQ(camera_.Identity().address, "10.1.1.50");
  EXPECT_EQ(camera_.SetIp().mask, "255.255.0.0");
  EXPECT_EQ(camera_.SetIp().gateway, "10.1.1.1");
  EXPECT_EQ(server_.Identity().address, "10.1.1.30");
  EXPECT_EQ(server_.SetIp().orders, 0);

  // The device answers at its new address from now on.
  engine.SendSearch();
  // Three replies: two from the camera at its new address and one from the server.
  ASSERT_TRUE(counter_.WaitFor(3));
  Drain();
  ASSERT_GE(list_.Size(), 1u);
  EXPECT_TRUE(std::any_of(list_.Rows().begin(), list_.Rows().end(),
                          [](const DeviceRow& r) { return r.text[kColAddress] == "10.1.1.50"; }));
}

TEST(DiscoveryEngineTest, StopsAtOnceAndDropsWhatIsQueued) {
  NotifyCounter counter;
  DiscoveryConfig config;
  config.localAddresses = [] { return std::vector<LocalAddress>{Lo("127.0.0.1")}; };
  config.waitMs = 60000;  // a stop must not wait for the wait to end
  DiscoveryEngine engine(std::ref(counter), config);
  ASSERT_TRUE(engine.Start());
  // Opens the sockets directly, so Stop has sockets to close while the engine waits.
  engine.OpenDiscoverySockets();
  const auto started = std::chrono::steady_clock::now();
  engine.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(engine.SocketAddresses().empty());
  EXPECT_EQ(engine.QueuedReplies(), 0u);
}

TEST(DiscoveryEngineTest, ABurstOf200RepliesGives200Rows) {
  devsim::DiscoveryIdentity id;
  id.address = "10.2.0.1";
  // One responder answers for 200 devices, so one search brings 200 replies.
  id.devices = 200;
  devsim::DiscoveryResponder network(id);
  ASSERT_TRUE(network.Start());
  NotifyCounter counter;
  DiscoveryConfig config;
  config.localAddresses = [] { return std::vector<LocalAddress>{Lo("127.0.0.1")}; };
  config.destinations = {{StringToIp("127.0.0.1"), network.Port()}};
  DiscoveryEngine engine(std::ref(counter), config);
  // The whole burst is in before anything reads it, as while a send holds
  // the socket list.
  engine.SendSearch();
  // The engine starts only after the responder has answered, so all 200 replies wait unread until
  // the receive thread runs.
  ASSERT_TRUE(network.WaitForAnswered(1, 10000));
  ASSERT_TRUE(engine.Start());
  DeviceList list;
  // Pops in a loop until 200 rows exist. Any lost reply shows up as a timeout.
  EXPECT_TRUE(vimra::test::WaitUntil([&] {
    while (std::optional<DiscoveryReply> r = engine.PopReply()) list.AddReply(*r);
    return list.Size() >= 200;
  }));
  EXPECT_EQ(list.Size(), 200u);
}
