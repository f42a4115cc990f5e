// The record file server engine on loopback, with the record player's own
// query client and download opening as its peer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionFlood.h"
#include "OVDepot.h"
#include "OVSocket.h"
#include "RecordDownload.h"
#include "RecordProtocol.h"
#include "QueryRecorder.h"
#include "RecordQuery.h"
#include "RecordText.h"
#include "RecordTree.h"
#include "StderrLines.h"
#include "TestSupport.h"

namespace {

using namespace vimra;
using namespace vimra::records;
using vimra::test::RecordName;
using vimra::test::WriteRecord;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

struct Notice {
  bool logout = false;
  uint32_t kind = 0;
  std::string text;
  std::string address;
};

using test::QueryRecorder;

class DepotServer : public ::testing::Test, public IRecClientLoginCallback {
 protected:
  void SetUp() override {
    const auto roots = test::MakeRecordRoots(home_.path(), disks_.path(), "DE");
    d_ = roots[0];
    e_ = roots[1];
    front_ = RecordName("Front door", "10.1.1.20", 554, 1, 2012, 5, 1, 10, 20, 30);
    content_ = RandomBytes(3 * 1024 * 1024 + 17, 1);
    WriteRecord(d_, "Normal", "2012-05-01", front_, content_);
    WriteRecord(d_, "Normal", "2012-05-01", RecordName("Back", "10.1.1.21", 554, 2, 2012, 5, 1, 11, 0, 0));
    WriteRecord(d_, "Alarm", "2012-05-01", RecordName("Front door", "10.1.1.20", 554, 1, 2012, 5, 1, 10, 45, 0));
    WriteRecord(e_, "Normal", "2012-05-01", RecordName("Front door", "10.1.1.20", 554, 3, 2012, 5, 1, 12, 0, 0));
    depot_.SetClientLoginCB(this);
    ASSERT_NE(depot_.StartService(0, "127.0.0.1"), 0);
    port_ = depot_.ServicePort();
    ASSERT_NE(port_, 0);
  }

  void TearDown() override { depot_.StopService(); }

  int32_t OnClientRequest(void* client, const RecClientRequest* request) override {
    Notice n;
    n.kind = request->kind;
    n.text = Utf16ToUtf8(std::u16string(request->text));
    return Record(client, n);
  }
  int32_t OnClientLogout(void* client) override {
    Notice n;
    n.logout = true;
    return Record(client, n);
  }
  int32_t Record(void* client, Notice n) {
    char address[128];
    uint16_t port = 0;
    if (!depot_.GetClientAddr(client, address, &port)) return 0;
    n.address = address;
    std::lock_guard<std::mutex> lock(mu_);
    notices_.push_back(n);
    cv_.notify_all();
    return 1;
  }
  bool WaitNotices(size_t count) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, QueryRecorder::kBound, [&] { return notices_.size() >= count; });
  }
  std::vector<Notice> Notices() {
    std::lock_guard<std::mutex> lock(mu_);
    return notices_;
  }

  std::string Path(char letter, const char* kind, const std::string& name) {
    return std::string(1, letter) + ":\\Record\\" + kind + "\\2012-05-01\\" + name;
  }

  // Requests a file on an open connection; the size, then the bytes read.
  std::optional<std::string> Download(COVSocket& s, const std::string& path) {
    const auto size = replayer::RequestRecordDownload(s, 2, path, 10000);
    if (!size) return std::nullopt;
    std::string bytes(*size, '\0');
    if (*size && s.BlockRecv(bytes.data(), static_cast<int>(bytes.size()), 10000) != static_cast<int>(*size))
      return std::nullopt;
    return bytes;
  }

  test::TempHome home_;
  test::TempDir disks_;
  std::string d_, e_, front_, content_;
  COVDepot depot_;
  uint16_t port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Notice> notices_;  // guarded by mu_
};

TEST_F(DepotServer, SearchOverTwoRootsAnswersWithDrivePaths) {
  QueryRecorder rec;
  {
    replayer::RecordQueryClient client(&rec);
    RecQueryRequest q;
    q.text = "front";
    q.start = OleDateFromFields({2012, 5, 1, 0, 0, 0});
    q.end = OleDateFromFields({2012, 5, 1, 23, 59, 59});
    ASSERT_EQ(client.StartRemoteQuery("127.0.0.1", q, port_), replayer::QueryStart::Started);
    ASSERT_TRUE(rec.WaitEnd());
  }
  EXPECT_EQ(rec.end->reason, replayer::QueryEndReason::Completed);
  ASSERT_EQ(rec.results.size(), 3u);
  EXPECT_EQ(rec.results[0].path, Path('D', "Normal", front_));
  EXPECT_EQ(rec.results[0].size, content_.size());
  EXPECT_EQ(rec.results[1].fileType, kFileTypeAlarm);
  EXPECT_EQ(rec.results[2].path.substr(0, 3), "E:\\");
  EXPECT_EQ(rec.results[2].channel, 3u);

  // The host heard of the search and, once the player closed, of the logout.
  ASSERT_TRUE(WaitNotices(2));
  const auto notices = Notices();
  EXPECT_FALSE(notices[0].logout);
  EXPECT_EQ(notices[0].kind, kRecRequestSearch);
  EXPECT_EQ(notices[0].text, "front");
  EXPECT_EQ(notices[0].address, "127.0.0.1");
  EXPECT_TRUE(notices[1].logout);
  EXPECT_EQ(notices[1].address, "127.0.0.1");
}

TEST_F(DepotServer, DownloadIsTheFileByteForByte) {
  COVSocket s;
  ASSERT_EQ(s.Connect("127.0.0.1", port_, 5000), 0);
  const auto bytes = Download(s, Path('D', "Normal", front_));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(*bytes == content_);
  ASSERT_TRUE(WaitNotices(1));
  EXPECT_EQ(Notices()[0].kind, kRecRequestDownload);
  EXPECT_EQ(Notices()[0].text, Path('D', "Normal", front_));
}

TEST_F(DepotServer, PathsOutsideTheRecordFoldersGetSizeZero) {
  const std::string day = d_ + "/Record/Normal/2012-05-01/";
  test::WriteFile(d_ + "/secret.h264", "secret");
  test::WriteFile(disks_.file("outside.h264"), "outside");
  test::WriteFile(day + "notes.txt", "notes");
  ASSERT_EQ(symlink(disks_.file("outside.h264").c_str(), (day + "leave(1.1.1.1_554)_1_x.h264").c_str()), 0);
  ASSERT_EQ(symlink("/etc/hostname", (day + "etc.h264").c_str()), 0);
  const std::string refused[] = {
      "D:\\Record\\Normal\\..\\..\\secret.h264",                      // traversal to the root
      "D:\\Record\\Normal\\..\\..\\..\\outside.h264",                 // and beyond it
      "D:\\Record\\Normal\\2012-05-01\\leave(1.1.1.1_554)_1_x.h264",  // a link out of the root
      "D:\\Record\\Normal\\2012-05-01\\etc.h264",
      "D:\\Record\\Normal\\2012-05-01\\notes.txt",  // not a record
      "D:\\Record\\Normal\\2012-05-01",             // a folder
      "D:\\Record\\Normal\\2012-05-01\\missing.h264",
      day + front_,                                 // an absolute path, even to a record
      "Q:\\Record\\Normal\\2012-05-01\\" + front_,  // a letter without a root
      "Record\\Normal\\2012-05-01\\" + front_,
      "",
  };
  COVSocket s;
  ASSERT_EQ(s.Connect("127.0.0.1", port_, 5000), 0);
  for (const std::string& path : refused) {
    const auto size = replayer::RequestRecordDownload(s, 2, path, 10000);
    ASSERT_TRUE(size.has_value()) << path;
    EXPECT_EQ(*size, 0u) << path;
  }
  // The same connection still serves what is allowed, also through "..".
  const auto bytes = Download(s, "D:\\Record\\Alarm\\..\\Normal\\2012-05-01\\" + front_);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), content_.size());
}

TEST_F(DepotServer, AClientLeavingMidDownloadLeavesOthersServed) {
  const std::string big = RandomBytes(32 * 1024 * 1024, 2);
  const std::string name = RecordName("Big", "10.1.1.30", 554, 1, 2012, 5, 1, 13, 0, 0);
  WriteRecord(d_, "Normal", "2012-05-01", name, big);

  // A stalls without reading: its server thread is stuck sending.
  auto stalled = std::make_unique<COVSocket>();
  ASSERT_EQ(stalled->Connect("127.0.0.1", port_, 5000), 0);
  const auto size = replayer::RequestRecordDownload(*stalled, 2, Path('D', "Normal", name), 10000);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, big.size());

  COVSocket other;
  ASSERT_EQ(other.Connect("127.0.0.1", port_, 5000), 0);
  const auto first = Download(other, Path('D', "Normal", front_));
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(*first == content_);

  // A goes with most of the file unread; the server notices and logs it out.
  char some[1024];
  ASSERT_EQ(stalled->BlockRecv(some, sizeof some, 10000), static_cast<int>(sizeof some));
  stalled.reset();
  ASSERT_TRUE(WaitNotices(3));  // two downloads, then A's logout
  const auto notices = Notices();
  EXPECT_TRUE(notices[2].logout);

  const auto second = Download(other, Path('D', "Normal", name));
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(*second == big);
}

// Raw exchanges: a cancel in the same write as its query, commands the
// server does not know, a length beyond the protocol.
class RawClient {
 public:
  // `receiveBuffer` > 0 makes the client's socket buffer that small.
  explicit RawClient(uint16_t port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::vector<uint8_t>& bytes) { send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Exactly n bytes, or fewer when the server closed.
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
      const ssize_t r = recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::vector<uint8_t> Header(uint32_t length, uint32_t command) {
  const auto h = EncodeRecMsgHeader({length, command});
  return {h.begin(), h.end()};
}

TEST_F(DepotServer, ACancelStopsTheSearchWhichStillEnds) {
  for (int i = 0; i < 300; ++i)
    WriteRecord(d_, "Normal", "2012-05-02", RecordName("Many", "10.1.1.40", 554, 1, 2012, 5, 2, i / 60, i % 60, 0));
  RawClient c(port_);
  ASSERT_TRUE(c.connected());
  RecQueryRequest q;
  q.start = OleDateFromFields({2012, 5, 1, 0, 0, 0});
  q.end = OleDateFromFields({2012, 5, 2, 23, 59, 59});
  std::vector<uint8_t> both = BuildQueryMessage(q);
  const auto cancel = Header(0, REC_CMD_CANCEL);
  both.insert(both.end(), cancel.begin(), cancel.end());
  c.Send(both);
  size_t results = 0;
  for (;;) {
    const auto h = c.Read(kRecMsgHeaderSize);
    ASSERT_EQ(h.size(), kRecMsgHeaderSize);
    const RecMsgHeader header = DecodeRecMsgHeader(h.data());
    if (header.command == REC_CMD_END) break;
    ASSERT_EQ(header.command, REC_CMD_RESULT);
    ASSERT_EQ(c.Read(header.length).size(), kRecFileEntrySize);
    ++results;
  }
  EXPECT_LT(results, 300u);
}

TEST_F(DepotServer, UnknownCommandsAreSkippedAndAnOversizedLengthEndsTheConnection) {
  RawClient c(port_);
  ASSERT_TRUE(c.connected());
  std::vector<uint8_t> out = Header(4, 555);
  out.insert(out.end(), {'a', 'b', 'c', 'd'});
  const auto download = Header(kRecDownloadRequestSize, REC_CMD_DOWNLOAD);
  out.insert(out.end(), download.begin(), download.end());
  const auto request = EncodeRecDownloadRequest({2, Path('E', "Normal", "missing.h264")});
  out.insert(out.end(), request.begin(), request.end());
  c.Send(out);
  EXPECT_EQ(c.Read(4), std::vector<uint8_t>(4, 0));  // in step: the answer to the download

  c.Send(Header(1u << 20, 555));
  EXPECT_TRUE(c.Read(1).empty());  // closed by the server
  ASSERT_TRUE(WaitNotices(2));
  EXPECT_TRUE(Notices()[1].logout);
}

// Waits for the server to close the connection: true at its close, false
// when the socket's time-out passes first.
bool ClosedByServer(int fd) {
  char byte;
  for (;;) {
    const ssize_t n = recv(fd, &byte, 1, 0);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
  }
}

TEST_F(DepotServer, AConnectionIdleOrWithHalfARequestIsEnded) {
  serving::ConnectionLimits limits = COVDepot::DefaultConnectionLimits();
  limits.idleMs = 300;
  limits.requestMs = 300;
  depot_.SetConnectionLimits(limits);
  std::vector<uint8_t> halfQuery = Header(kRecQueryRequestSize, REC_CMD_QUERY);
  halfQuery.resize(halfQuery.size() + kRecQueryRequestSize / 2);
  const struct {
    const char* what;
    std::vector<uint8_t> sent;
  } cases[] = {
      {"nothing", {}},
      {"half a header", {1, 2, 3, 4}},
      {"a query's header and half of it", halfQuery},
  };
  for (const auto& c : cases) {
    const int fd = test::ConnectFrom(port_, "127.0.0.1");
    ASSERT_GE(fd, 0);
    send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByServer(fd)) << c.what;
    close(fd);
  }
  // Each was logged out.
  ASSERT_TRUE(WaitNotices(3));
  for (const Notice& n : Notices()) EXPECT_TRUE(n.logout);
}

TEST_F(DepotServer, AnswersItsClientNeverReadsEndWithinTheIdleTime) {
  // Each more than the two sockets' buffers hold, however far the kernel
  // enlarges them: a file, and the results of a query (552 bytes a record).
  const std::string big = RecordName("Big", "10.1.1.30", 554, 1, 2012, 5, 1, 13, 0, 0);
  WriteRecord(d_, "Normal", "2012-05-01", big, std::string(16 * 1024 * 1024, 'x'));
  const std::string day = e_ + "/Record/Normal/2012-05-02";
  std::filesystem::create_directories(day);
  for (int i = 0; i < 9000; ++i) {
    const std::string name = RecordName("Many", "10.1.1.31", 554, 1, 2012, 5, 2, i / 3600, i / 60 % 60, i % 60);
    const int file = open((day + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name;
    close(file);
  }
  std::vector<uint8_t> download = Header(kRecDownloadRequestSize, REC_CMD_DOWNLOAD);
  const auto path = EncodeRecDownloadRequest({2, Path('D', "Normal", big)});
  download.insert(download.end(), path.begin(), path.end());
  RecQueryRequest q;
  q.text = "Many";
  q.start = OleDateFromFields({2012, 5, 2, 0, 0, 0});
  q.end = OleDateFromFields({2012, 5, 2, 23, 59, 59});
  const struct {
    const char* what;
    std::vector<uint8_t> request;
    uint32_t kind;
  } cases[] = {
      {"a download", download, kRecRequestDownload},
      {"a query", BuildQueryMessage(q), kRecRequestSearch},
  };
  // The kernel enlarged the send buffer while the client read nothing, and
  // a 60 s limit on the send's progress ended such a client only after
  // four times that; what counts is that it acknowledges nothing.
  constexpr int kIdleMs = 2000;
  serving::ConnectionLimits limits = COVDepot::DefaultConnectionLimits();
  limits.idleMs = kIdleMs;
  depot_.SetConnectionLimits(limits);
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(port_, 4096);
    ASSERT_TRUE(client.connected());
    client.Send(c.request);
    ASSERT_EQ(client.Read(4).size(), 4u);
    // Nothing more is read: the server gives the connection up.
    const auto stalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitNotices(seen + 2));
    const auto took = std::chrono::steady_clock::now() - stalled;
    EXPECT_EQ(Notices()[seen].kind, c.kind);
    EXPECT_TRUE(Notices()[seen + 1].logout);
    EXPECT_LT(took, std::chrono::milliseconds(kIdleMs + 3000))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    seen += 2;
  }
}

TEST_F(DepotServer, AnEndedSessionGivesItsSocketBackAtOnce) {
  const size_t before = test::OpenDescriptors();
  for (int i = 0; i < 3; ++i) {
    RawClient c(port_);
    ASSERT_TRUE(c.connected());
    std::vector<uint8_t> request = Header(kRecDownloadRequestSize, REC_CMD_DOWNLOAD);
    const auto path = EncodeRecDownloadRequest({2, Path('E', "Normal", "missing.h264")});
    request.insert(request.end(), path.begin(), path.end());
    c.Send(request);
    EXPECT_EQ(c.Read(4), std::vector<uint8_t>(4, 0));
  }
  // Three downloads and three logouts; no client came after them.
  ASSERT_TRUE(WaitNotices(6));
  EXPECT_TRUE(test::WaitUntil([&] { return test::OpenDescriptors() <= before; }))
      << test::OpenDescriptors() << " descriptors, " << before << " before";
}

TEST_F(DepotServer, TheRefusalsOfABurstAreCountedWhenItEnds) {
  serving::ConnectionLimits limits = COVDepot::DefaultConnectionLimits();
  limits.perAddress = 1;
  limits.refusalLogMs = 1000;
  depot_.SetConnectionLimits(limits);
  RawClient held(port_);
  ASSERT_TRUE(held.connected());
  std::vector<uint8_t> request = Header(kRecDownloadRequestSize, REC_CMD_DOWNLOAD);
  const auto path = EncodeRecDownloadRequest({2, Path('E', "Normal", "missing.h264")});
  request.insert(request.end(), path.begin(), path.end());
  held.Send(request);
  ASSERT_EQ(held.Read(4), std::vector<uint8_t>(4, 0));
  test::StderrLines log;
  for (int i = 0; i < 3; ++i) {
    const int fd = test::ConnectFrom(port_, "127.0.0.1");
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ClosedByServer(fd));
    close(fd);
  }
  // The first refusal is written at once; the other two once the burst is
  // over, though no connection came after it.
  EXPECT_TRUE(log.WaitFor("that address holds 1 connections"));
  EXPECT_TRUE(log.WaitFor("2 more connections refused since the last line")) << log.Taken();
}

// Sends a query from `from` until one is answered (its end arrives) or the
// deadline passes; a connection the server refuses is tried again.
bool QueryAnswered(uint16_t port, const char* from, serving::Deadline deadline) {
  RecQueryRequest q;
  q.text = "nobody";
  const std::vector<uint8_t> query = BuildQueryMessage(q);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = test::ConnectFrom(port, from);
    if (fd < 0) {
      // This process may be out of descriptors a moment longer.
      std::this_thread::yield();
      continue;
    }
    send(fd, query.data(), query.size(), MSG_NOSIGNAL);
    uint8_t bytes[kRecMsgHeaderSize];
    size_t got = 0;
    while (got < sizeof bytes && serving::WaitReadable(fd, deadline)) {
      const ssize_t n = recv(fd, bytes + got, sizeof bytes - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(fd);
    if (got == sizeof bytes) return DecodeRecMsgHeader(bytes).command == REC_CMD_END;
  }
  return false;
}

TEST(DepotCrowd, AfterAFloodOfIdleConnectionsClosesTheServerAnswersAtOnce) {
  test::TempHome home;
  test::OpenDescriptors();  // opens its own descriptor while there are some
  const struct {
    const char* what;
    rlim_t descriptors;
    size_t connections;
    bool limited;
  } cases[] = {
      // The limits keep descriptors free, for other addresses too.
      {"limited", 1024, 1100, true},
      // Without them the server runs out, and still recovers.
      {"unlimited", 192, 240, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ScopedDescriptorLimit lower(c.descriptors);
    COVDepot depot;
    if (!c.limited) depot.SetConnectionLimits({100000, 100000, 60000, 10000});
    ASSERT_NE(depot.StartService(0, "127.0.0.1"), 0);
    const size_t before = test::OpenDescriptors();
    test::ConnectionFlood flood(depot.ServicePort(), c.connections);
    ASSERT_EQ(flood.Connected(), c.connections);
    if (c.limited) {
      EXPECT_TRUE(QueryAnswered(depot.ServicePort(), "127.0.0.2", serving::DeadlineIn(20000)));
    } else {
      ASSERT_TRUE(test::WaitUntil([&] { return test::OpenDescriptors() + 4 >= c.descriptors; }));
    }
    // Each session ends with its connection and is freed then, long before
    // its idle time, and the server answers again.
    flood.Close();
    EXPECT_TRUE(test::WaitUntil([&] { return test::OpenDescriptors() <= before; }))
        << test::OpenDescriptors() << " descriptors, " << before << " before";
    EXPECT_TRUE(QueryAnswered(depot.ServicePort(), "127.0.0.1", serving::DeadlineIn(20000)));
    depot.StopService();
  }
}

TEST(DepotCrowd, AFewBusyAddressesLeaveANewAddressServed) {
  test::TempHome home;
  test::OpenDescriptors();  // opens its own descriptor while there are some
  // The server's limits follow from the descriptors it may hold.
  const test::ScopedDescriptorLimit lower(1024);
  COVDepot depot;
  ASSERT_NE(depot.StartService(0, "127.0.0.1"), 0);
  // Fifteen addresses, each with the most connections one address may hold.
  std::vector<std::unique_ptr<test::ConnectionFlood>> floods;
  for (int i = 1; i <= 15; ++i) {
    const std::string from = "127.0.0." + std::to_string(i);
    floods.push_back(std::make_unique<test::ConnectionFlood>(depot.ServicePort(), 32, from.c_str()));
    ASSERT_EQ(floods.back()->Connected(), 32u) << from;
  }
  EXPECT_TRUE(QueryAnswered(depot.ServicePort(), "127.0.0.100", serving::DeadlineIn(20000)));
}

TEST(DepotCrowd, UnderAThreadLimitBusyAddressesLeaveANewAddressServed) {
  if (geteuid() != 0) GTEST_SKIP() << "the server runs as a user of its own, which needs root";
  test::TempHome home;
  const struct {
    const char* what;
    bool capsFromBudgets;
    const char* logged;
  } cases[] = {
      // The caps leave threads for the sessions of a new address.
      {"caps from the budgets", true, "the rest is kept for addresses that hold fewer than 4"},
      // Caps beyond what the process may start: the sessions whose thread
      // cannot start are refused, and the log says so.
      {"caps beyond the threads", false, "refused: no thread could be started for it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::StderrLines log;
    std::vector<std::string> program = {LIMITED_SERVER, "depot"};
    if (!c.capsFromBudgets) program.push_back("--unbounded");
    test::ThreadLimitedServer server(200, program);
    if (!server.NotRun().empty())
      GTEST_SKIP() << "the server cannot run as a user of its own here: " << server.NotRun();
    ASSERT_NE(server.Port(), 0) << "the server printed no port; it ended with status " << server.End();
    // Seven addresses, each with the most one address may hold: more
    // sessions than the server may start threads.
    std::vector<std::unique_ptr<test::ConnectionFlood>> floods;
    for (int i = 1; i <= 7; ++i) {
      const std::string from = "127.0.0." + std::to_string(i);
      floods.push_back(std::make_unique<test::ConnectionFlood>(server.Port(), 32, from.c_str()));
      ASSERT_EQ(floods.back()->Connected(), 32u) << from;
    }
    if (c.capsFromBudgets) { EXPECT_TRUE(QueryAnswered(server.Port(), "127.0.0.100", serving::DeadlineIn(20000))); }
    EXPECT_TRUE(log.WaitFor(c.logged)) << log.Taken();
    // It stops cleanly, also out of threads.
    EXPECT_EQ(server.End(), 0);
  }
}

TEST(Depot, ListenAddressesAndRestarts) {
  COVDepot depot;
  EXPECT_EQ(depot.StartService(0, "(0.0.0.0)Any"), 0);  // not an address
  EXPECT_EQ(depot.ServicePort(), 0);
  ASSERT_NE(depot.StartService(0, ""), 0);  // every address
  EXPECT_EQ(depot.StartService(0, ""), 0);  // already running
  char address[128];
  uint16_t port = 0;
  int unknown = 0;
  EXPECT_EQ(depot.GetClientAddr(&unknown, address, &port), 0);
  depot.StopService();
  EXPECT_EQ(depot.ServicePort(), 0);
  ASSERT_NE(depot.StartService(0, "127.0.0.1"), 0);
  COVSocket s;
  EXPECT_EQ(s.Connect("127.0.0.1", depot.ServicePort(), 5000), 0);
}

}  // namespace
