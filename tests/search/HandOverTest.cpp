// The hand-over of chosen devices to the client: the record bytes, the
// 300-record bound, a client that is not there, and another user's program
// in its place.
#include <gtest/gtest.h>

#include "HandOver.h"
#include "SearchTestSupport.h"
#include "TestSupport.h"

using namespace vimra::search;

namespace {

DeviceRow Row(const std::string& address, const std::string& name, uint32_t value,
              const std::string& mac = "00:11:22:33:44:55") {
  DeviceRow row;
  row.text[kColAddress] = address;
  row.text[kColName] = name;
  row.text[kColMac] = mac;
  row.value = value;
  return row;
}

std::string Record(const std::vector<uint8_t>& head, const std::string& name, uint8_t macFlag) {
  std::string r(head.begin(), head.end());
  r += name;
  r.resize(110, '\0');
  r += static_cast<char>(macFlag);
  r += '\0';
  return r;
}

}  // namespace

TEST(HandOverBytes, NamedRowAndMacRow) {
  const DeviceRow server = Row("192.168.1.20", "Gate", (554u << 8) | 0x14);
  const DeviceRow camera = Row("10.0.0.5", "", (8554u << 8) | 0x30);
  const std::string bytes = EncodeHandOver({&server, &camera});
  ASSERT_EQ(bytes.size(), 224u);
  // The address's octets last one first, then the port, kind and channels.
  EXPECT_EQ(bytes.substr(0, 112), Record({20, 1, 168, 192, 0x2A, 0x02, 0, 0, 1, 4}, "Gate", 0));
  EXPECT_EQ(bytes.substr(112), Record({5, 0, 0, 10, 0x6A, 0x21, 0, 0, 3, 0}, "33-44-55", 1));

  // A name past 99 bytes is cut, whole characters only; a short MAC text is taken whole.
  std::string name = "a";
  for (int i = 0; i < 40; ++i) name += "\xE9\x97\xA8";  // 门, 3 bytes each
  EXPECT_EQ(EncodeSearchDeviceRecord(RecordFromRow(Row("1.2.3.4", name, 0))).substr(10, 100),
            name.substr(0, 97) + std::string(3, '\0'));
  EXPECT_EQ(RecordFromRow(Row("1.2.3.4", "", 0, "A:B")).name, "A-B");
}

TEST(HandOverBytes, At301RowsThreeHundredAreSent) {
  testkit::FakeClient client;
  std::vector<DeviceRow> rows;
  for (int i = 0; i < 301; ++i) rows.push_back(Row("10.0.1." + std::to_string(i % 250), "cam", 554u << 8 | 0x30));
  std::vector<const DeviceRow*> chosen;
  for (const DeviceRow& r : rows) chosen.push_back(&r);
  EXPECT_EQ(HandOverToClient(EncodeHandOver(chosen), client.Port()), HandOverResult::kSent);
  std::string received;
  ASSERT_TRUE(client.Next(&received));
  EXPECT_EQ(received.size(), 33600u);
}

TEST(HandOverBytes, ClientNotRunning) {
  testkit::RefusingPort nobody;
  const HandOverResult result = HandOverToClient(std::string(112, '\0'), nobody.Port());
  EXPECT_EQ(result, HandOverResult::kNotRunning);
  EXPECT_STREQ(HandOverMessage(result), "Client is not running!");
  EXPECT_STREQ(HandOverMessage(HandOverResult::kSendFailed), "Client is  busying or not runing!");
}

TEST(HandOverBytes, AnotherUsersListenerGetsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root";
  // Another user's program holds the hand-over port: it listens, takes one
  // connection and tells how many bytes came on it.
  vimra::test::OtherUserProcess other([](const vimra::test::OtherUserProcess::Report& report) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = testkit::Loopback();
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) return;
    report(testkit::BoundPort(fd));
    const int c = accept(fd, nullptr, nullptr);
    char buffer[4096];
    ssize_t n;
    uint32_t received = 0;
    while ((n = recv(c, buffer, sizeof buffer, 0)) > 0) received += static_cast<uint32_t>(n);
    report(received);
  });
  const std::optional<uint32_t> port = other.Next();
  ASSERT_TRUE(port);

  const DeviceRow camera = Row("10.0.0.5", "Gate", (554u << 8) | 0x30);
  EXPECT_EQ(HandOverToClient(EncodeHandOver({&camera}), static_cast<uint16_t>(*port)), HandOverResult::kNotRunning);
  EXPECT_EQ(other.Next(), 0u);
}
