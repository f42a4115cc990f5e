// Downloads of records: against the record file server engine, and against
// scripted servers that stall or never answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "ByteOrder.h"
#include "DownloadFiles.h"
#include "DownloadManager.h"
#include "LoopbackSocket.h"
#include "OVDepot.h"
#include "RecordProtocol.h"
#include "RecordTree.h"
#include "TestSupport.h"

namespace {

using namespace vimra;
using namespace vimra::replayer;
using std::chrono::seconds;

// Wait returns false once this passes with its predicate still false, so a lost event fails the
// ASSERT instead of hanging the test.
constexpr auto kBound = seconds(20);  // failure bound of every wait

// What the workers told, for the test to wait on.
class DownloadEvents : public IDownloadListener {
 public:
  // One OnDownloadEnded call, with the end, size and target it reported.
  struct Ended {
    std::string path;
    DownloadEnd end;
    uint32_t size;
    std::string target;
  };
  void OnDownloadConnectFailed(std::string path) override {
    // The lambda captures the parameter by reference, which holds because Push runs it at once,
    // under mu_.
    Push([&] { connectFailed.push_back(path); });
  }
  void OnDownloadStarted(std::string path) override {
    Push([&] { started.push_back(path); });
  }
  void OnDownloadEnded(std::string path, DownloadEnd end, uint32_t size, std::string target) override {
    Push([&] { ended.push_back({path, end, size, target}); });
  }
  // The predicate runs with mu_ held, so it can read the vectors while workers append to them.
  bool Wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kBound, done);
  }

  std::vector<std::string> connectFailed, started;  // read under Wait's predicate or after it
  std::vector<Ended> ended;

 private:
  // Each change is made under mu_ and then wakes every waiter, so each Wait checks its predicate
  // again after every event.
  void Push(const std::function<void()>& f) {
    std::lock_guard<std::mutex> lock(mu_);
    f();
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
};

using test::ListenLoopback;
using test::ReadExact;

// Takes one download request, answers the size and a first part of the
// file, then holds the connection until the client goes or the test ends.
class StallingServer {
 public:
  // The thread takes a single connection, reads the header and download request whole, sends a
  // 4-byte size, low byte first, then `sent` bytes of 'r', and drains input until the peer goes or
  // the destructor shuts the socket.
  StallingServer(uint32_t size, size_t sent) {
    listen_ = ListenLoopback(&port_);
    thread_ = std::thread([this, size, sent] {
      const int fd = accept(listen_, nullptr, nullptr);
      // accept fails when the destructor shuts the listening socket before any client came.
      if (fd < 0) return;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // conn_ is set under mu_ so that the destructor sees either no connection or one it can
        // shut down.
        conn_ = fd;
      }
      uint8_t request[records::kRecMsgHeaderSize + records::kRecDownloadRequestSize];
      if (ReadExact(fd, request, sizeof request)) {
        uint8_t head[4];
        PutLe32(head, size);
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        send(fd, head, 4, MSG_NOSIGNAL);
        const std::string part(sent, 'r');
        send(fd, part.data(), part.size(), MSG_NOSIGNAL);
        uint8_t scrap;
        while (recv(fd, &scrap, 1, 0) > 0) {}
      }
    });
  }
  // Shutting the listening socket ends a waiting accept and shutting the connection ends the recv
  // loop, so join returns; the descriptors are closed only after the thread is done with them.
  ~StallingServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      shutdown(listen_, SHUT_RDWR);
      if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
    }
    thread_.join();
    if (conn_ >= 0) close(conn_);
    close(listen_);
  }
  uint16_t port() const { return port_; }

 private:
  int listen_ = -1;
  uint16_t port_ = 0;
  std::mutex mu_;
  int conn_ = -1;  // guarded by mu_
  std::thread thread_;
};

const std::string kName = test::RecordName("Gate", "10.0.0.5", 554, 1, 2012, 5, 1, 10, 20, 30);
// The drive-D path of the file SetUp writes under D's Normal/2012-05-01 folder.
const std::string kRemote = "D:\\Record\\Normal\\2012-05-01\\" + kName;

// A record file server on loopback serving one record of D.
class DepotDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    roots_ = test::MakeRecordRoots(home_.path(), home_.file("roots"), "D");
    // Byte i is (i * 7) mod 256, so a lost, doubled or misplaced chunk changes the content the
    // test compares.
    content_ = std::string(300 * 1024, '\0');
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>(i * 7);
    test::WriteRecord(roots_[0], "Normal", "2012-05-01", kName, content_);
    // The test asserts a nonzero result and later takes the port from ServicePort.
    ASSERT_NE(depot_.StartService(0, "127.0.0.1"), 0);
    folder_ = home_.file("DownLoad");
  }

  test::TempHome home_;
  std::vector<std::string> roots_;
  std::string content_;
  COVDepot depot_;
  std::string folder_;
  DownloadEvents events_;
};

TEST(DownloadNames, BaseNameOfTheServerPath) {
  EXPECT_EQ(DownloadName("D:\\Record\\Normal\\2012-05-01\\a.h264"), "a.h264");
  EXPECT_EQ(DownloadName("/srv/rec/b.h264"), "b.h264");
  EXPECT_EQ(DownloadName("D:\\x/..\\c.h264"), "c.h264");
  EXPECT_EQ(DownloadName("plain.h264"), "plain.h264");
  for (const char* refused : {"", "D:\\Record\\", "D:\\..", "..", "x/.", "/"})
    EXPECT_EQ(DownloadName(refused), std::nullopt) << refused;
}

TEST_F(DepotDownload, CompleteFileLandsUnderItsNameAndIsThenPlayedInstead) {
  DownloadManager downloads(&events_);
  const DownloadStartResult r = downloads.Start(kRemote, folder_, "127.0.0.1", depot_.ServicePort(), 2);
  ASSERT_EQ(r.start, DownloadStart::Started);
  EXPECT_EQ(r.target, folder_ + "/" + kName);
  ASSERT_TRUE(events_.Wait([&] { return !events_.ended.empty(); }));
  // One started event for the path, then a Complete end with the full 300 KiB, and no .part file
  // left.
  EXPECT_EQ(events_.started, std::vector<std::string>{kRemote});
  EXPECT_EQ(events_.ended[0].end, DownloadEnd::Complete);
  EXPECT_EQ(events_.ended[0].size, content_.size());
  EXPECT_EQ(events_.ended[0].target, r.target);
  EXPECT_EQ(test::ReadFile(r.target), content_);
  EXPECT_FALSE(test::FileExists(r.target + ".part"));
  EXPECT_TRUE(test::WaitUntil([&] { return downloads.Running() == 0; }));

  // Once it is there, the same record is played, not fetched again.
  const DownloadStartResult again = downloads.Start(kRemote, folder_, "127.0.0.1", depot_.ServicePort(), 2);
  // A finished file in the folder makes a second Start answer AlreadyThere with the same target
  // and no second copy.
  EXPECT_EQ(again.start, DownloadStart::AlreadyThere);
  EXPECT_EQ(again.target, r.target);
  EXPECT_EQ(ListDownloadedFiles(folder_).size(), 1u);
}

TEST_F(DepotDownload, SizeZeroLeavesNoFile) {
  DownloadManager downloads(&events_);
  const std::string missing = "D:\\Record\\Normal\\2012-05-01\\missing.h264";
  ASSERT_EQ(downloads.Start(missing, folder_, "127.0.0.1", depot_.ServicePort(), 2).start, DownloadStart::Started);
  ASSERT_TRUE(events_.Wait([&] { return !events_.ended.empty(); }));
  // A size of zero ends as Refused without a started event and without any file, partial or whole.
  EXPECT_EQ(events_.ended[0].end, DownloadEnd::Refused);
  EXPECT_TRUE(events_.started.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(DepotDownload, NoServerThere) {
  DownloadManager downloads(&events_);
  ASSERT_EQ(downloads.Start(kRemote, folder_, "127.0.0.1", test::ClosedLoopbackPort(), 2).start,
            DownloadStart::Started);
  // Nothing listens on the port, so the worker reports a failed connect and ends without writing a
  // file.
  ASSERT_TRUE(events_.Wait([&] { return !events_.connectFailed.empty(); }));
  EXPECT_TRUE(test::WaitUntil([&] { return downloads.Running() == 0; }));
  EXPECT_FALSE(test::FileExists(folder_ + "/" + kName));
}

TEST(Downloads, AFifthDownloadIsRefused) {
  test::TempDir dir;
  uint16_t port = 0;
  // The socket listens but never accepts, so the connections complete and every worker waits for a
  // reply.
  const int silent = ListenLoopback(&port);  // connects, never answers
  DownloadEvents events;
  {
    DownloadManager downloads(&events);
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(downloads.Start("D:\\r\\" + std::to_string(i) + ".h264", dir.path(), "127.0.0.1", port, 2).start,
                DownloadStart::Started);
    // Four downloads are running, so a fifth is turned away.
    EXPECT_EQ(downloads.Start("D:\\r\\4.h264", dir.path(), "127.0.0.1", port, 2).start, DownloadStart::TooMany);
    // One path, or one name, downloads once.
    ASSERT_TRUE(downloads.Cancel("D:\\r\\3.h264"));
    EXPECT_EQ(downloads.Start("D:\\r\\0.h264", dir.path(), "127.0.0.1", port, 2).start, DownloadStart::Exists);
    // This path differs, but its name 1.h264 is that of the running D:\r\1.h264, and that is
    // enough to refuse it.
    EXPECT_EQ(downloads.Start("E:\\other\\1.h264", dir.path(), "127.0.0.1", port, 2).start, DownloadStart::Exists);
    // ".." gives no file name, so the request is refused before anything starts.
    EXPECT_EQ(downloads.Start("D:\\r\\..", dir.path(), "127.0.0.1", port, 2).start, DownloadStart::BadName);
    EXPECT_EQ(downloads.Running(), 3);
  }  // cancels and joins the three waiting workers
  close(silent);
  EXPECT_TRUE(events.ended.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Downloads, CancelDeletesThePartialFile) {
  test::TempDir dir;
  StallingServer server(100000, 4000);
  DownloadEvents events;
  DownloadManager downloads(&events);
  ASSERT_EQ(downloads.Start(kRemote, dir.path(), "127.0.0.1", server.port(), 2).start, DownloadStart::Started);
  // The partial file is the target name with kPartialSuffix added.
  const std::string partial = dir.file(kName) + kPartialSuffix;
  ASSERT_TRUE(test::WaitUntil([&] { return test::FileExists(partial); }));
  ASSERT_TRUE(events.Wait([&] { return !events.started.empty(); }));
  EXPECT_TRUE(downloads.Cancel(kRemote));
  // Cancel returns with the partial file already gone, and no finished file is left.
  EXPECT_FALSE(test::FileExists(partial));
  EXPECT_FALSE(test::FileExists(dir.file(kName)));
  EXPECT_TRUE(events.ended.empty());  // a cancelled download is not told
  // Nothing runs for the path any more, so a second Cancel finds nothing.
  EXPECT_FALSE(downloads.Cancel(kRemote));
}

TEST(Downloads, AStalledServerTimesOut) {
  test::TempDir dir;
  StallingServer server(100000, 50000);
  DownloadEvents events;
  DownloadTimeouts timeouts;
  // The server sends half of 100000 bytes and then stalls; 200 ms without data ends the download
  // as Failed.
  timeouts.dataMs = 200;
  DownloadManager downloads(&events, timeouts);
  ASSERT_EQ(downloads.Start(kRemote, dir.path(), "127.0.0.1", server.port(), 2).start, DownloadStart::Started);
  ASSERT_TRUE(events.Wait([&] { return !events.ended.empty(); }));
  EXPECT_EQ(events.ended[0].end, DownloadEnd::Failed);
  // Half a file is never left to be played or listed.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_TRUE(test::WaitUntil([&] { return downloads.Running() == 0; }));
}

}  // namespace
