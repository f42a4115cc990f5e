// Live clients against the device simulator on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "ClientContext.h"
#include "ClientFixture.h"
#include "Connection.h"
#include "DevSim.h"
#include "RtspHandler.h"
#include "Vidlink.h"

using namespace vimra::test;
using vimra::devsim::Connection;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;
using vimra::devsim::RtspPlay;
using vimra::devsim::Streamer;

namespace {

// The nth logged request that starts with `prefix`.
std::string FindRequest(const DevSim& sim, const std::string& prefix, int nth = 0) {
  // The log is walked in arrival order, and rfind(prefix, 0) == 0 is a starts-with test. nth
  // counts down only on matches, so nth = 1 returns the second matching request. With fewer
  // matches the result is an empty string, which makes the comparisons below fail visibly rather
  // than crash.
  for (const std::string& r : sim.Requests())
    if (r.rfind(prefix, 0) == 0 && nth-- == 0) return r;
  return std::string();
}

// Returns the text between `name="` and the next double quote. For `response="abc"` and name
// "response", pos lands on the r, and adding 8 + 2 skips `response="`, leaving abc. An absent
// parameter gives an empty string.
std::string Param(const std::string& request, const std::string& name) {
  size_t pos = request.find(name + "=\"");
  if (pos == std::string::npos) return std::string();
  pos += name.size() + 2;
  return request.substr(pos, request.find('"', pos) - pos);
}

// Sends fixed bytes on the RTSP connection right after PLAY.
class OneShot : public Streamer {
 public:
  // The bytes go out from the constructor, so they are written as soon as the simulator builds the
  // streamer after PLAY. Stop has nothing to end because nothing keeps running.
  OneShot(Connection& conn, const std::string& bytes) { conn.Write(bytes); }
  void Stop() override {}
};

}  // namespace

// Each case builds its own simulator, capture and client, so no connection or state carries from
// one case to the next.
TEST(Client, PlaysOverUdpAndTcpWithAndWithoutDigest) {
  const struct {
    int16_t transport;
    bool auth;
  } cases[] = {{0, true}, {0, false}, {1, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "transport " << c.transport << " auth " << c.auth);
    DevSimOptions options;
    options.requireAuth = c.auth;
    DevSim sim(options);
    PlayCapture capture;
    sim.SetStreamerFactory(capture.Factory());
    ASSERT_TRUE(sim.Start());
    StartLibrary();
    TestClient client(c.transport, sim.Port());
    ASSERT_NE(client.handle, nullptr);
    // The client must report exactly the states 1 then 0 within 20 s, and the handle's current
    // state must still be 0 afterwards.
    EXPECT_TRUE(client.log.WaitForStates({1, 0}, 20000));
    EXPECT_EQ(OVNET_GetClientState(client.handle), 0);

    // The system-picked port (above 32767 as a rule) stands unchanged in the URI.
    const std::string uri = "rtsp://127.0.0.1:" + std::to_string(sim.Port()) + "/1";
    // With auth required the test takes the second DESCRIBE, the one whose digest response is
    // checked below. Without auth there is only one DESCRIBE.
    const std::string describe = FindRequest(sim, "DESCRIBE", c.auth ? 1 : 0);
    // Position 0 means the request line, with the full URI and version, opens the request. The
    // next check looks for the client's fixed User-Agent line.
    EXPECT_EQ(describe.rfind("DESCRIBE " + uri + " RTSP/1.0\r\n", 0), 0u) << describe;
    EXPECT_NE(describe.find("User-Agent: Lumivarenta Client\r\n"), std::string::npos);
    const std::string play = FindRequest(sim, "PLAY");
    EXPECT_NE(play.find("Range: npt=0.000-\r\n"), std::string::npos);
    if (c.auth) {
      // The response the simulator accepted, checked once more here against
      // an MD5 the client library does not share.
      EXPECT_EQ(Param(describe, "response"),
                vimra::devsim::DigestOf("admin", "LumiVarenta", "12345", "a1b2c3", "DESCRIBE", uri));
      // PLAY is signed the same way as DESCRIBE, and only the method in the digest differs, so a
      // response copied from DESCRIBE would not match.
      EXPECT_EQ(Param(play, "response"),
                vimra::devsim::DigestOf("admin", "LumiVarenta", "12345", "a1b2c3", "PLAY", uri));
    } else {
      // When the simulator does not ask for credentials, the client sends no Authorization header
      // at all.
      EXPECT_EQ(describe.find("Authorization"), std::string::npos);
    }
    RtspPlay session;
    // The capture hands over the PLAY the simulator handled, with one entry per track; two tracks
    // are expected.
    ASSERT_TRUE(capture.Wait(&session, 20000));
    ASSERT_EQ(session.tracks.size(), 2u);
    // Transport 1 must set up interleaved channels on the RTSP connection, and transport 0
    // separate UDP ports.
    EXPECT_EQ(session.interleaved, c.transport == 1);
    if (c.transport == 1) {
      // Each interleaved track takes an RTP/RTCP channel pair, so the second track starts at
      // channel 2.
      EXPECT_EQ(session.tracks[0].rtpChannel, 0);
      EXPECT_EQ(session.tracks[1].rtpChannel, 2);
    } else {
      // Over UDP the RTP port is even and RTCP takes the next odd one; the second track's port is
      // at least 1800.
      EXPECT_EQ(session.tracks[0].clientRtpPort % 2, 0);
      EXPECT_EQ(session.tracks[0].clientRtcpPort, session.tracks[0].clientRtpPort + 1);
      EXPECT_GE(session.tracks[1].clientRtpPort, 1800);
    }

    // The count is taken before Stop, so any notification sent during or after the stop would
    // raise it.
    const size_t before = client.log.Count();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Stop(), 1);
    EXPECT_LT(MsSince(start), 5000);
    // The stop has ended every thread of the client: nothing can come later.
    EXPECT_EQ(client.log.Count(), before);  // a stop ends without notifications
    // Only over transport 1 does the simulator have to log a TEARDOWN after the stop.
    if (c.transport == 1) { EXPECT_TRUE(sim.WaitForRequest("TEARDOWN", 1, 20000)); }
  }
}

// The simulator always rejects the password. The client must run two attempts, the second ending
// in state 5, and the expected final state word depends on the transport.
TEST(Client, RefusedLoginReportsSixRetriesAndGivesUp) {
  const struct {
    int16_t transport;
    int32_t finalState;  // the state word stays 1 over UDP
  } cases[] = {{0, 1}, {1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "transport " << c.transport);
    DevSimOptions options;
    options.wrongPassword = true;
    DevSim sim(options);
    ASSERT_TRUE(sim.Start());
    StartLibrary(5, 1, 1);
    TestClient client(c.transport, sim.Port());
    ASSERT_NE(client.handle, nullptr);
    EXPECT_TRUE(client.log.WaitForStates({1, 6, 4, 1, 6, 5}, 20000));
    EXPECT_EQ(OVNET_GetClientState(client.handle), c.finalState);
    EXPECT_EQ(client.Stop(), 1);
    // Exactly six states after Stop shows no further attempt or notification followed the give-up.
    EXPECT_EQ(client.log.States().size(), 6u);
  }
}

// With the connection refused, the states must be exactly 1 then 5, compared whole rather than
// only waited for, so no wait-and-retry states appear.
TEST(Client, NoAttemptsLeftGivesUpWithoutWaiting) {
  DevSimOptions options;
  options.refuse = true;
  DevSim sim(options);
  ASSERT_TRUE(sim.Start());
  StartLibrary(5, 0, 10);
  TestClient client(1, sim.Port());
  ASSERT_NE(client.handle, nullptr);
  EXPECT_TRUE(client.log.WaitForStates({1, 5}, 20000));
  EXPECT_EQ(client.log.States(), (std::vector<int32_t>{1, 5}));
}

// Both causes are run on both transports. Either way the client sits in a wait of 5 s or 10 s, and
// Stop must return within 2.5 s and add no state after 1.
TEST(Client, StopWhileWaitingOrConnectingReturnsAtOnce) {
  const struct {
    const char* name;
    bool silent;  // else the device refuses
  } cases[] = {
      // The simulator ends the attempt's connection at once; the client then
      // waits 10 s before the next.
      {"refused", false},
      // The client waits for the answer to DESCRIBE, 5 s at most.
      {"silent", true},
  };
  for (const auto& c : cases) {
    for (int16_t transport : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", transport " << transport);
      DevSimOptions options;
      options.refuse = !c.silent;
      options.silent = c.silent;
      DevSim sim(options);
      ASSERT_TRUE(sim.Start());
      StartLibrary(5, -1, 10);
      TestClient client(transport, sim.Port());
      ASSERT_NE(client.handle, nullptr);
      // The test waits until the client is actually inside the wait. For silent, DESCRIBE must
      // have reached the simulator; for refused, the simulator must have ended one connection.
      ASSERT_TRUE(client.log.WaitForStates({1}, 20000));
      if (c.silent) {
        ASSERT_TRUE(sim.WaitForRequest("DESCRIBE", 1, 20000));
      } else {
        ASSERT_TRUE(sim.WaitForEndedConnections(1, 20000));
      }
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(client.Stop(), 1);
      EXPECT_LT(MsSince(start), 2500);
      EXPECT_EQ(client.log.States(), (std::vector<int32_t>{1}));
    }
  }
}

// The expectations tie the first session to the first of the two sizes and the reconnected session
// to the second.
TEST(Client, ReconnectsAfterALossAndTakesTheNewPictureSize) {
  const struct {
    int16_t transport;
    bool drop;      // TCP: the connection is dropped; UDP: RTP stays silent
    int timeoutMs;  // UDP notices after its 5 s receive time-out
  } cases[] = {{1, true, 5000}, {0, false, 12000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "transport " << c.transport);
    DevSimOptions options;
    options.sizes = {{704, 576}, {352, 288}};
    DevSim sim(options);
    ASSERT_TRUE(sim.Start());
    StartLibrary();
    TestClient client(c.transport, sim.Port());
    ASSERT_NE(client.handle, nullptr);
    ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
    OVNET_ClientParam param{};
    ASSERT_EQ(OVNET_GetClientParam(client.handle, &param), 1);
    EXPECT_EQ(param.width, 704);
    EXPECT_EQ(param.height, 576);
    EXPECT_EQ(param.frameRate, 25);
    // 2048 * 1024 = 2097152 bits per second.
    EXPECT_EQ(param.bitRate, 2048u * 1024u);
    EXPECT_EQ(param.videoPayloadType, 96);
    EXPECT_EQ(param.audioCodec, 2);

    // Only the TCP case drops the link. The UDP case relies on RTP silence and the 5 s receive
    // time-out, hence its longer 12000 ms limit.
    if (c.drop) sim.DropConnections();
    EXPECT_TRUE(client.log.WaitForStates({1, 0, 3, 1, 0}, c.timeoutMs));
    ASSERT_EQ(OVNET_GetClientParam(client.handle, &param), 1);
    EXPECT_EQ(param.width, 352);
    EXPECT_EQ(param.height, 288);
  }
}

// Banner cases: the versioned and older banners both take 352x288, 15 fps and 768 * 1024 = 786432
// from the simulator, and only the versioned one marks the banner as seen. Without a banner,
// 720x576, 25 and 512 remain.
TEST(Client, BannerAndDescriptionSetTheStreamValues) {
  using vimra::devsim::Banner;
  const struct {
    Banner banner;
    const char* video;
    const char* audio;
    int16_t width, height, fps;
    uint32_t bitRate;
    int32_t bannerSeen;
    uint8_t payload, codec;
  } cases[] = {
      {Banner::kVersioned, "H264", "PCMU", 352, 288, 15, 768u * 1024, 1, 96, 2},
      {Banner::kOlder, "JPEG", "G726-24", 352, 288, 15, 768u * 1024, 0, 26, 5},
      // Without a banner the initial values stay.
      {Banner::kNone, "H264", "PCMA", 720, 576, 25, 512, 0, 96, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.video << " " << c.audio);
    DevSimOptions options;
    options.banner = c.banner;
    options.video = c.video;
    options.audio = c.audio;
    options.sizes = {{352, 288}};
    options.frameRate = 15;
    options.kbps = 768;
    DevSim sim(options);
    ASSERT_TRUE(sim.Start());
    StartLibrary();
    TestClient client(1, sim.Port());
    ASSERT_NE(client.handle, nullptr);
    ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
    OVNET_ClientParam p{};
    ASSERT_EQ(OVNET_GetClientParam(client.handle, &p), 1);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.frameRate, c.fps);
    EXPECT_EQ(p.bitRate, c.bitRate);
    EXPECT_EQ(p.videoPayloadType, c.payload);
    EXPECT_EQ(p.audioCodec, c.codec);
    // The handle is cast straight to the client context to read a field that no public call
    // reports.
    EXPECT_EQ(static_cast<vimra::vidlink::ClientContext*>(client.handle)->bannerSeen, c.bannerSeen);
  }
}

// Each unit starts with '$', a channel byte and a two-byte big-endian length. 0x0010 is 16, and
// 0x8000 is 32768, one above the largest accepted length. The last case is a valid 16-byte unit on
// channel 0 followed by an RTSP reply.
TEST(Client, MalformedInterleavedUnitsAreALoss) {
  const struct {
    std::string bytes;
    bool loss;
  } cases[] = {
      {std::string("$\x04\x00\x10", 4) + std::string(16, 'x'), true},  // channel 4
      {std::string("$\x00\x00\x00", 4), true},                         // length 0
      {std::string("$\x00\x80\x00", 4), true},                         // above 32767
      // A video unit and a stray reply are read and dropped.
      {std::string("$\x00\x00\x10", 4) + std::string(16, 'v') + "RTSP/1.0 200 OK\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit of " << c.bytes.size() << " bytes");
    DevSim sim;
    const std::string bytes = c.bytes;
    sim.SetStreamerFactory([bytes](const RtspPlay&, Connection& conn) -> std::unique_ptr<Streamer> {
      return std::make_unique<OneShot>(conn, bytes);
    });
    ASSERT_TRUE(sim.Start());
    StartLibrary();
    TestClient client(1, sim.Port());
    ASSERT_NE(client.handle, nullptr);
    ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
    // Loss cases must reach state 3 within 20 s. The valid case gets only 500 ms and must not
    // reach it, so the wait must return false.
    EXPECT_EQ(client.log.WaitForStates({1, 0, 3}, c.loss ? 20000 : 500), c.loss);
  }
}

// The relay's reply decides the outcome: a channel with a trailing line feed leads to a stream,
// channel 0 ends in state 8 twice, and a reply missing its last line feed ends in state 7 twice.
TEST(Client, RelayedStartAsksTheRelayForTheChannel) {
  const struct {
    const char* reply;
    std::vector<int32_t> states;
  } cases[] = {
      {"SYSTEM OK\nchannel:3\n", {1, 0}},
      {"SYSTEM OK\nchannel:0\n", {1, 8, 4, 1, 8, 5}},
      {"SYSTEM OK\nchannel:3", {1, 7, 4, 1, 7, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    DevSimOptions options;
    options.relayReply = c.reply;
    DevSim sim(options);  // the relay server and the stream behind it
    ASSERT_TRUE(sim.Start());
    StartLibrary(5, 1, 1);
    NotifyLog log;
    OVNET_ClientInfo info = MakeInfo(1, sim.Port(), &log);
    OVNET_HANDLE h = OVNET_ClientStart_Trans(&info, "192.168.7.20", 554, 2, "viewer", "secret", 1);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(log.WaitForStates(c.states, 20000));
    // The query repeats the target host, channel, port, user and password, one per line, closed by
    // END.
    EXPECT_EQ(FindRequest(sim, "SYSTEM QUERY KEY"),
              "SYSTEM QUERY KEY\nhost:192.168.7.20\nchannel:2\nrtsp port:554\nuser:viewer\n"
              "psw:secret\nEND\n");
    if (c.states.back() == 0) {
      // The trailing space keeps the match to the path /3 alone, followed by the protocol version.
      const std::string relayed = "rtsp://127.0.0.1:" + std::to_string(sim.Port()) + "/3 ";
      EXPECT_NE(FindRequest(sim, "DESCRIBE " + relayed), "");
    }
    // No TestClient owns this handle, so it is stopped here directly.
    OVNET_ClientStop(h);
  }
}

// A complete reply gives its channel. A reply without its final line feed, or an error reply,
// gives -1.
TEST(Client, QueryServerChannel) {
  const struct {
    const char* reply;
    int32_t result;
  } cases[] = {
      {"SYSTEM OK\nchannel:3\n", 3},
      {"SYSTEM OK\nchannel:3", -1},
      {"SYSTEM ERROR\n", -1},
  };
  for (const auto& c : cases) {
    DevSimOptions options;
    options.relayReply = c.reply;
    DevSim sim(options);
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(OVNET_QueryServerChannel("127.0.0.1", sim.Port(), "10.1.1.1", 554, 1, "u", "p"), c.result) << c.reply;
  }

  DevSimOptions silent;
  silent.silent = true;
  DevSim quiet(silent);
  ASSERT_TRUE(quiet.Start());
  // A server that accepts but never answers gives -5.
  EXPECT_EQ(OVNET_QueryServerChannel("127.0.0.1", quiet.Port(), "10.1.1.1", 554, 1, "u", "p"), -5);

  DevSim sim;
  ASSERT_TRUE(sim.Start());
  // A value with a line feed would add lines to the query: refused unsent.
  EXPECT_EQ(OVNET_QueryServerChannel("127.0.0.1", sim.Port(), "10.1.1.1", 554, 1, "u\nchannel:9", "p"), -4);
  // The empty log shows the value was refused before any connection or request.
  EXPECT_TRUE(sim.Requests().empty());

  // Nobody listening: the connect fails.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Binding to port 0 lets the system pick a free port, and getsockname reads it back. After close
  // nothing listens there, so the connect gets refused.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int closedPort = ntohs(addr.sin_port);
  close(fd);
  // A refused connect gives -3.
  EXPECT_EQ(OVNET_QueryServerChannel("127.0.0.1", closedPort, "10.1.1.1", 554, 1, "u", "p"), -3);
}

TEST(Client, UdpPortSearchSkipsATakenPort) {
  // Whoever holds port 1600 (this test or another program), the client
  // offers the next free even pair.
  UdpPortHolder holder(1600);
  DevSim sim;
  PlayCapture capture;
  sim.SetStreamerFactory(capture.Factory());
  ASSERT_TRUE(sim.Start());
  StartLibrary();
  TestClient client(0, sim.Port());
  ASSERT_NE(client.handle, nullptr);
  ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
  RtspPlay session;
  ASSERT_TRUE(capture.Wait(&session, 20000));
  ASSERT_FALSE(session.tracks.empty());
  // Port 1600 is held, so the client must move on to at least 1602 and keep the RTP port even.
  EXPECT_GE(session.tracks[0].clientRtpPort, 1602);
  EXPECT_EQ(session.tracks[0].clientRtpPort % 2, 0);
}
