// The relay engine end to end: libvidlink's own client, ffprobe, VLC and
// plain RTSP clients through the relay to the device simulator.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ClientContext.h"
#include "ClientFixture.h"
#include "ConnectionFlood.h"
#include "ControlHandler.h"
#include "MediaSamples.h"
#include "RelayFixture.h"
#include "RtspText.h"
#include "StderrLines.h"
#include "TestSupport.h"

using namespace vimra::test;
using vimra::castline::WM_TRANSMIT_SOURCE_CLOSED;
using vimra::castline::WM_TRANSMIT_SOURCE_OPENED;
using vimra::castline::WM_TRANSMIT_STOP_CLIENT;

namespace {

std::vector<std::string> SampleAccessUnits() {
  std::vector<std::string> out;
  EXPECT_TRUE(vimra::devsim::ReadH264Pictures(DataFile("h264_704x576.h264"), &out));
  return out;
}

// `frames` from `first` on are the sample's, looping, from one of its key
// pictures (every 25th) on.
void ExpectSampleRun(const std::vector<std::string>& frames, size_t first, size_t count,
                     const std::vector<std::string>& sample) {
  ASSERT_GE(frames.size(), first + count);
  size_t start = sample.size();
  for (size_t k = 0; k < sample.size(); ++k) {
    if (frames[first] == sample[k]) start = k;
  }
  ASSERT_LT(start, sample.size()) << "frame " << first << " is none of the sample's";
  if (first == 0) { EXPECT_EQ(start % 25, 0u) << "a client starts at a key picture"; }
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(frames[first + i], sample[(start + i) % sample.size()]) << "frame " << first + i;
  }
}

// A live client's source through the relay to device 230, with tap conduits.
struct RelayedSource : SourceHarness {
  explicit RelayedSource(RelayRig& rig) : SourceHarness(1, "127.0.0.1:" + std::to_string(rig.Port())) {
    ctx.info.user[0] = ctx.info.password[0] = '\0';
    ctx.useRelay = 1;
    std::snprintf(ctx.deviceHost, sizeof ctx.deviceHost, "127.0.0.1");
    ctx.devicePort = rig.sim.Port();
    ctx.deviceChannel = 1;
    std::snprintf(ctx.deviceUser, sizeof ctx.deviceUser, "admin");
    std::snprintf(ctx.devicePassword, sizeof ctx.devicePassword, "12345");
  }
};

}  // namespace

TEST(Relay, TheSuitesClientPlaysADigestDeviceThroughTheRelayWithControlEventsAndTalk) {
  vimra::devsim::DevSimOptions options = RelayRig::Fast();
  options.events = {{300, vimra::devsim::MotionEvent(1, {{2, 10, 20, 30, 40}})}};
  RelayRig rig(options);
  ASSERT_TRUE(rig.started);
  StartLibrary();
  const std::vector<std::string> sample = SampleAccessUnits();
  TempDir dir;
  const ScopedEnv speaker("VIMRA_AUDIO", ("file:" + dir.file("speaker.wav")).c_str());
  const ScopedEnv microphone("VIMRA_AUDIO_IN", ("file:" + DataFile("audio_8k.wav")).c_str());

  // The frames equal the device's.
  auto relayed = std::make_unique<RelayedSource>(rig);
  ASSERT_TRUE(relayed->Start());
  ASSERT_TRUE(relayed->video.WaitFrames(sample.size() + 10, 20000));
  ExpectSampleRun(relayed->video.Frames(), 0, sample.size() + 10, sample);
  EXPECT_EQ(relayed->ctx.Channel(), 230);
  EXPECT_EQ(relayed->ctx.bannerSeen.load(), 1) << "the device's server line came through";
  EXPECT_EQ(relayed->ctx.width.load(), 704);

  // A second client of the same source: still one upstream.
  NotifyLog log;
  OVNET_ClientInfo info = MakeInfo(1, rig.Port(), &log, "", "", 0);
  OVNET_HANDLE h = OVNET_ClientStart_Trans(&info, "127.0.0.1", rig.sim.Port(), 1, "admin", "12345", 1);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(log.WaitForStates({1, 0}, 20000));
  int32_t count = 0;
  EXPECT_EQ(rig.relay.GetSourceClientCount(230, &count), 0);
  EXPECT_EQ(count, 2);

  // PTZ reaches the device with its own channel; its motion report comes back.
  EXPECT_EQ(OVNET_ClientPTZCtrl(h, 21, 5), 1);
  EXPECT_TRUE(rig.sim.WaitForRequest("CMD:PTZ MCTP/1.0\n@1@21@5\nEND\n", 1, 10000));
  ASSERT_TRUE(log.WaitForClass(OVNET_EVT_MOTION, 1, 10000));
  EXPECT_EQ(log.Events().front(), std::make_pair(OVNET_EVT_MOTION, 4));

  // Talk too, in the codec the device's server line chose.
  ASSERT_EQ(OVNET_ClientStartTalk(h), 1);
  EXPECT_TRUE(rig.sim.WaitForRequest("CMD:TALK MCTP/1.0 CS\n@1@2@\nEND\n", 1, 10000));
  EXPECT_TRUE(rig.sim.WaitForTalk([](const vimra::devsim::TalkReport& t) { return t.packets >= 10; }, 10000));
  OVNET_ClientStopTalk(h);

  OVNET_ClientStop(h);
  relayed->Stop();
  ASSERT_TRUE(WaitUntil([&] { return !rig.MessagesOf(WM_TRANSMIT_SOURCE_CLOSED).empty(); }));
  EXPECT_EQ(rig.MessagesOf(WM_TRANSMIT_SOURCE_OPENED).size(), 1u);
  EXPECT_EQ(rig.MessagesOf(WM_TRANSMIT_SOURCE_OPENED)[0].wParam, 230u);
  EXPECT_EQ(rig.MessagesOf(WM_TRANSMIT_SOURCE_CLOSED)[0].wParam, 230u);
  EXPECT_EQ(rig.relay.GetSourceClientCount(230, &count), -1);
  // Each ended connection is handed to the host to be freed.
  ASSERT_TRUE(WaitUntil([&] { return rig.MessagesOf(WM_TRANSMIT_STOP_CLIENT).size() == 2; }));
  for (const auto& m : rig.MessagesOf(WM_TRANSMIT_STOP_CLIENT)) {
    EXPECT_EQ(m.wParam, 230u);
    EXPECT_EQ(rig.relay.StopClient(m.wParam, m.lParam), 0);
  }
  int plays = 0;
  for (const std::string& r : rig.sim.Requests()) plays += r.rfind("PLAY ", 0) == 0;
  EXPECT_EQ(plays, 1);
}

TEST(Relay, FfprobeAndVlcReadTheRelayedStream) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  const std::string url = "rtsp://admin:12345@127.0.0.1:" + std::to_string(rig.Port()) + "/230";
  std::string out;
  RunProgram(
      {"timeout", "30", "ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_streams", "-of", "compact", url},
      &out);
  EXPECT_NE(out.find("stream|index=0|codec_name=h264"), std::string::npos) << out;
  EXPECT_NE(out.find("width=704|height=576"), std::string::npos) << out;
  EXPECT_NE(out.find("stream|index=1|codec_name=pcm_mulaw"), std::string::npos) << out;

  // VLC refuses to run as root: then it runs as nobody.
  TempDir dir;
  chmod(dir.path().c_str(), 0777);
  auto vlc = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "30", "env", "HOME=" + dir.path(), "cvlc", "-I", "dummy"});
    if (geteuid() == 0) args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    std::string output;
    RunProgram(args, &output);
    return output;
  };
  if (vlc({"--list"}).find("live555") == std::string::npos) {
    GTEST_SKIP() << "No VLC with an RTSP client here (Debian's vlc is built without live555): "
                    "only ffprobe read the relayed stream";
  }
  // VLC records what it receives; ffprobe reads the recording.
  const std::string recording = dir.file("vlc.ts");
  vlc({"--rtsp-tcp", "--run-time=2", "--sout=#std{access=file,mux=ts,dst=" + recording + "}", url, "vlc://quit"});
  RunProgram({"ffprobe", "-v", "error", "-show_streams", "-of", "compact", recording}, &out);
  EXPECT_NE(out.find("codec_name=h264"), std::string::npos) << out;
  EXPECT_NE(out.find("width=704|height=576"), std::string::npos) << out;
}

TEST(Relay, OnlyTheDevicesAccountOpensASource) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  // Without the query, and with wrong Digest credentials: refused.
  {
    RawClient c(rig.Port());
    const std::string challenge = c.Request("DESCRIBE", rig.Url());
    ASSERT_EQ(challenge.rfind("RTSP/1.0 401 Unauthorized\r\n", 0), 0u) << challenge;
    const std::string nonce = Header(challenge, "WWW-Authenticate");
    const std::string n = nonce.substr(nonce.find("nonce=\"") + 7, 32);
    const std::string response =
        vimra::vidlink::DigestResponse("admin", "Relay", "wrong", n.c_str(), "DESCRIBE", rig.Url().c_str());
    const std::string again = c.Request("DESCRIBE", rig.Url(),
                                        "Authorization: Digest username=\"admin\", realm=\"Relay\", nonce=\"" + n +
                                            "\", uri=\"" + rig.Url() + "\", response=\"" + response + "\"\r\n");
    EXPECT_EQ(again.rfind("RTSP/1.0 401", 0), 0u) << again;
  }
  // A query with a wrong password, or a quote in a value, matches nothing.
  EXPECT_EQ(rig.Query("wrong"), "SYSTEM ERROR\n");
  {
    RawClient c(rig.Port());
    c.Send(RelayQueryMessage("127.0.0.1\"", rig.sim.Port(), 1, "admin", "12345"));
    EXPECT_EQ(c.ReadAll(), "SYSTEM ERROR\n");
  }
  EXPECT_EQ(rig.MessagesOf(WM_TRANSMIT_SOURCE_OPENED).size(), 0u);
  // The device's account through the query: this address may play it.
  EXPECT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  RawClient c(rig.Port());
  const std::string described = c.Request("DESCRIBE", rig.Url());
  EXPECT_EQ(described.rfind("RTSP/1.0 200 OK\r\n", 0), 0u) << described;
  EXPECT_NE(described.find("\r\nServer: LumiVarenta Rtsp Server V200R001 704*576*25*2048\r\n"), std::string::npos);
  EXPECT_NE(described.find("a=control:trackID=1\r\n"), std::string::npos);
  // A control request for a source the address was not given goes nowhere.
  RawClient ptz(rig.Port());
  ptz.Send("CMD:PTZ MCTP/1.0\n@240@21@5\nEND\n");
  EXPECT_EQ(ptz.ReadAll(), "");
}

TEST(Relay, TheSixthClientIsRefusedAtALimitOfFive) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  rig.relay.SetSourceLimitedConn(230, 5);
  ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<RawClient>(rig.Port()));
    const std::string reply = clients.back()->Request("DESCRIBE", rig.Url());
    EXPECT_EQ(reply.rfind("RTSP/1.0 200 OK", 0), 0u) << "client " << i + 1 << ": " << reply;
  }
  RawClient sixth(rig.Port());
  EXPECT_EQ(sixth.Request("DESCRIBE", rig.Url()).rfind("RTSP/1.0 453 ", 0), 0u);
  int32_t count = 0;
  EXPECT_EQ(rig.relay.GetSourceClientCount(230, &count), 0);
  EXPECT_EQ(count, 5);
  // One leaves: there is room again.
  clients.pop_back();
  ASSERT_TRUE(WaitUntil([&] { return rig.relay.GetSourceClientCount(230, &count) == 0 && count == 4; }));
  EXPECT_EQ(sixth.Request("DESCRIBE", rig.Url()).rfind("RTSP/1.0 200 OK", 0), 0u);
}

TEST(Relay, AClientThatStopsReadingLosesPicturesAndHoldsUpNobody) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  rig.relay.SetClientQueueLimit(16 * 1024);
  ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  RawClient stalled(rig.Port(), 4096);
  ASSERT_EQ(Play(stalled, rig.Url()).rfind("RTSP/1.0 200 OK", 0), 0u);

  StartLibrary();
  const std::vector<std::string> sample = SampleAccessUnits();
  RelayedSource reader(rig);
  ASSERT_TRUE(reader.Start());
  // Two passes of the sample while the other client reads nothing.
  ASSERT_TRUE(reader.video.WaitFrames(2 * sample.size(), 20000));
  ExpectSampleRun(reader.video.Frames(), 0, 2 * sample.size(), sample);

  // The stalled client's stream is whole units, with pictures left out.
  uint8_t channel = 0;
  std::string packet;
  int previous = -1;
  int gaps = 0;
  for (int i = 0; i < 1000 && gaps == 0 && stalled.Unit(&channel, &packet); ++i) {
    ASSERT_LE(channel, 1);
    ASSERT_GE(packet.size(), 12u);
    ASSERT_EQ(static_cast<uint8_t>(packet[0]) >> 6, 2);
    if (channel != 0) continue;
    const int sequence = (static_cast<uint8_t>(packet[2]) << 8) | static_cast<uint8_t>(packet[3]);
    gaps += previous >= 0 && sequence != ((previous + 1) & 0xFFFF);
    previous = sequence;
  }
  EXPECT_GT(gaps, 0);
}

TEST(Relay, ClientsResumeWhenTheDeviceDropsAndTheRelayReconnects) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  StartLibrary();
  const std::vector<std::string> sample = SampleAccessUnits();
  RelayedSource client(rig);
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.video.WaitFrames(30, 20000));
  rig.sim.DropConnections();
  ASSERT_TRUE(rig.sim.WaitForRequest("PLAY ", 2, 20000));
  const size_t after = client.video.Frames().size();
  ASSERT_TRUE(client.video.WaitFrames(after + 60, 20000));
  ExpectSampleRun(client.video.Frames(), after + 10, 50, sample);
  // The client never noticed.
  EXPECT_EQ(client.log.States(), (std::vector<int32_t>{1, 0}));
}

TEST(Relay, APortInUseIsReportedAsSuch) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), len), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
  vimra::castline::Castline relay;
  vimra::castline::TransmitRunConfig config;
  config.port = ntohs(at.sin_port);
  EXPECT_EQ(relay.ServerRun(config), vimra::castline::kRunPortInUse);
  std::strcpy(config.listenAddress, "10.255.255.254");  // not this machine's
  config.port = 0;
  EXPECT_EQ(relay.ServerRun(config), vimra::castline::kRunFailed);
  close(fd);
}

namespace {

// The connections the simulator has ended so far.
int EndedConnections(const vimra::devsim::DevSim& sim) {
  int n = 0;
  while (sim.WaitForEndedConnections(n + 1, 0)) ++n;
  return n;
}

bool IsOk(const std::string& reply) { return reply.rfind("RTSP/1.0 200 OK\r\n", 0) == 0; }

}  // namespace

TEST(Relay, EveryMessageOfAControlConnectionIsCheckedForTheConnectionsSource) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  // The address may control two sources: 230 and, on the same device, 240.
  rig.rows.push_back(DeviceRow{240, 3, "127.0.0.1", rig.sim.Port(), 2, "admin", "12345"});
  ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  {
    RawClient query(rig.Port());
    query.Send(RelayQueryMessage("127.0.0.1", rig.sim.Port(), 2, "admin", "12345"));
    ASSERT_EQ(query.ReadAll(), "SYSTEM OK\nchannel:240\n");
  }
  RawClient player(rig.Port());
  const std::string played = Play(player, rig.Url());
  ASSERT_TRUE(IsOk(played)) << played;
  const std::string session = Header(played, "Session");

  // The event channel of the player's session, and a keep-alive on it:
  // both reach the device with its own values and are answered.
  RawClient events(rig.Port());
  events.Send("CMD:ALIVE MCTP/1.0 CS\n@" + session + "@230\nEND\n");
  EXPECT_EQ(events.Until("END\n"), "CMD:ALIVE MCTP/1.0 CS\n@1@1@1\nEND\n");
  events.Send("CMD:ALIVE MCTP/1.0 CS\nEND\n");
  EXPECT_EQ(events.Until("END\n"), "CMD:ALIVE MCTP/1.0 CS\n@1@1@1\nEND\n");

  // Then a PTZ for the other source's channel, the siren and the power
  // output: none of them reaches the device.
  const int ended = EndedConnections(rig.sim);
  events.Send("CMD:PTZ MCTP/1.0\n@240@21@5\nEND\nCMD:RING MCTP/1.0 CS\n@1@0@\nEND\n");
  events.Send("CMD:POWER MCTP/1.0 CS\n@1@0@\nEND\n");
  shutdown(events.Fd(), SHUT_WR);
  EXPECT_EQ(events.ReadAll(), "");
  ASSERT_TRUE(rig.sim.WaitForEndedConnections(ended + 1, 20000));  // the device's end of it
  std::vector<std::string> control;
  for (const std::string& r : rig.sim.Requests())
    if (r.rfind("CMD:", 0) == 0) control.push_back(r);
  ASSERT_EQ(control.size(), 2u);
  EXPECT_EQ(control[0].rfind("CMD:ALIVE MCTP/1.0 CS\n@", 0), 0u);
  EXPECT_EQ(control[0].find(session), std::string::npos) << "the device's own session id";
  EXPECT_NE(control[0].find("@1\nEND\n"), std::string::npos) << control[0];
  EXPECT_EQ(control[1], "CMD:ALIVE MCTP/1.0 CS\nEND\n");
}

TEST(Relay, ARequestWithoutCSeqGets400) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  RawClient c(rig.Port());
  c.Send("OPTIONS " + rig.Url() + " RTSP/1.0\r\n\r\n");
  const std::string reply = c.Reply();
  EXPECT_EQ(reply.rfind("RTSP/1.0 400 Bad Request\r\n", 0), 0u) << reply;
  EXPECT_EQ(Header(reply, "CSeq"), "");
  // The connection goes on.
  EXPECT_TRUE(IsOk(c.Request("OPTIONS", rig.Url())));
}

TEST(Relay, AClientJoiningWhileTheDeviceIsDownGets503AndItsVideoOnceItIsBack) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  RawClient first(rig.Port());
  ASSERT_TRUE(IsOk(Play(first, rig.Url())));
  uint8_t channel = 0;
  std::string packet;
  ASSERT_TRUE(first.Unit(&channel, &packet));

  // The device goes, and answers the relay's attempts to reach it again
  // with 503; the first client stays on the source.
  int describes = 0;
  for (const std::string& r : rig.sim.Requests()) describes += r.rfind("DESCRIBE ", 0) == 0;
  rig.sim.UpdateOptions([](vimra::devsim::DevSimOptions& o) { o.describeStatus = "503 Service Unavailable"; });
  rig.sim.DropConnections();
  ASSERT_TRUE(rig.sim.WaitForRequest("DESCRIBE ", describes + 1, 20000));  // the relay is trying again
  RawClient late(rig.Port());
  const std::string refused = late.Request("DESCRIBE", rig.Url());
  EXPECT_EQ(refused.rfind("RTSP/1.0 503 ", 0), 0u) << refused;

  // Back: the late client plays.
  rig.sim.UpdateOptions([](vimra::devsim::DevSimOptions& o) { o.describeStatus.clear(); });
  ASSERT_TRUE(WaitUntil([&] { return IsOk(late.Request("DESCRIBE", rig.Url())); }));
  const std::string setup =
      late.Request("SETUP", rig.Url() + "/trackID=1", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
  ASSERT_TRUE(IsOk(setup)) << setup;
  const std::string session = Header(setup, "Session").substr(0, Header(setup, "Session").find(';'));
  ASSERT_TRUE(IsOk(late.Request("PLAY", rig.Url(), "Session: " + session + "\r\n")));
  EXPECT_TRUE(late.Unit(&channel, &packet));
}

TEST(Relay, AFirstRequestTricklingInEndsAtItsDeadline) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  vimra::serving::ConnectionLimits limits = vimra::castline::Castline::DefaultConnectionLimits();
  limits.requestMs = 500;
  rig.relay.SetConnectionLimits(limits);
  // A byte every 100 ms, never a whole line: each byte would have started
  // a receive time-out anew.
  RawClient c(rig.Port());
  bool closed = false;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!closed && std::chrono::steady_clock::now() < bound) {
    pollfd p{c.Fd(), POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      closed = c.ClosedByRelay();
      break;
    }
    c.Send("O");
  }
  EXPECT_TRUE(closed);
}

TEST(Relay, ConnectionsAreLimitedPerAddressAndInAll) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  vimra::serving::ConnectionLimits limits = vimra::castline::Castline::DefaultConnectionLimits();
  limits.overall = 6;
  limits.perAddress = 4;
  rig.relay.SetConnectionLimits(limits);
  std::vector<std::unique_ptr<RawClient>> held;
  for (const char* from : {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.2", "127.0.0.2"}) {
    held.push_back(std::make_unique<RawClient>(rig.Port(), 0, from));
    EXPECT_TRUE(IsOk(held.back()->Request("OPTIONS", rig.Url()))) << held.size();
    // The fifth of one address, and the seventh in all, are closed at once.
    if (held.size() == 4) { EXPECT_TRUE(RawClient(rig.Port(), 0, "127.0.0.1").ClosedByRelay()); }
  }
  EXPECT_TRUE(RawClient(rig.Port(), 0, "127.0.0.3").ClosedByRelay());
  // One leaves: there is room again.
  held.erase(held.begin());
  EXPECT_TRUE(WaitUntil([&] { return IsOk(RawClient(rig.Port(), 0, "127.0.0.3").Request("OPTIONS", rig.Url())); }));
}

TEST(RelayCrowd, AThousandSlowClientsOfOneAddressLeaveTheRelayToOthers) {
  // The relay's limits follow from the descriptors it may hold.
  const vimra::test::ScopedDescriptorLimit lower(1024);
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  // Each sends a byte a second, never a whole line.
  vimra::test::ConnectionFlood flood(rig.Port(), 1100, "127.0.0.1", "O", 1000);
  ASSERT_EQ(flood.Connected(), 1100u);
  RawClient other(rig.Port(), 0, "127.0.0.2");
  EXPECT_TRUE(IsOk(other.Request("OPTIONS", rig.Url())));
}

namespace {

// The relay query, a played session of source 230 on `player` and its
// event channel on `events`, answered by the device; the session id.
std::string OpenEventChannel(RelayRig& rig, RawClient& player, RawClient& events) {
  EXPECT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  const std::string played = Play(player, rig.Url());
  EXPECT_TRUE(IsOk(played)) << played;
  const std::string session = Header(played, "Session");
  events.Send("CMD:ALIVE MCTP/1.0 CS\n@" + session + "@230\nEND\n");
  EXPECT_EQ(events.Until("END\n"), "CMD:ALIVE MCTP/1.0 CS\n@1@1@1\nEND\n");
  return session;
}

// The control messages the device received.
std::vector<std::string> ControlRequests(const vimra::devsim::DevSim& sim) {
  std::vector<std::string> control;
  for (const std::string& r : sim.Requests())
    if (r.rfind("CMD:", 0) == 0) control.push_back(r);
  return control;
}

}  // namespace

TEST(Relay, AControlConnectionIsEndedWhenItsClientSendsNothingForTheIdleTime) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  vimra::serving::ConnectionLimits limits = vimra::castline::Castline::DefaultConnectionLimits();
  limits.idleMs = 300;
  rig.relay.SetConnectionLimits(limits);
  RawClient player(rig.Port());
  RawClient events(rig.Port());
  OpenEventChannel(rig, player, events);
  // Keep-alives hold it open well beyond the idle time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * limits.idleMs);
  while (std::chrono::steady_clock::now() < until) {
    events.Send("CMD:ALIVE MCTP/1.0 CS\nEND\n");
    ASSERT_EQ(events.Until("END\n"), "CMD:ALIVE MCTP/1.0 CS\n@1@1@1\nEND\n");
  }
  // Then nothing: the relay ends it.
  EXPECT_TRUE(events.ClosedByRelay());
}

TEST(Relay, AControlCharacterInAFirstLineEndsTheConnectionAndNothingReachesTheDevice) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  // As a connection's first message, from an address that may control the
  // source: no connection to the device is even made.
  ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  {
    RawClient ptz(rig.Port());
    ptz.Send("CMD:PTZ MCTP/1.0\rCMD:RING MCTP/1.0 CS\n@230@21@5\nEND\n");
    EXPECT_TRUE(ptz.ClosedByRelay());
  }
  EXPECT_TRUE(ControlRequests(rig.sim).empty());

  // As a later message of an event channel: the device saw the
  // registration only.
  RawClient player(rig.Port());
  RawClient events(rig.Port());
  OpenEventChannel(rig, player, events);
  const int ended = EndedConnections(rig.sim);
  events.Send("CMD:ALIVE MCTP/1.0 CS\rCMD:RING MCTP/1.0 CS\nEND\n");
  EXPECT_TRUE(events.ClosedByRelay());
  ASSERT_TRUE(rig.sim.WaitForEndedConnections(ended + 1, 20000));  // the device's end of it
  const std::vector<std::string> control = ControlRequests(rig.sim);
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(control[0].rfind("CMD:ALIVE MCTP/1.0 CS\n@", 0), 0u) << control[0];
}

TEST(Relay, AConnectionThatNeverPlayedIsFreedWhenItEnds) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  const size_t before = vimra::test::OpenDescriptors();
  const struct {
    const char* what;
    std::string sent;
    bool closesItself;  // the client leaves once answered
  } cases[] = {
      {"an RTSP client", "OPTIONS " + rig.Url() + " RTSP/1.0\r\nCSeq: 1\r\n\r\n", true},
      {"a refused control request", "CMD:PTZ MCTP/1.0\n@230@21@5\nEND\n", false},
      {"a refused relay query", RelayQueryMessage("127.0.0.1", rig.sim.Port(), 1, "admin", "wrong"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(rig.Port());
    ASSERT_TRUE(client.Send(c.sent));
    if (c.closesItself)
      EXPECT_TRUE(IsOk(client.Reply()));
    else
      client.ReadAll();  // until the relay closes
  }
  // No connection to wait for: the relay holds none of their sockets.
  EXPECT_TRUE(WaitUntil([&] { return vimra::test::OpenDescriptors() <= before; }))
      << vimra::test::OpenDescriptors() << " descriptors, " << before << " before";
}

TEST(Relay, TheRefusalsOfABurstAreCountedWhenItEnds) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  vimra::serving::ConnectionLimits limits = vimra::castline::Castline::DefaultConnectionLimits();
  limits.perAddress = 1;
  limits.refusalLogMs = 1000;
  rig.relay.SetConnectionLimits(limits);
  RawClient held(rig.Port());
  ASSERT_TRUE(IsOk(held.Request("OPTIONS", rig.Url())));
  StderrLines log;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(RawClient(rig.Port()).ClosedByRelay());
  // The first refusal is written at once; the other two once the burst is
  // over, though no connection came after it.
  EXPECT_TRUE(log.WaitFor("that address holds 1 connections"));
  EXPECT_TRUE(log.WaitFor("2 more connections refused since the last line")) << log.Taken();
}

namespace {

// Raises this process's descriptor limit, the hard limit too when it may,
// while it lives.
class RaisedDescriptorLimit {
 public:
  explicit RaisedDescriptorLimit(rlim_t most) {
    getrlimit(RLIMIT_NOFILE, &previous_);
    rlimit raised = previous_;
    raised.rlim_cur = most;
    raised.rlim_max = std::max(previous_.rlim_max, most);
    ok_ = setrlimit(RLIMIT_NOFILE, &raised) == 0;
  }
  ~RaisedDescriptorLimit() {
    if (ok_) setrlimit(RLIMIT_NOFILE, &previous_);
  }
  RaisedDescriptorLimit(const RaisedDescriptorLimit&) = delete;
  RaisedDescriptorLimit& operator=(const RaisedDescriptorLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  bool ok_ = false;
};

}  // namespace

TEST(RelayCrowd, OneAddressHoldsTheConnectionsOfTheSuitesLargestClient) {
  // Room for the relay's side and for the clients, which this process holds too.
  const RaisedDescriptorLimit raised(16384);
  if (!raised.ok()) GTEST_SKIP() << "this process may not hold 16384 descriptors";
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  const size_t largest = vimra::castline::Castline::DefaultConnectionLimits().perAddress;
  // 16 monitors of 36 panes, two streams each with its event channel.
  ASSERT_GE(largest, 16u * 36 * 2 * 2);
  // All asked before any answer is read: the relay's connection threads
  // then work side by side instead of one round trip after another.
  std::vector<std::unique_ptr<RawClient>> held;
  for (size_t i = 0; i < largest; ++i) {
    held.push_back(std::make_unique<RawClient>(rig.Port()));
    ASSERT_TRUE(held.back()->Ask("OPTIONS", rig.Url())) << "connection " << i + 1;
  }
  for (size_t i = 0; i < largest; ++i) ASSERT_TRUE(IsOk(held[i]->Reply())) << "connection " << i + 1;
  // One more from that address is one too many.
  EXPECT_TRUE(RawClient(rig.Port()).ClosedByRelay());
}

TEST(RelayCrowd, AFewBusyAddressesLeaveANewAddressServed) {
  // The relay's limits follow from the descriptors it may hold.
  const vimra::test::ScopedDescriptorLimit lower(1024);
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  // The crowd holds its connections for the whole case.
  vimra::serving::ConnectionLimits limits = vimra::castline::Castline::DefaultConnectionLimits();
  limits.requestMs = 60 * 1000;
  rig.relay.SetConnectionLimits(limits);
  std::vector<std::unique_ptr<vimra::test::ConnectionFlood>> floods;
  for (const char* from : {"127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    floods.push_back(std::make_unique<vimra::test::ConnectionFlood>(rig.Port(), 130, from));
    ASSERT_EQ(floods.back()->Connected(), 130u) << from;
  }
  RawClient other(rig.Port(), 0, "127.0.0.2");
  EXPECT_TRUE(IsOk(other.Request("OPTIONS", rig.Url())));
}

TEST(RelayCrowd, UnderAThreadLimitOneAddressFloodingLeavesANewAddressServed) {
  if (geteuid() != 0) GTEST_SKIP() << "the relay runs as a user of its own, which needs root";
  const struct {
    const char* what;
    bool capsFromBudgets;
    const char* logged;
  } cases[] = {
      // The caps leave threads for the connections of a new address.
      {"caps from the budgets", true, "bound by the user's process limit (RLIMIT_NPROC 200"},
      // Caps beyond what the process may start: the connections whose
      // thread cannot start are refused, and the log says so.
      {"caps beyond the threads", false, "refused: no thread could be started for it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StderrLines log;
    std::vector<std::string> program = {LIMITED_SERVER, "relay"};
    if (!c.capsFromBudgets) program.push_back("--unbounded");
    ThreadLimitedServer relay(200, program);
    if (!relay.NotRun().empty()) GTEST_SKIP() << "the relay cannot run as a user of its own here: " << relay.NotRun();
    ASSERT_NE(relay.Port(), 0) << "the server printed no port; it ended with status " << relay.End();
    // More connections from one address than the relay may start threads.
    ConnectionFlood flood(relay.Port(), 250);
    ASSERT_EQ(flood.Connected(), 250u);
    if (c.capsFromBudgets) {
      RawClient other(relay.Port(), 0, "127.0.0.2");
      EXPECT_TRUE(IsOk(other.Request("OPTIONS", "rtsp://127.0.0.1:" + std::to_string(relay.Port()) + "/230")));
      EXPECT_TRUE(log.WaitFor("connection from 127.0.0.1 refused")) << log.Taken();
    }
    EXPECT_TRUE(log.WaitFor(c.logged)) << log.Taken();
    // It stops cleanly, also out of threads.
    EXPECT_EQ(relay.End(), 0);
  }
}
