// The control requests against the device simulator on loopback. The
// requests need only a context's host, port, channel and transport, so the
// handle here is a bare context that no source runs behind.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ClientContext.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "NetUtil.h"
#include "TcpRequestSocket.h"
#include "Vidlink.h"

using namespace vimra::test;
using vimra::devsim::ControlFault;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;
using vimra::vidlink::ClientContext;

namespace {

// The context goes out as a unique_ptr so its address, stored in self and used as the handle,
// stays fixed. The host is always loopback, the transport defaults to RTSP over TCP and the
// channel to 2.
std::unique_ptr<ClientContext> Target(uint16_t port, int16_t transport = OVNET_TRANSPORT_RTSP_TCP,
                                      int32_t channel = 2) {
  auto ctx = std::make_unique<ClientContext>();
  ctx->info.transport = transport;
  ctx->info.channel = channel;
  std::snprintf(ctx->host, sizeof ctx->host, "127.0.0.1");
  ctx->port = port;
  ctx->self = ctx.get();
  return ctx;
}

// Region i is enabled when i is odd and spans {i, 2i, 100+i, 200+i}; region 3, for instance, is
// {3, 6, 103, 203}. Every field differs between regions, so a shifted or swapped region shows.
OVNET_MDInfo SampleRegions() {
  OVNET_MDInfo info{};
  for (int i = 0; i < 16; ++i) {
    info.enable[i] = static_cast<uint8_t>(i % 2);
    info.rect[i] = OVNET_MDRect{i, 2 * i, 100 + i, 200 + i};
  }
  return info;
}

// All five values of each of the 16 regions are compared one by one.
bool SameRegions(const OVNET_MDInfo& a, const OVNET_MDInfo& b) {
  for (int i = 0; i < 16; ++i) {
    if (a.enable[i] != b.enable[i] || a.rect[i].left != b.rect[i].left || a.rect[i].top != b.rect[i].top ||
        a.rect[i].right != b.rect[i].right || a.rect[i].bottom != b.rect[i].bottom)
      return false;
  }
  return true;
}

// A listening socket on a port the system picks; nothing accepts.
class Listener {
 public:
  // Binding loopback to port 0 lets the system choose the port, which getsockname reads back; the
  // backlog holds connections that are never accepted.
  Listener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
    listen(fd_, 4);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { close(fd_); }
  uint16_t Port() const { return port_; }
  int Fd() const { return fd_; }
  // True when a connection is waiting to be accepted.
  bool Pending() const {
    // A zero time-out makes poll return at once; POLLIN on a listening socket means a connection
    // is queued.
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }

 private:
  int fd_;
  uint16_t port_ = 0;
};

using Call = std::function<int32_t(OVNET_HANDLE)>;

}  // namespace

// Each save line is @1@2, then the region index, its enable flag and its four edges; the 2 is
// Target's default channel. Kind 0 and kind 9 both send code 2, kind 1 sends 3 and kind 2 sends 4.
// PTZ alone has no CS and no channel field.
TEST(Control, SendsEachRequestInItsExactForm) {
  std::string saveLines;
  const OVNET_MDInfo regions = SampleRegions();
  for (int i = 0; i < 16; ++i) {
    const OVNET_MDRect& r = regions.rect[i];
    saveLines += "@1@2@" + std::to_string(i) + "@" + std::to_string(i % 2) + "@" + std::to_string(r.left) + "@" +
                 std::to_string(r.top) + "@" + std::to_string(r.right) + "@" + std::to_string(r.bottom) + "\n";
  }
  uint8_t a, b, c;
  OVNET_MDInfo fetched{};
  const struct {
    const char* name;
    Call call;
    std::string request;
  } cases[] = {
      {"get video", [&](OVNET_HANDLE h) { return OVNET_ClientGetVideoParam(h, &a, &b, &c); },
       "CMD:VCTRL MCTP/1.0 CS\n@1@2@0@0@0@\nEND\n"},
      // Each value travels as its low 8 bits.
      {"set video", [](OVNET_HANDLE h) { return OVNET_ClientSetVideoParam(h, 300, -1, 7, 0); },
       "CMD:VCTRL MCTP/1.0 CS\n@2@2@44@255@7@\nEND\n"},
      {"video defaults", [](OVNET_HANDLE h) { return OVNET_ClientSetVideoParam(h, 0, 0, 0, 1); },
       "CMD:VCTRL MCTP/1.0 CS\n@3@2@0@0@0@\nEND\n"},
      {"video kind 2", [](OVNET_HANDLE h) { return OVNET_ClientSetVideoParam(h, 1, 2, 3, 2); },
       "CMD:VCTRL MCTP/1.0 CS\n@4@2@1@2@3@\nEND\n"},
      {"video kind 9", [](OVNET_HANDLE h) { return OVNET_ClientSetVideoParam(h, 1, 2, 3, 9); },
       "CMD:VCTRL MCTP/1.0 CS\n@2@2@1@2@3@\nEND\n"},
      {"stop alarm", [](OVNET_HANDLE h) { return OVNET_ClientStopAlarm(h, 3); },
       "CMD:ALARM MCTP/1.0 CS\n@1@3@2\nEND\n"},
      {"start md", [](OVNET_HANDLE h) { return OVNET_ClientStartMD(h); },
       "CMD:MD MCTP/1.0 CS\n@3@2@0@0@0@0@0@0\nEND\n"},
      {"stop md", [](OVNET_HANDLE h) { return OVNET_ClientStopMD(h); }, "CMD:MD MCTP/1.0 CS\n@4@2@0@0@0@0@0@0\nEND\n"},
      {"get md", [&](OVNET_HANDLE h) { return OVNET_ClientGetMDInfo(h, &fetched); },
       "CMD:MD MCTP/1.0 CS\n@2@2@0@0@0@0@0@0\nEND\n"},
      {"save md", [&](OVNET_HANDLE h) { return OVNET_ClientSaveMDInfo(h, &regions); },
       "CMD:MD MCTP/1.0 CS\n" + saveLines + "END\n"},
      {"ptz", [](OVNET_HANDLE h) { return OVNET_ClientPTZCtrl(h, 21, 5); }, "CMD:PTZ MCTP/1.0\n@2@21@5\nEND\n"},
  };
  DevSim sim;
  ASSERT_TRUE(sim.Start());
  auto ctx = Target(sim.Port());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(ctx.get()), 1);
    ASSERT_FALSE(sim.Requests().empty());
    EXPECT_EQ(sim.Requests().back(), c.request);
  }
  // One request per call: the log holds exactly as many entries as there are cases.
  EXPECT_EQ(sim.Requests().size(), std::size(cases));
}

TEST(Control, ValuesAndRegionsMakeTheRoundTripThroughTheDevice) {
  DevSim sim;
  ASSERT_TRUE(sim.Start());
  auto ctx = Target(sim.Port());
  uint8_t v[3] = {};
  ASSERT_EQ(OVNET_ClientSetVideoParam(ctx.get(), 10, 20, 300, 0), 1);
  ASSERT_EQ(OVNET_ClientGetVideoParam(ctx.get(), &v[0], &v[1], &v[2]), 1);
  // 300 comes back as 44 because only its low byte, 300 - 256, was sent.
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{10, 20, 44}));
  ASSERT_EQ(OVNET_ClientSetVideoParam(ctx.get(), 0, 0, 0, 1), 1);  // the device's defaults
  ASSERT_EQ(OVNET_ClientGetVideoParam(ctx.get(), &v[0], &v[1], &v[2]), 1);
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{128, 128, 128}));

  const OVNET_MDInfo regions = SampleRegions();
  ASSERT_EQ(OVNET_ClientSaveMDInfo(ctx.get(), &regions), 1);
  // A successful save also writes the regions into the saving context's own record.
  EXPECT_TRUE(SameRegions(ctx->LoadRegionRecord(), regions));
  // Another client of the same device fetches them.
  auto other = Target(sim.Port());
  OVNET_MDInfo fetched{};
  // A second context on the same device reads the saved regions and stores them in its own record
  // too.
  ASSERT_EQ(OVNET_ClientGetMDInfo(other.get(), &fetched), 1);
  EXPECT_TRUE(SameRegions(fetched, regions));
  EXPECT_TRUE(SameRegions(other->LoadRegionRecord(), regions));
}

// Which calls a fault fails depends on what each reply is checked for. A bad status fails only the
// writing calls, a wrong line count fails the VCTRL and region calls, and PTZ accepts a close or a
// short reply as its answer.
TEST(Control, DeviceFaultsFailTheRequestsThatCheckThem) {
  uint8_t v[3];
  OVNET_MDInfo fetched{};
  const OVNET_MDInfo regions = SampleRegions();
  const Call get = [&](OVNET_HANDLE h) { return OVNET_ClientGetVideoParam(h, &v[0], &v[1], &v[2]); };
  const Call set = [](OVNET_HANDLE h) { return OVNET_ClientSetVideoParam(h, 2, 1, 1, 0); };
  const Call alarm = [](OVNET_HANDLE h) { return OVNET_ClientStopAlarm(h, 1); };
  const Call startMd = [](OVNET_HANDLE h) { return OVNET_ClientStartMD(h); };
  const Call saveMd = [&](OVNET_HANDLE h) { return OVNET_ClientSaveMDInfo(h, &regions); };
  const Call getMd = [&](OVNET_HANDLE h) { return OVNET_ClientGetMDInfo(h, &fetched); };
  const Call ptz = [](OVNET_HANDLE h) { return OVNET_ClientPTZCtrl(h, 1, 4); };
  const struct {
    ControlFault fault;
    const char* name;
    Call call;
    int32_t result;
  } cases[] = {
      // The set reply reads 2, 1, 1 from a sound device, 2, 1, 0 with the fault.
      {ControlFault::kNone, "set", set, 1},
      {ControlFault::kBadStatus, "set", set, 0},
      {ControlFault::kBadStatus, "alarm", alarm, 0},
      {ControlFault::kBadStatus, "start md", startMd, 0},
      {ControlFault::kBadStatus, "save md", saveMd, 0},
      {ControlFault::kBadStatus, "get", get, 1},  // a reading has no status
      {ControlFault::kBadStatus, "ptz", ptz, 1},
      // A VCTRL reply of 2 lines, a region reply of 17.
      {ControlFault::kWrongLineCount, "get", get, 0},
      {ControlFault::kWrongLineCount, "set", set, 0},
      {ControlFault::kWrongLineCount, "get md", getMd, 0},
      {ControlFault::kWrongLineCount, "ptz", ptz, 1},
      // Accepted, then closed without a reply: for PTZ that is an answer.
      {ControlFault::kAcceptThenClose, "ptz", ptz, 1},
      {ControlFault::kAcceptThenClose, "get", get, 0},
      {ControlFault::kAcceptThenClose, "start md", startMd, 0},
      // A reply in two pieces is read whole.
      {ControlFault::kSplitReply, "get", get, 1},
      {ControlFault::kSplitReply, "get md", getMd, 1},
      {ControlFault::kSplitReply, "set", set, 1},
      {ControlFault::kSplitReply, "ptz", ptz, 1},
      {ControlFault::kSilent, "ptz", ptz, 0},
      {ControlFault::kSilent, "get", get, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(c.fault) << " " << c.name);
    DevSimOptions options;
    options.controlFault = c.fault;
    DevSim sim(options);
    ASSERT_TRUE(sim.Start());
    // These cases use channel 1 rather than Target's default.
    auto ctx = Target(sim.Port(), OVNET_TRANSPORT_RTSP_TCP, 1);
    // A failed fetch or save leaves the caller's and the context's regions alone.
    OVNET_MDInfo before{};
    before.enable[5] = 1;
    before.rect[5] = OVNET_MDRect{1, 2, 3, 4};
    // Region 5 is seeded in both the context's record and the caller's struct, so any write by a
    // failed call would show in the check below.
    ctx->StoreRegionRecord(before);
    fetched = before;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call(ctx.get()), c.result);
    // Bounded by the request's time-outs (3 s, PTZ 0.5 s), not by the
    // device's silence; the slack is for a loaded machine.
    EXPECT_LT(MsSince(start), 6000);
    // Each call sends exactly one request, including when it fails.
    EXPECT_EQ(sim.Requests().size(), 1u);
    if (c.result == 0) {
      EXPECT_TRUE(SameRegions(ctx->LoadRegionRecord(), before));
      EXPECT_TRUE(SameRegions(fetched, before));
    }
  }
}

TEST(Control, PushClientsAndNullHandlesSendNothing) {
  Listener listener;
  auto push = Target(listener.Port(), OVNET_TRANSPORT_UDP_PUSH);
  OVNET_MDInfo md{};
  uint8_t v[3];
  // The push context and the null handle must both refuse every call without contacting the
  // listener, which Pending confirms afterwards.
  for (OVNET_HANDLE h : {static_cast<OVNET_HANDLE>(push.get()), static_cast<OVNET_HANDLE>(nullptr)}) {
    EXPECT_EQ(OVNET_ClientGetVideoParam(h, &v[0], &v[1], &v[2]), 0);
    EXPECT_EQ(OVNET_ClientSetVideoParam(h, 1, 2, 3, 0), 0);
    EXPECT_EQ(OVNET_ClientStopAlarm(h, 1), 0);
    EXPECT_EQ(OVNET_ClientStartMD(h), 0);
    EXPECT_EQ(OVNET_ClientStopMD(h), 0);
    EXPECT_EQ(OVNET_ClientSaveMDInfo(h, &md), 0);
    EXPECT_EQ(OVNET_ClientGetMDInfo(h, &md), 0);
    EXPECT_EQ(OVNET_ClientPTZCtrl(h, 1, 1), 0);
  }
  EXPECT_FALSE(listener.Pending());

  // Nobody listening: the connect fails at once.
  uint16_t closedPort;
  {
    // The Listener's destructor closes the socket, so nothing listens on the remembered port.
    Listener gone;
    closedPort = gone.Port();
  }
  auto ctx = Target(closedPort);
  EXPECT_EQ(OVNET_ClientPTZCtrl(ctx.get(), 1, 1), 0);
  EXPECT_EQ(OVNET_ClientStartMD(ctx.get()), 0);
}

TEST(Control, ReceiveExactlyGathersPiecesAndReportsTimeOutAndClose) {
  Listener listener;
  vimra::vidlink::AddrInfoPtr addr = vimra::vidlink::Resolve("127.0.0.1", listener.Port(), SOCK_STREAM);
  ASSERT_TRUE(addr);
  vimra::vidlink::TcpRequestSocket socket;
  // The socket connects, but the test accepts on the raw listener so it can write to the client
  // side directly.
  ASSERT_TRUE(socket.Create(1000, 1000, 300, addr->ai_family));
  ASSERT_TRUE(socket.Connect(addr->ai_addr, addr->ai_addrlen));
  const int peer = accept(listener.Fd(), nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // The peer pauses between two pieces as a slow device does; the receive
  // time-out is far longer than the pause, so the pause cannot end the read.
  ASSERT_TRUE(socket.SetReceiveTimeout(20000));
  std::thread writer([peer] {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE.
    send(peer, "abc", 3, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(peer, "def", 3, MSG_NOSIGNAL);
  });
  char buf[8] = {};
  // ReceiveExactly joins the two three-byte pieces into one six-byte result.
  EXPECT_EQ(socket.ReceiveExactly(6, buf), 6);
  writer.join();
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  ASSERT_TRUE(socket.SetReceiveTimeout(300));
  // Nothing is sent, so the 300 ms time-out ends the read and it returns 0.
  EXPECT_EQ(socket.ReceiveExactly(2, buf), 0);  // the 300 ms time-out
  send(peer, "g", 1, 0);
  close(peer);
  // One byte arrives and then the peer closes; a short read counts as failure and returns 0.
  EXPECT_EQ(socket.ReceiveExactly(2, buf), 0);  // one byte, then the close
}
