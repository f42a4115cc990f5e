// The search tool's hand-over: the record bytes, the listener on loopback
// (sizes, split writes, silent senders and another user's) and the devices
// that the records and the two window messages create in the device store.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ByteOrder.h"
#include "CListenSearchSocket.h"
#include "Database.h"
#include "DeviceFakes.h"
#include "DeviceStore.h"
#include "FakeWindow.h"
#include "FoundDeviceAdder.h"
#include "Schema.h"
#include "TestSupport.h"
#include "Util.h"
#include "FreshDatabases.h"

using namespace vimra;
using vimra::test::FakeMainFrame;

namespace {

// One record as the search tool writes it.
std::vector<uint8_t> Record(const char* address, int32_t port, int8_t type, int8_t channels, const std::string& name,
                            uint8_t macFlag = 0) {
  std::vector<uint8_t> r(kSearchDeviceRecordSize, 0);
  PutLe32(r.data(), StringToIp(address));
  PutLe32(r.data() + 4, static_cast<uint32_t>(port));
  r[8] = static_cast<uint8_t>(type);
  r[9] = static_cast<uint8_t>(channels);
  std::memcpy(r.data() + 10, name.data(), std::min<size_t>(name.size(), 100));
  r[110] = macFlag;
  return r;
}

std::vector<uint8_t> Records(int count) {
  std::vector<uint8_t> all;
  for (int i = 0; i < count; ++i) {
    const std::string address = "10.1.0." + std::to_string(i + 1);
    std::vector<uint8_t> r = Record(address.c_str(), 554, 3, 0, "cam" + std::to_string(i + 1));
    all.insert(all.end(), r.begin(), r.end());
  }
  return all;
}

// "<address>-XXXX-XX": two pseudo-random numbers of 0 to 32767 in
// upper-case hex, at least 4 and 2 digits.
bool IsRandomName(const std::string& name, const std::string& address) {
  const std::string prefix = address + "-";
  if (name.rfind(prefix, 0) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  if (dash != 4 || rest.size() < 7 || rest.size() > 9) return false;
  for (size_t i = 0; i < rest.size(); ++i)
    if (i != dash && !std::isxdigit(static_cast<unsigned char>(rest[i]))) return false;
  return rest.find_first_of("abcdef") == std::string::npos;
}

TEST(SearchDeviceRecord, Fields) {
  std::vector<uint8_t> r = Record("192.168.1.20", 8554, 1, -1, "server", 1);
  // The address's octets lie last one first.
  EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 4), (std::vector<uint8_t>{20, 1, 168, 192}));
  SearchDeviceRecord d = DecodeSearchDeviceRecord(r.data());
  EXPECT_EQ(IpToString(d.address), "192.168.1.20");
  EXPECT_EQ(d.rtspPort, 8554);
  EXPECT_EQ(d.type, 1);
  EXPECT_EQ(d.channelCount, -1);
  EXPECT_EQ(d.name, "server");
  EXPECT_EQ(d.macFlag, 1);

  struct Case {
    std::string field;
    std::string name;
  } names[] = {
      {std::string(100, 'n'), std::string(100, 'n')},                        // no zero byte: all 100
      {"\xe6\x91\x84\xe5\x83\x8f", "\xe6\x91\x84\xe5\x83\x8f"},              // UTF-8
      {"cam\xe6\x91", "cam"},                                                // a character cut by the sender
      {"\xc9\xe3\xcf\xf1\xbb\xfa", "\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba"},  // GBK
  };
  for (const Case& c : names)
    EXPECT_EQ(DecodeSearchDeviceRecord(Record("1.2.3.4", 1, 3, 0, c.field).data()).name, c.name);
}

// A sender as the search tool is: connect, write, shut its writing side,
// and stay until the client has closed.
class Sender {
 public:
  explicit Sender(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Sender() { close(fd_); }
  void Write(const std::vector<uint8_t>& bytes, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, bytes.size());
    ASSERT_EQ(send(fd_, bytes.data() + from, to - from, MSG_NOSIGNAL), static_cast<ssize_t>(to - from));
  }
  // Waits for the client's close (a reset when it left bytes unread);
  // false when it sent anything instead.
  bool Finish() {
    shutdown(fd_, SHUT_WR);
    char c;
    return recv(fd_, &c, 1, 0) <= 0;
  }
  // Waits until the client has read everything sent so far: the client's
  // end of the connection holds nothing unread in /proc/net/tcp.
  bool WaitUntilRead(uint16_t listenPort) {
    sockaddr_in self{};
    socklen_t length = sizeof self;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length);
    char key[64];
    std::snprintf(key, sizeof key, "0100007F:%04X 0100007F:%04X", listenPort, ntohs(self.sin_port));
    for (int i = 0; i < 5000; ++i) {
      const std::string table = test::ReadFile("/proc/net/tcp");
      const size_t at = table.find(key);
      if (at != std::string::npos && table.compare(at + std::strlen(key) + 4, 17, "00000000:00000000") == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  int fd_ = -1;
};

// Bounds waits that end as soon as what they wait for happens; only a
// failure reaches them.
constexpr uint32_t kFailureBoundMs = 20000;

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogDir();
    ASSERT_EQ(listener_.Start(), 1);
    ASSERT_NE(listener_.Port(), 0);
  }
  // Hands the bytes over in one write and returns the records received.
  std::vector<SearchDeviceRecord> HandOver(const std::vector<uint8_t>& bytes) { return HandOver(listener_, bytes); }
  static std::vector<SearchDeviceRecord> HandOver(CListenSearchSocket& listener, const std::vector<uint8_t>& bytes) {
    const size_t before = listener.HandledCount();
    Sender sender(listener.Port());
    sender.Write(bytes);
    EXPECT_TRUE(sender.Finish());
    EXPECT_TRUE(listener.WaitForHandled(before + 1, 10000));
    return listener.TakeRecords();
  }

  test::TempHome home_;
  std::shared_ptr<FakeWindow> window_ = FakeWindow::Create();
  std::vector<std::string> shown_;
  // The read bound is a failure bound here: a hand-over ends when its
  // sender closes, and a test that looks up its peer in a long socket table
  // between two writes must not have the rest cut off.
  CListenSearchSocket listener_{window_->Handle(), [this](const std::string& m) { shown_.push_back(m); },
                                CListenSearchSocket::Options{0, kFailureBoundMs}};
};

TEST_F(ListenerTest, WholeRecordsOfAHandOver) {
  struct Case {
    size_t bytes;
    size_t records;
  } cases[] = {{336, 3}, {340, 3}, {111, 0}, {0, 0}, {kMaxHandoverBytes + 112, 300}};
  std::vector<uint8_t> all = Records(301);
  all.resize(kMaxHandoverBytes + 112);
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(all.begin(), all.begin() + static_cast<long>(c.bytes));
    const std::vector<SearchDeviceRecord> got = HandOver(bytes);
    ASSERT_EQ(got.size(), c.records) << c.bytes;
    if (c.records) { EXPECT_EQ(got.back().name, "cam" + std::to_string(c.records)); }
  }
  // One message per hand-over that brought records.
  EXPECT_EQ(window_->Messages().size(), 3u);
  EXPECT_EQ(window_->Messages()[0].msg, WM_SEARCH_HANDOVER);
}

TEST_F(ListenerTest, HandOverSplitOverWrites) {
  const std::vector<uint8_t> bytes = Records(3);
  Sender sender(listener_.Port());
  // The first part ends inside a record; the listener reads it before the
  // rest exists.
  sender.Write(bytes, 0, 150);
  ASSERT_TRUE(sender.WaitUntilRead(listener_.Port()));
  sender.Write(bytes, 150, 200);
  ASSERT_TRUE(sender.WaitUntilRead(listener_.Port()));
  sender.Write(bytes, 200);
  ASSERT_TRUE(sender.Finish());
  ASSERT_TRUE(listener_.WaitForHandled(1, 10000));
  EXPECT_EQ(listener_.TakeRecords().size(), 3u);
}

TEST_F(ListenerTest, SilentSenderEndsAtTheBound) {
  // Here the bound is what ends the connection: a short one keeps the case
  // short.
  CListenSearchSocket listener(window_->Handle(), nullptr, CListenSearchSocket::Options{0, 300});
  ASSERT_EQ(listener.Start(), 1);
  Sender silent(listener.Port());
  ASSERT_TRUE(listener.WaitForHandled(1, 10000));
  EXPECT_TRUE(listener.TakeRecords().empty());
  std::string log;
  for (const auto& file : std::filesystem::directory_iterator(GetLogDir())) log += test::ReadFile(file.path());
  EXPECT_NE(log.find("Recv Device Failed!"), std::string::npos);
  // The listener goes on with the next one.
  EXPECT_EQ(HandOver(listener, Records(1)).size(), 1u);
}

TEST_F(ListenerTest, AnotherUsersSenderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "a sender of another user needs root";
  const uint16_t port = listener_.Port();
  const std::vector<uint8_t> bytes = Records(2);
  test::OtherUserProcess other([port, &bytes](const test::OtherUserProcess::Report& report) {
    Sender sender(port);
    sender.Write(bytes);
    report(sender.Finish() ? 1 : 0);
  });
  EXPECT_EQ(other.Next(), 1u);
  ASSERT_TRUE(listener_.WaitForHandled(1, 10000));
  EXPECT_TRUE(listener_.TakeRecords().empty());
  EXPECT_TRUE(window_->Messages().empty());
  // This user's own sender is taken as before.
  EXPECT_EQ(HandOver(bytes).size(), 2u);
}

TEST_F(ListenerTest, PortInUseIsShown) {
  CListenSearchSocket second(
      window_->Handle(), [this](const std::string& m) { shown_.push_back(m); },
      CListenSearchSocket::Options{listener_.Port(), 300});
  EXPECT_EQ(second.Start(), 0);
  EXPECT_EQ(shown_, (std::vector<std::string>{"failed to bind listen search socket"}));
}

// ---- devices from records and messages

class AdderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    store_ = std::make_unique<DeviceStore>(frame_);
    adder_ = std::make_unique<FoundDeviceAdder>(*store_);
  }
  void TearDown() override {
    adder_.reset();
    store_.reset();
    db::CloseSystemDb();
  }
  SearchDeviceRecord Rec(const char* address, int32_t port, int8_t type, int8_t channels, const std::string& name,
                         uint8_t mac = 0) {
    return DecodeSearchDeviceRecord(Record(address, port, type, channels, name, mac).data());
  }
  // The devices in ID order as "ID type name host:rtsp/http parent channel# mode".
  std::vector<std::string> Devices() {
    std::vector<std::string> out;
    for (const auto& [id, d] : store_->Devices())
      out.push_back(std::to_string(id) + " " + std::to_string(d->GetType()) + " " + d->GetName() + " " + d->GetHost() +
                    ":" + std::to_string(d->GetRtspPort()) + "/" + std::to_string(d->GetHttpPort()) + " p" +
                    std::to_string(d->GetParentID()) + " n" + std::to_string(d->GetChannelNum()) + " m" +
                    std::to_string(d->GetPlayStreamMode()));
    return out;
  }

  test::TempHome home_;
  FakeMainFrame frame_;
  std::unique_ptr<DeviceStore> store_;
  std::unique_ptr<FoundDeviceAdder> adder_;
};

TEST_F(AdderTest, ServersCamerasAndTheirChannels) {
  adder_->AddHandedOver({
      Rec("10.0.0.1", 554, 1, 0, "S0"), Rec("10.0.0.2", 8554, 1, 7, "S7"), Rec("10.0.0.3", 554, 1, -1, "Sm"),
      Rec("10.0.0.4", 554, 1, 4, "S4"), Rec("10.0.0.5", 554, 3, 0, "00-11-22-33-44-55", 1),
      Rec("10.0.0.6", 554, 2, 0, "channel"), Rec("10.0.0.7", 554, 4, 0, "decoder"),
      Rec("10.0.0.5", 554, 3, 0, "again"),  // the camera above is in the map by now
  });
  EXPECT_EQ(Devices(), (std::vector<std::string>{
                           "10 1 S0 10.0.0.1:554/80 p0 n0 m1",
                           "20 1 S7 10.0.0.2:8554/6554 p0 n0 m1",
                           "30 2 S7 Channel 1 10.0.0.2:8554/6554 p20 n0 m1",
                           "40 1 Sm 10.0.0.3:554/80 p0 n0 m1",
                           "50 2 Sm Channel 1 10.0.0.3:554/80 p40 n0 m1",
                           "60 1 S4 10.0.0.4:554/80 p0 n0 m1",
                           "70 2 S4 Channel 1 10.0.0.4:554/80 p60 n0 m1",
                           "80 2 S4 Channel 2 10.0.0.4:554/80 p60 n1 m1",
                           "90 2 S4 Channel 3 10.0.0.4:554/80 p60 n2 m1",
                           "100 2 S4 Channel 4 10.0.0.4:554/80 p60 n3 m1",
                           "110 3 10.0.0.5_00-11-22-33-44-55 10.0.0.5:554/80 p0 n0 m1",
                       }));
  const CIDevice* camera = store_->GetDevice(110);
  EXPECT_EQ(camera->GetUser(), "vorpa");
  EXPECT_EQ(camera->GetPassword(), "vorpa");
  EXPECT_EQ(camera->GetProtocol(), 1);
  EXPECT_EQ(camera->GetTransType(), 0);
  EXPECT_EQ(store_->GetDevice(60)->GetChannelCount(), 4);
  EXPECT_EQ(store_->GetDevice(10)->GetChannelCount(), 0);
  // Each stored device went into the tree and the list.
  EXPECT_EQ(frame_.Count("TreeAddDevice"), 5);
}

TEST_F(AdderTest, KnownAddressesByIpHostOnly) {
  DeviceInfo info;
  info.Host = "192.168.1.20";
  for (int hostType : {2, 1}) {
    info.HostType = hostType;
    info.ID = store_->TakeDeviceId();
    auto* existing = new CIPCamera(info);
    ASSERT_EQ(store_->InsertDevice(existing), 1);
    adder_->AddSearchedDevice(Rec("192.168.1.20", 554, 3, 0, "found"));
  }
  // Added beside the domain-named device, not beside the address one.
  EXPECT_EQ(store_->Devices().size(), 3u);
  EXPECT_EQ(store_->GetDevice(20)->GetName(), "found");
}

// Cameras behind one router share its address, each on its own RTSP port:
// such a camera was once dropped without a word because the address was
// known. Address and port together name a device, and a skipped one is
// said in the log pane.
TEST_F(AdderTest, KnownByAddressAndRtspPortAndSaidInTheLog) {
  adder_->AddHandedOver({Rec("192.168.1.20", 554, 3, 0, "first")});
  frame_.log.clear();
  adder_->AddHandedOver({Rec("192.168.1.20", 8554, 3, 0, "second"), Rec("192.168.1.20", 554, 3, 0, "again")});
  ASSERT_EQ(store_->Devices().size(), 2u);
  EXPECT_EQ(store_->GetDevice(20)->GetName(), "second");
  ASSERT_EQ(frame_.log.size(), 2u);  // the addition and the skip
  EXPECT_EQ(frame_.log[1].operation, "Not added ");
  EXPECT_EQ(frame_.log[1].detail, "Not added again 192.168.1.20:554: a device with this address and RTSP port exists");

  // The window message keys its devices the same way.
  adder_->OnMessage(WM_ADD_SEARCHED_DEVICE, StringToIp("192.168.1.20"), 8554 * 256 + 3 * 16);
  adder_->OnMessage(WM_ADD_SEARCHED_DEVICE, StringToIp("192.168.1.20"), 9554 * 256 + 3 * 16);
  EXPECT_EQ(store_->Devices().size(), 3u);
  ASSERT_EQ(frame_.log.size(), 4u);
  EXPECT_EQ(frame_.log[2].detail, "Not added 192.168.1.20:8554: a device with this address and RTSP port exists");
}

TEST_F(AdderTest, WindowMessages) {
  EXPECT_TRUE(adder_->OnMessage(WM_ADD_SEARCHED_DEVICE, StringToIp("10.0.0.8"), 554 * 256 + 1 * 16 + 3));
  EXPECT_TRUE(adder_->OnMessage(WM_ADD_SEARCHED_DEVICE, StringToIp("10.0.0.9"), 554 * 256 + 2 * 16 + 3));
  EXPECT_FALSE(adder_->OnMessage(WM_USER + 201, 0, 0));
  ASSERT_EQ(store_->Devices().size(), 4u);  // a server with three channels; type 2 adds nothing
  const CIDevice* server = store_->GetDevice(10);
  EXPECT_EQ(server->GetType(), kTypeDvs);
  EXPECT_EQ(server->GetRtspPort(), 554);
  EXPECT_EQ(server->GetChannelCount(), 3);
  EXPECT_EQ(server->GetPlayStreamMode(), 0);
  EXPECT_TRUE(IsRandomName(server->GetName(), "10.0.0.8")) << server->GetName();
  EXPECT_EQ(store_->GetDevice(40)->GetName(), server->GetName() + " Channel 3");

  // Port bits keep their sign; a count above 4 is one channel.
  adder_->AddFoundDevice(StringToIp("10.0.0.10"), 0xFFFFFF00u | (1 << 4) | 9);
  const CIDevice* odd = store_->GetDevice(50);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->GetRtspPort(), -1);
  EXPECT_EQ(odd->GetChannelCount(), 1);

  // A camera behind a relay server, even at an address already stored.
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(adder_->OnMessage(WM_AUTO_ADD_CAMERA, StringToIp("10.0.0.8"), StringToIp("172.16.0.1")));
  ASSERT_EQ(store_->Devices().size(), 8u);
  const CIDevice* camera = store_->GetDevice(80);
  EXPECT_EQ(camera->GetType(), kTypeIpCamera);
  EXPECT_EQ(camera->GetHost(), "10.0.0.8");
  EXPECT_EQ(camera->GetTransSvrHost(), "172.16.0.1");
  EXPECT_EQ(camera->GetTransType(), 1);
  EXPECT_EQ(camera->GetTransSvrPort(), 554);
  EXPECT_EQ(camera->GetRtspPort(), 554);
  EXPECT_EQ(camera->GetHttpPort(), 80);
  EXPECT_EQ(camera->GetPlayStreamMode(), 1);
  EXPECT_EQ(camera->GetUser(), "vorpa");
}

TEST_F(AdderTest, DefaultAccountIsASetting) {
  test::WriteFile(AutoAddAccountPath(), "installer\nsecret\n");
  FoundDeviceAdder adder(*store_);
  adder.AddSearchedDevice(Rec("10.0.0.1", 554, 3, 0, "cam"));
  EXPECT_EQ(store_->GetDevice(10)->GetUser(), "installer");
  EXPECT_EQ(store_->GetDevice(10)->GetPassword(), "secret");
}

TEST_F(AdderTest, HandOverReachesTheStore) {
  auto window = FakeWindow::Create();
  CListenSearchSocket listener(window->Handle(), nullptr, CListenSearchSocket::Options{0, 3000});
  ASSERT_EQ(listener.Start(), 1);
  Sender sender(listener.Port());
  sender.Write(Records(3));
  ASSERT_TRUE(sender.Finish());
  ASSERT_TRUE(window->WaitForMessages(1, 10000));
  EXPECT_EQ(window->Messages()[0].msg, WM_SEARCH_HANDOVER);
  adder_->AddHandedOver(listener.TakeRecords());
  EXPECT_EQ(store_->Devices().size(), 3u);
  EXPECT_EQ(store_->GetDevice(30)->GetName(), "cam3");
}

}  // namespace

// GBK's one-byte euro sign is three bytes of UTF-8: a name made only of it
// once outgrew the conversion buffer and came out empty.
TEST(SearchDeviceRecord, NameOfOneByteEuroSigns) {
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xe2\x82\xac";
  EXPECT_EQ(DecodeSearchDeviceRecord(Record("1.2.3.4", 1, 3, 0, std::string(100, '\x80')).data()).name, euros);
}
