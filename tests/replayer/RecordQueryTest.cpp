// The record player's query client against a scripted record server on
// loopback, and its local search worker.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "RecordProtocol.h"
#include "LoopbackSocket.h"
#include "QueryRecorder.h"
#include "RecordQuery.h"
#include "RecordText.h"
#include "RecordTree.h"
#include "TestSupport.h"

namespace {

using namespace vimra::records;
using std::chrono::milliseconds;
using vimra::replayer::QueryEnd;
using vimra::replayer::QueryEndReason;
using vimra::replayer::QueryStart;
using vimra::replayer::QueryTimeouts;
using vimra::replayer::RecordQueryClient;

constexpr auto kBound = vimra::test::QueryRecorder::kBound;

using vimra::test::ReadExact;

// MSG_NOSIGNAL turns a send to a closed client into an error return instead of a SIGPIPE that
// would end the test run. The result is ignored, since scripts keep writing whatever the client
// does.
void SendBytes(int fd, const void* data, size_t length) { send(fd, data, length, MSG_NOSIGNAL); }

// A header is the encoded pair of payload length and command, written as one send.
void SendHeader(int fd, uint32_t length, uint32_t command) {
  const auto h = EncodeRecMsgHeader({length, command});
  SendBytes(fd, h.data(), h.size());
}

// A result is a header declaring kRecFileEntrySize bytes, followed by exactly that many bytes of
// the encoded entry.
void SendEntry(int fd, const RecFileEntry& e) {
  SendHeader(fd, kRecFileEntrySize, REC_CMD_RESULT);
  const auto bytes = EncodeRecFileEntry(e);
  SendBytes(fd, bytes.data(), bytes.size());
}

// Channel n and size 1000·n tell the entries apart in the checks. Start and end are 60 seconds
// apart.
RecFileEntry Entry(int n) {
  RecFileEntry e;
  e.path = "D:\\Record\\Normal\\2012-05-01\\Gate(10.0.0.5_554)_" + std::to_string(n) + "_2012_05_01_10_20_30.h264";
  e.fileType = 1;
  e.remote = 0;  // the player marks it remote whatever the server says
  e.channel = static_cast<uint32_t>(n);
  e.start = 1335867630;
  e.end = 1335867690;
  e.size = 1000u * static_cast<uint32_t>(n);
  return e;
}

// Accepts one connection on 127.0.0.1, reads the 820 query bytes, then runs
// the script with the connection; closes it when the script returns.
class FakeRecServer {
 public:
  using Script = std::function<void(int fd)>;

  // ListenLoopback sets the port, which the test passes to the client before the thread's accept
  // returns.
  explicit FakeRecServer(Script script) {
    listen_ = vimra::test::ListenLoopback(&port_);
    thread_ = std::thread([this, script = std::move(script)] {
      const int fd = accept(listen_, nullptr, nullptr);
      // accept fails once the destructor shuts the listening socket, so a server whose client
      // never connected still ends its thread.
      if (fd < 0) return;
      {
        std::lock_guard<std::mutex> lock(mu_);
        conn_ = fd;
      }
      query.resize(kRecMsgHeaderSize + kRecQueryRequestSize);
      // The script runs only if the full header and request arrived. Otherwise the connection is
      // closed without a reply.
      if (ReadExact(fd, query.data(), query.size())) script(fd);
      std::lock_guard<std::mutex> lock(mu_);
      // conn_ is closed and reset under the lock, so the destructor never shuts down a descriptor
      // that has already been closed.
      close(conn_);
      conn_ = -1;
    });
  }

  // shutdown wakes a thread blocked in accept or in a script's read, so join returns. The
  // listening socket is closed only after the thread is done with it.
  ~FakeRecServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      shutdown(listen_, SHUT_RDWR);
      if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
    }
    thread_.join();
    close(listen_);
  }

  uint16_t port() const { return port_; }
  std::vector<uint8_t> query;  // written by the server thread before the script runs

 private:
  int listen_ = -1;
  uint16_t port_ = 0;
  std::mutex mu_;
  int conn_ = -1;  // guarded by mu_
  std::thread thread_;
};

// Waits until the peer closes (the client's socket goes at the end).
void WaitForClose(int fd) {
  uint8_t scrap[64];
  // Each byte read is thrown away. The loop ends when a read fails, which happens on the peer's
  // close or when the read's time bound runs out.
  while (ReadExact(fd, scrap, 1, 10000)) {}
}

using Recorder = vimra::test::QueryRecorder;

// The range covers the whole of May 2012. The text is searched by name.
RecQueryRequest NameQuery(const std::string& text) {
  RecQueryRequest q;
  q.mode = kSearchByName;
  q.text = text;
  q.start = OleDateFromFields({2012, 5, 1, 0, 0, 0});
  q.end = OleDateFromFields({2012, 5, 31, 23, 59, 59});
  return q;
}

TEST(RecordQuery, EntriesUntilTheEndMessageAreListedAsRemote) {
  FakeRecServer server([](int fd) {
    for (int i = 1; i <= 3; ++i) SendEntry(fd, Entry(i));
    SendHeader(fd, 0, REC_CMD_END);
    WaitForClose(fd);
  });
  Recorder rec;
  RecordQueryClient client(&rec);
  // The tag set here must appear in the request, as the comparison with BuildQueryMessage below
  // shows.
  client.SetClientTag(9);
  ASSERT_EQ(client.StartRemoteQuery("127.0.0.1", NameQuery("Gate"), server.port()), QueryStart::Started);
  ASSERT_TRUE(rec.WaitEnd());
  EXPECT_EQ(rec.end->reason, QueryEndReason::Completed);
  EXPECT_FALSE(rec.end->ShowConnectionFailure());
  // A name query with text reports kind 2. The empty-text queries in the next test report kind 0.
  EXPECT_EQ(rec.startedKind, 2);
  EXPECT_EQ(rec.startedText, "Gate");
  ASSERT_EQ(rec.results.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rec.results[i].remote, 1u);
    EXPECT_EQ(rec.results[i].path, Entry(static_cast<int>(i) + 1).path);
    EXPECT_EQ(rec.results[i].size, Entry(static_cast<int>(i) + 1).size);
  }
  // What went out: the request with this client's tag.
  RecQueryRequest sent = NameQuery("Gate");
  sent.clientTag = 9;
  // The server thread filled query before its script sent anything, so it is complete once the end
  // has come.
  EXPECT_EQ(server.query, BuildQueryMessage(sent));
  EXPECT_EQ(client.ServerPort(), server.port());
  EXPECT_FALSE(client.IsRunning());
}

TEST(RecordQuery, HowAQueryEnds) {
  struct Case {
    const char* what;
    FakeRecServer::Script script;
    QueryEndReason reason;
    size_t rows;
    bool connectionMessage;
    bool silent = false;
  } cases[] = {
      {"end at once",
       [](int fd) {
         SendHeader(fd, 0, REC_CMD_END);
         WaitForClose(fd);
       },
       QueryEndReason::Completed, 0, false},
      {"close without the end message", [](int fd) { SendEntry(fd, Entry(1)); }, QueryEndReason::Lost, 1, true},
      {"a short entry",
       [](int fd) {
         SendEntry(fd, Entry(1));
         // The header promises a whole entry, but only 7 bytes come before the close. This ends as
         // ShortEntry without the connection message.
         SendHeader(fd, kRecFileEntrySize, REC_CMD_RESULT);
         SendBytes(fd, "partial", 7);
       },
       QueryEndReason::ShortEntry, 1, false},
      {"an unknown command's payload is skipped",
       [](int fd) {
         // Command 200 is not one the client handles. Its 5 payload bytes are read past, so the
         // entry after it is still parsed.
         SendHeader(fd, 5, 200);
         SendBytes(fd, "hello", 5);
         SendEntry(fd, Entry(2));
         SendHeader(fd, 3, REC_CMD_END);  // a payload on the end message too
         SendBytes(fd, "abc", 3);
         WaitForClose(fd);
       },
       QueryEndReason::Completed, 1, false},
      {"a length beyond any message",
       [](int fd) {
         // A declared length of 2^30 bytes is refused rather than read, and the query ends as
         // lost.
         SendHeader(fd, 1u << 30, 200);
         WaitForClose(fd);
       },
       QueryEndReason::Lost, 0, true},
      {"silence past the time-out", [](int fd) { WaitForClose(fd); }, QueryEndReason::Lost, 0, true, true},
  };
  // Each case gets its own server, recorder and client, so no state passes from one case to the
  // next.
  for (Case& c : cases) {
    FakeRecServer server(c.script);
    Recorder rec;
    // Only the silent server's query ends by a time-out, so only it gets
    // short ones: a server that answers may take longer on a busy machine.
    RecordQueryClient client(&rec, c.silent ? QueryTimeouts{5000, 300, 300} : QueryTimeouts{});
    ASSERT_EQ(client.StartRemoteQuery("127.0.0.1", NameQuery(""), server.port()), QueryStart::Started) << c.what;
    ASSERT_TRUE(rec.WaitEnd()) << c.what;
    EXPECT_EQ(rec.end->reason, c.reason) << c.what;
    EXPECT_EQ(rec.results.size(), c.rows) << c.what;
    EXPECT_EQ(rec.end->ShowConnectionFailure(), c.connectionMessage) << c.what;
    EXPECT_EQ(rec.startedKind, 0) << c.what;
  }
}

TEST(RecordQuery, CancelSendsTheStopAndTheEndMessageStillEndsTheQuery) {
  std::promise<std::vector<uint8_t>> cancelBytes;
  FakeRecServer server([&](int fd) {
    SendEntry(fd, Entry(1));
    // The server reads exactly one header, the cancel message, and hands those bytes to the test
    // through the promise.
    std::vector<uint8_t> got(kRecMsgHeaderSize);
    if (!ReadExact(fd, got.data(), got.size())) got.clear();
    cancelBytes.set_value(got);
    SendHeader(fd, 0, REC_CMD_END);
    WaitForClose(fd);
  });
  Recorder rec;
  RecordQueryClient client(&rec);
  ASSERT_EQ(client.StartRemoteQuery("127.0.0.1", NameQuery(""), server.port()), QueryStart::Started);
  ASSERT_TRUE(rec.WaitResults(1));
  // One runs at a time.
  EXPECT_EQ(client.StartRemoteQuery("127.0.0.1", NameQuery(""), server.port()), QueryStart::Refused);
  EXPECT_FALSE(client.StartLocalSearch({}));
  client.CancelQuery();
  ASSERT_TRUE(rec.WaitEnd());
  // The cancel only asks the server to stop. The query still ends when the server's end message
  // arrives, so the reason is Completed.
  EXPECT_EQ(rec.end->reason, QueryEndReason::Completed);
  const auto cancel = EncodeRecMsgHeader({0, REC_CMD_CANCEL});
  EXPECT_EQ(cancelBytes.get_future().get(), std::vector<uint8_t>(cancel.begin(), cancel.end()));
}

TEST(RecordQuery, NothingStartsWithoutAServer) {
  Recorder rec;
  RecordQueryClient client(&rec);
  // An empty host is refused before any connection is tried. The next two starts fail at the
  // connect.
  EXPECT_EQ(client.StartRemoteQuery("", NameQuery(""), 9000), QueryStart::Refused);
  EXPECT_EQ(client.StartRemoteQuery("127.0.0.1", NameQuery(""), vimra::test::ClosedLoopbackPort()),
            QueryStart::ConnectFailed);
  EXPECT_EQ(client.StartRemoteQuery(std::string(1100, '1'), NameQuery(""), 9000), QueryStart::ConnectFailed);
  EXPECT_FALSE(client.IsRunning());
  // A start that does not begin reports through its return value alone; the listener gets no end.
  EXPECT_FALSE(rec.end.has_value());
}

TEST(RecordQuery, GoingAwayCancelsAndJoinsTheWorker) {
  FakeRecServer server([](int fd) { WaitForClose(fd); });
  Recorder rec;
  const auto before = std::chrono::steady_clock::now();
  {
    RecordQueryClient client(&rec);  // the 5 s read time-out stays
    ASSERT_EQ(client.StartRemoteQuery("127.0.0.1", NameQuery(""), server.port()), QueryStart::Started);
  }
  // Staying under 4 seconds shows the destructor cancels the worker instead of waiting out the
  // 5-second read time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(4000));
  EXPECT_FALSE(rec.end.has_value());  // no call after the owner went
}

class LocalSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The records are written under the D root, and the letters C to D below take it into the
    // search.
    const std::string d = vimra::test::MakeRecordRoots(home_.path(), disks_.path(), "D")[0];
    // Three records on channel 1 at minutes 0, 1 and 2 of one day, all inside the filter's range.
    for (int minute = 0; minute < 3; ++minute)
      vimra::test::WriteRecord(d, "Normal", "2012-05-01",
                               vimra::test::RecordName("Gate", "10.0.0.5", 554, 1, 2012, 5, 1, 10, minute, 0));
    request_.filter.start = OleDateFromFields({2012, 5, 1, 0, 0, 0});
    request_.filter.startValid = true;
    request_.filter.end = OleDateFromFields({2012, 5, 1, 23, 59, 59});
    request_.filter.endValid = true;
    request_.firstLetter = 'C';
    request_.lastLetter = 'D';
  }

  vimra::test::TempHome home_;
  vimra::test::TempDir disks_;
  LocalSearchRequest request_;
};

TEST_F(LocalSearch, ListsLocalPathsAndAStaleStopDoesNotEndTheNextSearch) {
  Recorder first;
  RecordQueryClient client(&first);
  ASSERT_TRUE(client.StartLocalSearch(request_));
  ASSERT_TRUE(first.WaitEnd());
  EXPECT_EQ(first.end->reason, QueryEndReason::Completed);
  ASSERT_EQ(first.results.size(), 3u);
  EXPECT_EQ(first.results[0].remote, 0u);
  // rfind with position 0 tests for a prefix. Local results carry their own path under the disks
  // folder, with remote left at 0.
  EXPECT_EQ(first.results[0].path.rfind(disks_.file("d") + "/Record/Normal/2012-05-01/", 0), 0u);

  // A stop that nothing was running for must not end the next search.
  Recorder second;
  RecordQueryClient again(&second);
  // A cancel with no query running is given before the start; the search must still complete with
  // all three results.
  again.CancelQuery();
  ASSERT_TRUE(again.StartLocalSearch(request_));
  ASSERT_TRUE(second.WaitEnd());
  EXPECT_EQ(second.end->reason, QueryEndReason::Completed);
  EXPECT_EQ(second.results.size(), 3u);
}

TEST_F(LocalSearch, TheStopEventEndsTheSearchAtTheNextEntry) {
  Recorder rec;
  std::promise<void> cancelled;
  std::shared_future<void> gate = cancelled.get_future().share();
  // The worker blocks inside its first result until the test has cancelled. The wait is bounded by
  // kBound so a failure cannot hang.
  rec.onResult = [gate](const RecFileEntry&) { gate.wait_for(kBound); };
  RecordQueryClient client(&rec);
  ASSERT_TRUE(client.StartLocalSearch(request_));
  // The cancel comes while the worker is held, so it sees the stop at the next entry. At most the
  // held first entry is recorded.
  client.CancelQuery();
  cancelled.set_value();
  ASSERT_TRUE(rec.WaitEnd());
  EXPECT_EQ(rec.end->reason, QueryEndReason::Stopped);
  EXPECT_LE(rec.results.size(), 1u);
}

}  // namespace

namespace {

// A result dated near the year 2^31 is a bad entry: left out, while the
// results around it are listed and the query ends as usual.
TEST(RecordQuery, AResultWithAFarFutureTimeIsLeftOut) {
  FakeRecServer server([](int fd) {
    RecFileEntry far = Entry(2);
    // Only entry 2's end is pushed that far. Entries 1 and 3 around it keep their usual times.
    far.end = 67767977890166400;
    for (const RecFileEntry& e : {Entry(1), far, Entry(3)}) SendEntry(fd, e);
    SendHeader(fd, 0, REC_CMD_END);
    WaitForClose(fd);
  });
  Recorder rec;
  RecordQueryClient client(&rec);
  ASSERT_EQ(client.StartRemoteQuery("127.0.0.1", NameQuery("Gate"), server.port()), QueryStart::Started);
  ASSERT_TRUE(rec.WaitEnd());
  EXPECT_EQ(rec.end->reason, QueryEndReason::Completed);
  ASSERT_EQ(rec.results.size(), 2u);
  // The far entry is dropped from the list, so channels 1 and 3 are the two results left.
  EXPECT_EQ(rec.results[0].channel, 1u);
  EXPECT_EQ(rec.results[1].channel, 3u);
}

}  // namespace
