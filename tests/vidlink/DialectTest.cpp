// What standard RTSP servers send, against the simulator's dialects and a
// real third-party server (GStreamer's gst-rtsp-server): whole pictures,
// the suite's own requests unchanged, keep-alives, refusals and their
// reasons.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "AudioCompare.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DiagLog.h"
#include "MediaSamples.h"
#include "PictureCompare.h"
#include "RtspHandler.h"
#include "TestSupport.h"

using namespace vimra::test;
using vimra::devsim::Banner;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;
using vimra::devsim::RtspAuth;
using vimra::devsim::TrackControls;

namespace {

// Pairs a readable name with a change to the simulator's options; the name labels the
// parameterised tests and their printed values.
struct Dialect {
  const char* name;
  std::function<void(DevSimOptions&)> set;
};

// Everything a standard server does differently at once, without the
// suite's banner.
void StandardServer(DevSimOptions& o) {
  o.banner = Banner::kNone;
  o.letterSessionIds = true;
  o.sessionTimeout = 30;
  o.controls = TrackControls::kStream;
  o.serverChannels = true;
  o.auth = RtspAuth::kDigestQop;
  // Slices and STAP-A aggregation together, as in the MultiSliceStapA dialect below.
  o.multiSlice = true;
  o.stapA = true;
}

// The first entry keeps the simulator's defaults, which is the suite's own device. Each of the
// next eight changes one option, or one pair, and the last applies StandardServer's whole set.
// Combined with the two transports this gives twenty runs of the test below.
const Dialect kDialects[] = {
    {"SuiteDevice", [](DevSimOptions&) {}},
    {"LetterSessionIds", [](DevSimOptions& o) { o.letterSessionIds = true; }},
    {"StreamControls", [](DevSimOptions& o) { o.controls = TrackControls::kStream; }},
    {"AbsoluteControls", [](DevSimOptions& o) { o.controls = TrackControls::kAbsolute; }},
    {"ServerChannels", [](DevSimOptions& o) { o.serverChannels = true; }},
    {"Basic", [](DevSimOptions& o) { o.auth = RtspAuth::kBasic; }},
    {"DigestQop", [](DevSimOptions& o) { o.auth = RtspAuth::kDigestQop; }},
    {"MultiSlice", [](DevSimOptions& o) { o.multiSlice = true; }},
    {"MultiSliceStapA",
     [](DevSimOptions& o) {
       o.multiSlice = true;
       o.stapA = true;
     }},
    {"StandardServer", StandardServer},
};

// gtest prints a parameter through a PrintTo it finds by argument-dependent lookup; without this
// one it would dump the raw bytes of the struct and its std::function.
void PrintTo(const Dialect& d, std::ostream* os) { *os << d.name; }

// The parameter is a dialect and a transport: 0 for UDP and 1 for TCP, as DialectName spells them.
class Dialects : public testing::TestWithParam<std::tuple<Dialect, int16_t>> {};

// Builds names such as "DigestQopTcp" from the dialect name and transport 1. They stay unique and
// alphanumeric, as gtest requires of parameterised test names.
std::string DialectName(const testing::TestParamInfo<Dialects::ParamType>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 0 ? "Udp" : "Tcp");
}

}  // namespace

TEST_P(Dialects, PlayWholePicturesEqualToFfmpegsDecode) {
  const auto& [dialect, transport] = GetParam();
  DevSimOptions o;
  o.fast = true;
  // The dialect's changes are applied after the defaults and o.fast, so they have the last word.
  dialect.set(o);
  Playing p(o, transport);
  ASSERT_TRUE(p.started);
  // Past the second key frame of the sample.
  const size_t count = 30;
  ASSERT_TRUE(p.client->video.WaitFrames(count, 20000));
  std::vector<std::string> frames = p.client->video.Frames();
  // WaitFrames waits for at least `count` frames, and more may have arrived by now; cutting to
  // exactly 30 compares the same span in every dialect.
  frames.resize(count);
  ExpectPicturesOfSample(frames,
                         vimra::devsim::VideoSamplePath(vimra::devsim::DefaultMediaDir(), "H264", 0, o.multiSlice));
  EXPECT_TRUE(p.client->audio.WaitBytes(3200, 20000));  // the audio track plays too
  // Exactly two states in this order, so none of the failure states seen in the refusal test (5,
  // 6) appears.
  EXPECT_EQ(p.client->log.States(), (std::vector<int32_t>{1, 0}));
  // The sample's size, whether the banner or the parameter sets told it.
  EXPECT_EQ(p.client->ctx.width, 704);
  EXPECT_EQ(p.client->ctx.height, 576);
}

// Combine yields every dialect with each transport value.
INSTANTIATE_TEST_SUITE_P(SimulatorDialects, Dialects,
                         testing::Combine(testing::ValuesIn(kDialects), testing::Values(int16_t{0}, int16_t{1})),
                         DialectName);

TEST(Dialect, SuiteDevicesGetTheRequestsTheyAlwaysGot) {
  for (int16_t transport : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "transport " << transport);
    DevSim sim;
    PlayCapture capture;
    sim.SetStreamerFactory(capture.Factory());
    ASSERT_TRUE(sim.Start());
    StartLibrary();
    SourceHarness client(transport, Host(sim));
    ASSERT_TRUE(client.Start());
    vimra::devsim::RtspPlay play;
    // The captured PLAY carries each track's client RTP port, which the expected UDP Transport
    // lines below need.
    ASSERT_TRUE(capture.Wait(&play, 20000));
    ASSERT_EQ(play.tracks.size(), 2u);
    ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
    client.Stop();
    // Waiting for TEARDOWN makes sure Requests() already holds the last request of the exchange.
    ASSERT_TRUE(sim.WaitForRequest("TEARDOWN", 1, 20000));

    const std::string uri = "rtsp://127.0.0.1:" + std::to_string(sim.Port()) + "/1";
    // The method enters the digest, so each request gets its own response value even though the
    // nonce and uri stay the same.
    auto auth = [&](const char* method) {
      return "Authorization: Digest username=\"admin\", realm=\"LumiVarenta\", nonce=\"a1b2c3\", uri=\"" + uri +
             "\", response=\"" + vimra::devsim::DigestOf("admin", "LumiVarenta", "12345", "a1b2c3", method, uri) +
             "\"\r\n";
    };
    // Over TCP the tracks use interleaved channels 0-1 and 2-3. Over UDP it is the client's RTP
    // port and the next one: port 5000 gives "client_port=5000-5001".
    auto transportLine = [&](int track) {
      if (transport == 1)
        return std::string("Transport: RTP/AVP/TCP;unicast;interleaved=") + (track ? "2-3" : "0-1") + "\r\n";
      const int port = play.tracks[static_cast<size_t>(track)].clientRtpPort;
      return "Transport: RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1) + "\r\n";
    };
    const std::string agent = "User-Agent: Lumivarenta Client\r\n\r\n";
    // CSeq runs from 1 to 6 with no gaps. The first DESCRIBE goes without credentials and the
    // retry carries them. Every request after the first SETUP names session 12345678.
    const std::vector<std::string> expected = {
        "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n" + agent,
        "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n" + auth("DESCRIBE") + agent,
        "SETUP " + uri + "/trackID=1 RTSP/1.0\r\nCSeq: 3\r\n" + transportLine(0) + auth("SETUP") + agent,
        "SETUP " + uri + "/trackID=2 RTSP/1.0\r\nCSeq: 4\r\nSession: 12345678\r\n" + transportLine(1) + auth("SETUP") +
            agent,
        "PLAY " + uri + " RTSP/1.0\r\nCSeq: 5\r\nSession: 12345678\r\n" + auth("PLAY") + "Range: npt=0.000-\r\n" +
            agent,
        "TEARDOWN " + uri + " RTSP/1.0\r\nCSeq: 6\r\nSession: 12345678\r\n" + auth("TEARDOWN") + agent,
    };
    std::vector<std::string> rtsp;
    // Keeps only entries that carry an RTSP/1.0 request line, so that the comparison sees nothing
    // else the simulator recorded.
    for (const std::string& r : sim.Requests())
      if (r.find(" RTSP/1.0\r\n") != std::string::npos) rtsp.push_back(r);
    EXPECT_EQ(rtsp, expected);
  }
}

TEST(Dialect, KeepAlivesHoldASessionThatExpires) {
  // The simulator ends a session that no request names for 2 s; the
  // client's keep-alives (every second: half the time-out) hold it, over
  // both transports at once, while the RTCP receiver reports go out.
  DevSimOptions o;
  o.sessionTimeout = 2;
  o.expireSessions = true;
  o.letterSessionIds = true;
  // Each Playing has its own simulator (p->sim), so the UDP and TCP sessions expire and are kept
  // alive independently.
  Playing udp(o, 0), tcp(o, 1);
  ASSERT_TRUE(udp.started && tcp.started);
  for (Playing* p : {&udp, &tcp}) {
    SCOPED_TRACE(p == &udp ? "udp" : "tcp");
    // Five keep-alives: past two and a half time-outs.
    ASSERT_TRUE(p->sim.WaitForRequest("GET_PARAMETER ", 4, 20000));
    const std::vector<std::string> requests = p->sim.Requests();
    std::vector<std::string> keepAlives;
    for (const std::string& r : requests)
      if (r.rfind("OPTIONS ", 0) == 0 || r.rfind("GET_PARAMETER ", 0) == 0) keepAlives.push_back(r);
    // OPTIONS first: its reply lists GET_PARAMETER, which the rest use.
    ASSERT_GE(keepAlives.size(), 5u);
    EXPECT_EQ(keepAlives[0].rfind("OPTIONS ", 0), 0u) << keepAlives[0];
    EXPECT_NE(keepAlives[0].find("Session: "), std::string::npos);
    EXPECT_NE(keepAlives[0].find("Authorization: Digest "), std::string::npos);
    // The session still plays.
    const size_t frames = p->client->video.Frames().size();
    // Counting from after the keep-alives: ten more frames show that the session outlived the 2 s
    // time-out.
    EXPECT_TRUE(p->client->video.WaitFrames(frames + 10, 20000));
    EXPECT_EQ(p->client->log.States(), (std::vector<int32_t>{1, 0}));
    // A report for video and one for audio at once, then every 5 s.
    EXPECT_TRUE(p->sim.WaitForReceiverReports(3, 20000));
  }
}

TEST(Dialect, TheSimulatorEndsASessionWithoutKeepAlives) {
  // The same session from a client that sends nothing after PLAY.
  DevSimOptions o;
  o.sessionTimeout = 2;
  o.expireSessions = true;
  // Without authentication the bare requests below, which carry no Authorization header, are
  // accepted.
  o.requireAuth = false;
  DevSim sim(o);
  ASSERT_TRUE(sim.Start());
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(sim.Port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Bounds every recv to 20 s. A time-out returns -1, which the close check below would report
  // rather than hang.
  timeval bound{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  const std::string uri = "rtsp://127.0.0.1:" + std::to_string(sim.Port()) + "/1";
  // Reads until the end of the reply headers. On close or time-out it returns whatever arrived,
  // possibly empty.
  auto exchange = [&](const std::string& request) {
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buf[4096];
    while (reply.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      reply.append(buf, static_cast<size_t>(n));
    }
    return reply;
  };
  exchange("SETUP " + uri + "/trackID=1 RTSP/1.0\r\nCSeq: 1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n");
  // With letterSessionIds left unset, the session id is the numeric one that the suite's requests
  // also use.
  const std::string played = exchange("PLAY " + uri + " RTSP/1.0\r\nCSeq: 2\r\nSession: 12345678\r\n\r\n");
  ASSERT_EQ(played.rfind("RTSP/1.0 200 OK", 0), 0u) << played;
  const auto start = std::chrono::steady_clock::now();
  char buf[256];
  // recv returns 0 only when the peer shuts down the connection in order.
  EXPECT_EQ(recv(fd, buf, sizeof buf, 0), 0);  // the simulator closed the connection
  // Measured from the PLAY reply; 1500 ms rather than the full 2 s leaves room for timing slack.
  EXPECT_GE(MsSince(start), 1500);
  close(fd);
}

TEST(Dialect, RefusalsAndTheirReasonsInTheDiagnosticLog) {
  const struct {
    const char* name;
    std::function<void(DevSimOptions&)> set;
    std::vector<int32_t> states;
    const char* reason;
  } cases[] = {
      // A 401 to credentials: refused (6), for Basic as for Digest.
      {"wrong Basic password",
       [](DevSimOptions& o) {
         o.auth = RtspAuth::kBasic;
         o.wrongPassword = true;
       },
       {1, 6, 5},
       "the login was refused (\"RTSP/1.0 401 Unauthorized\")"},
      // Any other answer after the login is a failed attempt, not a refusal.
      {"busy after the login",
       [](DevSimOptions& o) { o.describeStatus = "503 Service Unavailable"; },
       {1, 5},
       "DESCRIBE answered \"RTSP/1.0 503 Service Unavailable\""},
      {"no video track",
       [](DevSimOptions& o) { o.video = "none"; },
       {1, 5},
       "the stream description names no video track"},
  };
  for (const auto& c : cases) {
    for (int16_t transport : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", transport " << transport);
      // A fresh home for each run, so that the log read below holds only this attempt's line, as
      // the count of one checks.
      TempHome home;
      DevSimOptions o;
      c.set(o);
      DevSim sim(o);
      ASSERT_TRUE(sim.Start());
      StartLibrary(5, 0, 1);
      SourceHarness client(transport, Host(sim));
      ASSERT_TRUE(client.Start());
      ASSERT_TRUE(client.log.WaitForStates(c.states, 20000));
      client.Stop();
      EXPECT_EQ(client.log.States(), c.states);
      // One line for the one attempt.
      const std::string log = ReadFile(vimra::vidlink::DiagLogPath());
      // The line names the simulator's address and port, then the case's reason word for word.
      EXPECT_NE(log.find("RTSP 127.0.0.1:" + std::to_string(sim.Port()) + " failed: " + c.reason + "\n"),
                std::string::npos)
          << log;
      // Exactly one newline: one line for the whole attempt, with no retries logged.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
  }
}

TEST(Dialect, PictureSizeFromTheBannerElseFromTheParameterSets) {
  const struct {
    Banner banner;
    int32_t width, height;
  } cases[] = {{Banner::kVersioned, 352, 288}, {Banner::kNone, 704, 576}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "banner " << static_cast<int>(c.banner));
    DevSimOptions o;
    o.fast = true;
    o.banner = c.banner;
    // Deliberately differs from the sample, so the test can tell which of the two sources set
    // ctx.width and ctx.height.
    o.sizes = {{352, 288}};  // what the banner says; the sample is 704 x 576
    Playing p(o, 1);
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.client->video.WaitFrames(2, 20000));
    EXPECT_EQ(p.client->ctx.width, c.width);
    EXPECT_EQ(p.client->ctx.height, c.height);
  }
}

TEST(ThirdPartyServer, GstRtspServerPlaysOverTcpAndUdp) {
  const std::string script = std::string(VIMRA_TEST_SOURCE_DIR) + "/gst_rtsp_server.py";
  // Missing, it is a failure: scripts/install-deps.sh installs it.
  std::string probe;
  ASSERT_EQ(
      RunProgram({"/usr/bin/python3", "-c",
                  "import gi; gi.require_version('GstRtspServer', '1.0'); from gi.repository import GstRtspServer"},
                 &probe),
      0)
      << "gst-rtsp-server for Python is not installed (python3-gi, gir1.2-gst-rtsp-server-1.0)";
  const std::string video = DataFile("h264_704x576_slices.h264");
  const std::string audio = DataFile("audio_8k.mulaw");
  // The reference is the same file decoded by ffmpeg as 8 kHz mono mu-law.
  const std::string reference = FfmpegPcm({"-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", audio});
  for (int16_t transport : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "transport " << transport);
    // A server of its own for each transport: its stream starts with the
    // connection.
    ChildProcess server;
    ASSERT_TRUE(server.Start({"/usr/bin/python3", script, video, audio}));
    std::string line;
    // The first start on a machine also builds GStreamer's plugin registry.
    ASSERT_TRUE(server.ReadLine(&line, 60000));
    const size_t colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    StartLibrary();
    SourceHarness client(transport, "127.0.0.1:" + line.substr(colon + 1));
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
    // Without a banner the size comes from the described parameter sets.
    EXPECT_EQ(client.ctx.width, 704);
    EXPECT_EQ(client.ctx.height, 576);
    ASSERT_TRUE(client.video.WaitFrames(30, 20000));
    std::vector<std::string> frames = client.video.Frames();
    frames.resize(30);
    ExpectPicturesOfSample(frames, video, -1);
    // Half a second of sound, as ffmpeg decodes the file.
    ASSERT_TRUE(client.audio.WaitBytes(8000, 20000));
    const std::string pcm = client.audio.Bytes().substr(0, 8000);
    // A search rather than an equality test, since the client's sound may begin at any point of
    // the file's reference.
    EXPECT_NE(reference.find(pcm), std::string::npos) << "the decoded sound is not the file's";
    client.Stop();
    // After SIGTERM the server script is expected to exit with status 0 within 30 s.
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30000), 0);
  }
}
