// The device event channel against the device simulator on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CEventReceiver2.h"
#include "CRtspSession.h"
#include "ClientContext.h"
#include "ClientFixture.h"
#include "ControlHandler.h"
#include "DevSim.h"
#include "Vidlink.h"

using namespace vimra::test;
using vimra::devsim::AlarmEvent;
using vimra::devsim::ControlFault;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;
using vimra::devsim::MotionEvent;
using vimra::devsim::RtspPlay;
using vimra::vidlink::CEventReceiver2;
using vimra::vidlink::ClientContext;
using vimra::vidlink::CRtspSession;

namespace {

constexpr char kKeepAlive[] = "CMD:ALIVE MCTP/1.0 CS\nEND\n";
using Events = std::vector<std::pair<int32_t, int32_t>>;

ClientContext* Context(const TestClient& client) { return static_cast<ClientContext*>(client.handle); }

bool SameRect(const OVNET_MDRect& r, int left, int top, int right, int bottom) {
  return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

}  // namespace

TEST(Events, MotionAndAlarmMessagesBecomeNotifications) {
  const std::string split = MotionEvent(1, {{5, 7, 8, 9, 10}});
  DevSimOptions options;
  options.events = {
      // Two messages in one write; region 3 comes twice, the second rectangle stands.
      {100, MotionEvent(1, {{0, 10, 20, 30, 40}, {3, 1, 2, 3, 4}, {3, 50, 60, 70, 80}}) + AlarmEvent(5)},
      // One message over two writes.
      {150, split.substr(0, 25)},
      {150, split.substr(25)},
      // An alarm line that does not start with 2 reports nothing.
      {100, "CMD:ALARM MCTP/1.0 CS\n@1@9\nEND\n"},
      {100, AlarmEvent(6)},
  };
  for (int16_t transport : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "transport " << transport);
    DevSim sim(options);
    PlayCapture capture;
    sim.SetStreamerFactory(capture.Factory());
    ASSERT_TRUE(sim.Start());
    StartLibrary();
    TestClient client(transport, sim.Port());
    ASSERT_NE(client.handle, nullptr);
    ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
    RtspPlay play;
    ASSERT_TRUE(capture.Wait(&play, 20000));
    // The registration names the playing session; the first keep-alive follows at once.
    EXPECT_TRUE(sim.WaitForRequest("CMD:ALIVE MCTP/1.0 CS\n@" + play.sessionId + "@1\nEND\n", 1, 20000));
    EXPECT_TRUE(sim.WaitForRequest(kKeepAlive, 1, 20000));

    ASSERT_TRUE(client.log.WaitForClass(OVNET_EVT_ALARMIN, 2, 20000));
    EXPECT_EQ(client.log.Events(), (Events{{2, 9}, {4, 5}, {2, 32}, {4, 6}}));
    ClientContext* ctx = Context(client);
    const OVNET_MDInfo regions = ctx->LoadRegionRecord();
    EXPECT_TRUE(SameRect(regions.rect[0], 10, 20, 30, 40));
    EXPECT_TRUE(SameRect(regions.rect[3], 50, 60, 70, 80));
    EXPECT_TRUE(SameRect(regions.rect[5], 7, 8, 9, 10));
    EXPECT_TRUE(SameRect(regions.rect[1], 0, 0, 0, 0));
    EXPECT_EQ(ctx->motionBits.load(), 32u);  // the last report's regions
    EXPECT_NE(ctx->motionTicks[3].load(), 0u);
    EXPECT_EQ(ctx->motionTicks[1].load(), 0u);
  }
}

TEST(Events, BadInputIsDroppedWithoutEndingTheEvents) {
  DevSimOptions options;
  options.events = {
      // Longer than the receive buffer: given up entirely.
      {100, "CMD:JUNK MCTP/1.0 CS\n" + std::string(5000, 'x')},
      {100, AlarmEvent(3)},
      // The buffer fills while the next message has begun: it is kept.
      {100, "CMD:BAD\n" + std::string(4070, 'y') + AlarmEvent(4)},
      // A malformed alarm message is skipped.
      {100, "CMD:ALARM MCTP/1.0 CS\n@2@8\n@2@8\nEND\n" + AlarmEvent(2)},
      // Motion lines that do not parse or name a region above 15.
      {100, "CMD:MD MCTP/1.0 CS\n@1@1@16@0@0@1@1@0\n@1@1@2@x\n@1@0@4@0@0@1@1@0\n@1@1@1@0@0@1@1@0\nEND\n"},
  };
  DevSim sim(options);
  ASSERT_TRUE(sim.Start());
  StartLibrary();
  TestClient client(1, sim.Port());
  ASSERT_NE(client.handle, nullptr);
  ASSERT_TRUE(client.log.WaitForClass(OVNET_EVT_MOTION, 1, 20000));
  EXPECT_EQ(client.log.Events(), (Events{{4, 3}, {4, 4}, {4, 2}, {2, 2}}));
}

TEST(Events, ARefusedRegistrationLeavesTheClientPlayingWithoutEvents) {
  const struct {
    ControlFault fault;
    int16_t transport;
  } cases[] = {
      {ControlFault::kBadStatus, 1},
      {ControlFault::kWrongLineCount, 1},
      {ControlFault::kAcceptThenClose, 1},
      // A device that never answers: the stop does not wait for the
      // registration's 10 s time-out.
      {ControlFault::kSilent, 1},
      {ControlFault::kSilent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(c.fault) << " transport " << c.transport);
    DevSimOptions options;
    options.controlFault = c.fault;
    options.events = {{0, AlarmEvent(5)}};
    DevSim sim(options);
    ASSERT_TRUE(sim.Start());
    StartLibrary();
    TestClient client(c.transport, sim.Port());
    ASSERT_NE(client.handle, nullptr);
    ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
    ASSERT_TRUE(sim.WaitForRequest("CMD:ALIVE", 1, 20000));
    // No keep-alive follows the refused registration.
    EXPECT_FALSE(sim.WaitForRequest(kKeepAlive, 1, 300));
    EXPECT_EQ(OVNET_GetClientState(client.handle), 0);
    EXPECT_TRUE(client.log.Events().empty());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Stop(), 1);
    EXPECT_LT(MsSince(start), 5000);  // well short of the 10 s registration time-out
  }
}

TEST(Events, KeepAlivesFollowTheIntervalAndTheStopFlagIsSeenWithinASecond) {
  DevSim sim;
  ASSERT_TRUE(sim.Start());
  NotifyLog log;
  ClientContext ctx;
  ctx.info = MakeInfo(OVNET_TRANSPORT_RTSP_TCP, sim.Port(), &log);
  std::snprintf(ctx.host, sizeof ctx.host, "127.0.0.1");
  ctx.port = sim.Port();
  ctx.self = &ctx;
  CRtspSession session(&ctx);
  ASSERT_EQ(session.OpenSockets(), 0);
  ASSERT_EQ(session.Connect(), 1);

  {
    // Shortened from 10 s: the first goes at once, then one every 300 ms.
    CEventReceiver2 receiver(&ctx, session.SessionId(), 300);
    ASSERT_EQ(receiver.Register(), 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(receiver.StartThread(), 0);
    ASSERT_TRUE(sim.WaitForRequest(kKeepAlive, 4, 20000));
    // The receiver counts whole milliseconds of its tick, so each of the
    // three intervals may be up to 1 ms short in real time.
    EXPECT_GE(MsSince(start), 3 * 300 - 3);
    receiver.CloseAndStop();
  }
  {
    // After the first keep-alive and its answer the device is silent; the
    // stop flag alone ends the thread at the next 1 s receive time-out,
    // long before the next keep-alive would be due (10 s).
    CEventReceiver2 receiver(&ctx, session.SessionId());
    ASSERT_EQ(receiver.Register(), 1);
    ASSERT_EQ(receiver.StartThread(), 0);
    ASSERT_TRUE(sim.WaitForRequest(kKeepAlive, 5, 20000));
    const auto start = std::chrono::steady_clock::now();
    receiver.Stop();
    EXPECT_LT(MsSince(start), 5000);
    EXPECT_FALSE(sim.WaitForRequest(kKeepAlive, 6, 0));
  }
  session.CloseAll();
}
