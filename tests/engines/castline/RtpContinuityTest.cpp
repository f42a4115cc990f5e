// What the relay's clients see of a device that restarts: one numbering per
// track, sequence numbers and timestamps that only go forward. The
// arithmetic without a network, then a plain client and ffprobe reading
// through the relay while the simulator is stopped and started again.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RelayFixture.h"
#include "RtpContinuity.h"
#include "TestSupport.h"

using namespace vimra::test;
using vimra::castline::TrackClockRate;
using vimra::castline::TrackContinuity;

namespace {

using Clock = TrackContinuity::Clock;

Clock::time_point AtMs(int64_t ms) { return Clock::time_point() + std::chrono::milliseconds(ms); }

std::vector<uint8_t> RtpBytes(uint16_t sequence, uint32_t timestamp, uint32_t ssrc) {
  std::vector<uint8_t> p = {0x80, 96, static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence)};
  for (const uint32_t v : {timestamp, ssrc})
    for (int shift = 24; shift >= 0; shift -= 8) p.push_back(static_cast<uint8_t>(v >> shift));
  p.push_back(0x65);  // a byte of payload
  return p;
}

uint16_t SequenceOf(const uint8_t* p) { return static_cast<uint16_t>((p[2] << 8) | p[3]); }
uint32_t Word32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// RFC 3550's wrapping order, as players compare.
bool SequenceAfter(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0; }
bool TimeAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

}  // namespace

TEST(RtpContinuity, EachUpstreamFollowsOnFromWhatTheClientsLastGot) {
  constexpr uint32_t kA = 0x11111111, kB = 0x22222222;
  struct Step {
    bool newUpstream;
    uint32_t rate;
    int64_t atMs;
    uint16_t sequence;
    uint32_t timestamp;
    uint32_t ssrc;
    uint16_t wantSequence;
    uint32_t wantTimestamp;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the first upstream goes out unchanged",
       {{true, 90000, 0, 1000, 5000, kA, 1000, 5000},
        {false, 0, 40, 1001, 8600, kA, 1001, 8600},
        {false, 0, 80, 1003, 12200, kA, 1003, 12200}}},
      {"a reconnection follows on by the gap in 90 kHz",
       {{true, 90000, 0, 500, 100000, kA, 500, 100000},
        {false, 0, 40, 501, 103600, kA, 501, 103600},
        {true, 90000, 1040, 0, 0, kB, 502, 193600},
        {false, 0, 1080, 1, 3600, kB, 503, 197200}}},
      {"an audio track's gap is counted in its own 8 kHz",
       {{true, 8000, 0, 10, 1600, kA, 10, 1600}, {true, 8000, 2500, 7, 0, kB, 11, 21600}}},
      {"two reconnections",
       {{true, 90000, 0, 9, 0, kA, 9, 0},
        {true, 90000, 100, 60000, 4000000000u, kB, 10, 9000},
        {false, 0, 140, 60001, 4000003600u, kB, 11, 12600},
        {true, 90000, 1140, 3, 77, kA, 12, 102600}}},
      {"numbers wrap on either side",
       {{true, 90000, 0, 65535, 0xFFFFFF00u, kA, 65535, 0xFFFFFF00u},
        {true, 90000, 100, 0x1234, 7, kB, 0, 8744},
        {false, 0, 140, 0x1235, 3607, kB, 1, 12344},
        {true, 90000, 200, 65535, 0xFFFFFFFFu, kA, 2, 17744},
        {false, 0, 240, 0, 3599, kA, 3, 21344}}},
      {"a new upstream follows the newest picture, not the last one sent",
       {{true, 90000, 0, 1, 10800, kA, 1, 10800},
        {false, 0, 10, 2, 3600, kA, 2, 3600},
        {true, 90000, 50, 9, 0, kB, 3, 14400}}},
      {"no time between the upstreams still moves the clock on",
       {{true, 90000, 0, 1, 500, kA, 1, 500}, {true, 90000, 0, 1, 500, kB, 2, 501}}},
      {"a gap of hours moves the clock on by less than half its range",
       {{true, 90000, 0, 1, 0, kA, 1, 0}, {true, 90000, 10 * 3600 * 1000, 1, 0, kB, 2, 0x7FFFFFFF}}},
  };
  for (const auto& c : cases) {
    TrackContinuity track;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.newUpstream) track.BeginUpstream(s.rate);
      std::vector<uint8_t> packet = RtpBytes(s.sequence, s.timestamp, s.ssrc);
      track.Rtp(packet.data(), packet.size(), AtMs(s.atMs));
      EXPECT_EQ(SequenceOf(packet.data()), s.wantSequence) << c.name << ", packet " << i;
      EXPECT_EQ(Word32(packet.data() + 4), s.wantTimestamp) << c.name << ", packet " << i;
      EXPECT_EQ(Word32(packet.data() + 8), kA) << c.name << ", packet " << i << ": the SSRC the clients know";
      EXPECT_EQ(packet.back(), 0x65) << c.name << ", packet " << i;
    }
  }

  // What is not an RTP header goes on as it came.
  TrackContinuity track;
  track.BeginUpstream(90000);
  std::vector<uint8_t> shortPacket = {0x80, 96, 0, 1, 0, 0};
  std::vector<uint8_t> version1 = RtpBytes(7, 7, kA);
  version1[0] = 0x40;
  for (std::vector<uint8_t>* p : {&shortPacket, &version1}) {
    const std::vector<uint8_t> before = *p;
    track.Rtp(p->data(), p->size(), AtMs(0));
    EXPECT_EQ(*p, before);
  }
}

TEST(RtpContinuity, SenderReportsMoveWithTheirTrack) {
  // SR (ssrc, NTP time, RTP time 1000, counts) then SDES naming the same source.
  std::vector<uint8_t> compound = {0x80, 200, 0, 6, 0x22, 0x22, 0x22, 0x22, 1, 2, 3, 4, 5, 6,
                                   7,    8,   0, 0, 3,    232,  0,    0,    0, 9, 0, 0, 1, 0,
                                   0x81, 202, 0, 2, 0x22, 0x22, 0x22, 0x22, 0, 0, 0, 0};
  TrackContinuity track;
  track.BeginUpstream(90000);
  std::vector<uint8_t> rtp = RtpBytes(10, 0, 0x11111111);
  track.Rtp(rtp.data(), rtp.size(), AtMs(0));
  track.BeginUpstream(90000);

  // Before the new upstream's first RTP packet its offset is not known.
  std::vector<uint8_t> report = compound;
  EXPECT_FALSE(track.Rtcp(report.data(), report.size()));

  rtp = RtpBytes(500, 200, 0x22222222);
  track.Rtp(rtp.data(), rtp.size(), AtMs(1000));  // time 200 goes out as 90000
  report = compound;
  ASSERT_TRUE(track.Rtcp(report.data(), report.size()));
  EXPECT_EQ(Word32(report.data() + 4), 0x11111111u);
  EXPECT_EQ(Word32(report.data() + 8), 0x01020304u) << "the wall-clock time stays";
  EXPECT_EQ(Word32(report.data() + 16), 1000u + 89800u);
  EXPECT_EQ(Word32(report.data() + 32), 0x11111111u) << "SDES names the clients' source";

  // Another source's report and a compound cut short are passed over.
  std::vector<uint8_t> other = compound;
  other[4] = 0x33;
  std::vector<uint8_t> before = other;
  ASSERT_TRUE(track.Rtcp(other.data(), other.size()));
  EXPECT_EQ(std::vector<uint8_t>(other.begin(), other.begin() + 28),
            std::vector<uint8_t>(before.begin(), before.begin() + 28));
  std::vector<uint8_t> cut(compound.begin(), compound.begin() + 20);
  before = cut;
  ASSERT_TRUE(track.Rtcp(cut.data(), cut.size()));
  EXPECT_EQ(cut, before);
}

TEST(RtpContinuity, TheClockRateComesFromTheTracksDescription) {
  const std::string sim =
      "v=0\r\ns=x\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
      "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=2\r\n";
  const struct {
    std::string sdp;
    const char* media;
    uint32_t want;
  } cases[] = {
      {sim, "video", 90000},
      {sim, "audio", 8000},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-32/8000\r\n", "audio", 8000},
      {"m=audio 0 RTP/AVP 97\na=rtpmap:97 MPEG4-GENERIC/16000/2\n", "audio", 16000},
      {"m=audio 0 RTP/AVP 6\r\n", "audio", 16000},
      {"m=audio 0 RTP/AVP 8\r\n", "audio", 1234},
      {"m=audio 0 RTP/AVP 0 97\r\na=rtpmap:97 L16/44100\r\n", "audio", 1234},
      {"m=video 0 RTP/AVP 96\r\nm=audio 0 RTP/AVP 96\r\na=rtpmap:96 L16/44100\r\n", "video", 1234},
      {"m=audio 0 RTP/AVP 96\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", "video", 90000},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/abc\r\n", "video", 1234},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/0\r\n", "video", 1234},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/99999999999999999999999\r\n", "video", 1234},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264\r\n", "video", 1234},
      {"m=video\r\na=rtpmap: H264/90000\r\n", "video", 1234},
      {"v=0\r\n", "video", 1234},
      {"", "audio", 1234},
  };
  for (const auto& c : cases) EXPECT_EQ(TrackClockRate(c.sdp, c.media, 1234), c.want) << c.media << " of " << c.sdp;
}

namespace {

bool Answered200(const std::string& reply) { return reply.rfind("RTSP/1.0 200 OK\r\n", 0) == 0; }

int PlaysSeen(const vimra::devsim::DevSim& sim) {
  int n = 0;
  for (const std::string& r : sim.Requests()) n += r.rfind("PLAY ", 0) == 0;
  return n;
}

// The device goes and comes back on its own port, as a restarted camera
// does; true once the relay plays it again.
bool RestartDevice(RelayRig& rig) {
  const uint16_t port = rig.sim.Port();
  const int plays = PlaysSeen(rig.sim);
  rig.sim.Stop();
  if (!rig.sim.Start(port)) return false;
  return rig.sim.WaitForRequest("PLAY ", plays + 1, 30000);
}

struct Unit {
  uint8_t channel = 0;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  bool marker = false;
};

// Reads a client's interleaved units on a thread of its own until the
// connection ends.
class UnitRecorder {
 public:
  explicit UnitRecorder(RawClient& client) : client_(client), thread_([this] { Run(); }) {}
  ~UnitRecorder() {
    shutdown(client_.Fd(), SHUT_RDWR);
    thread_.join();
  }
  size_t Count(uint8_t channel) const {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const Unit& u : units_) n += u.channel == channel;
    return n;
  }
  std::vector<Unit> Units() const {
    std::lock_guard<std::mutex> lock(mu_);
    return units_;
  }

 private:
  void Run() {
    uint8_t channel = 0;
    std::string p;
    while (client_.Unit(&channel, &p)) {
      if (p.size() < 12) continue;
      const auto* b = reinterpret_cast<const uint8_t*>(p.data());
      std::lock_guard<std::mutex> lock(mu_);
      units_.push_back(Unit{channel, SequenceOf(b), Word32(b + 4), Word32(b + 8), (b[1] & 0x80) != 0});
    }
  }

  RawClient& client_;
  mutable std::mutex mu_;
  std::vector<Unit> units_;  // guarded by mu_
  std::thread thread_;
};

// Where a track's numbers step back (or a picture's time does not move on);
// empty when they only go forward under one SSRC.
std::vector<std::string> Backsteps(const std::vector<Unit>& units, uint8_t channel) {
  std::vector<std::string> out;
  const Unit* previous = nullptr;
  for (const Unit& u : units) {
    if (u.channel != channel) continue;
    if (previous) {
      // Packets of one video picture share its time; audio packets never do.
      const bool sameTimeAllowed = channel == 0 && !previous->marker;
      const bool timeOk =
          TimeAfter(u.timestamp, previous->timestamp) || (sameTimeAllowed && u.timestamp == previous->timestamp);
      if (!SequenceAfter(u.sequence, previous->sequence) || !timeOk || u.ssrc != previous->ssrc) {
        out.push_back("seq " + std::to_string(previous->sequence) + " -> " + std::to_string(u.sequence) + ", time " +
                      std::to_string(previous->timestamp) + " -> " + std::to_string(u.timestamp) + ", ssrc " +
                      std::to_string(previous->ssrc) + " -> " + std::to_string(u.ssrc));
      }
    }
    previous = &u;
  }
  return out;
}

std::string FirstOf(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size() && i < 5; ++i) out += "\n  " + lines[i];
  return out;
}

}  // namespace

TEST(RelayContinuity, APlainClientSeesNumbersAndTimesOnlyGoForwardAcrossTwoDeviceRestarts) {
  vimra::devsim::DevSimOptions options = RelayRig::Fast();
  options.firstSequence = 65000;  // the device's own numbers wrap while it plays
  RelayRig rig(options);
  ASSERT_TRUE(rig.started);
  ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  RawClient client(rig.Port());
  ASSERT_TRUE(Answered200(client.Request("DESCRIBE", rig.Url())));
  const std::string setup =
      client.Request("SETUP", rig.Url() + "/trackID=1", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
  ASSERT_TRUE(Answered200(setup)) << setup;
  const std::string session = "Session: " + Header(setup, "Session").substr(0, Header(setup, "Session").find(';'));
  ASSERT_TRUE(Answered200(client.Request("SETUP", rig.Url() + "/trackID=2",
                                         "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n" + session + "\r\n")));
  ASSERT_TRUE(Answered200(client.Request("PLAY", rig.Url(), session + "\r\n")));

  UnitRecorder recorder(client);
  ASSERT_TRUE(WaitUntil([&] { return recorder.Count(0) >= 100 && recorder.Count(2) >= 20; }));
  for (int restart = 1; restart <= 2; ++restart) {
    const size_t video = recorder.Count(0), audio = recorder.Count(2);
    ASSERT_TRUE(RestartDevice(rig)) << "restart " << restart;
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count(0) >= video + 200 && recorder.Count(2) >= audio + 40; }))
        << "restart " << restart;
  }

  const std::vector<Unit> units = recorder.Units();
  const std::vector<std::string> video = Backsteps(units, 0), audio = Backsteps(units, 2);
  EXPECT_TRUE(video.empty()) << video.size() << " video steps back, the first:" << FirstOf(video);
  EXPECT_TRUE(audio.empty()) << audio.size() << " audio steps back, the first:" << FirstOf(audio);
  EXPECT_EQ(PlaysSeen(rig.sim), 3);
}

namespace {

struct ProbedPacket {
  int stream = 0;
  int64_t pts = 0;
};

// ffprobe's packet lines ("stream,pts") and its complaints, read on a
// thread of its own until its output ends.
class PacketLines {
 public:
  explicit PacketLines(ChildProcess& probe) : probe_(probe), thread_([this] { Run(); }) {}
  ~PacketLines() {
    probe_.Signal(SIGTERM);  // `timeout` passes it on to ffprobe
    thread_.join();
    probe_.Wait(10000);
  }
  size_t Count(int stream) const {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const ProbedPacket& p : packets_) n += p.stream == stream;
    return n;
  }
  std::vector<ProbedPacket> Packets() const {
    std::lock_guard<std::mutex> lock(mu_);
    return packets_;
  }
  // What it said of sequence numbers that do not follow on.
  std::vector<std::string> Complaints() const {
    std::lock_guard<std::mutex> lock(mu_);
    return complaints_;
  }

 private:
  void Run() {
    std::string line;
    while (probe_.ReadLine(&line, 60000)) {
      std::lock_guard<std::mutex> lock(mu_);
      // Its complaints come on the same pipe.
      if (line.find("bad cseq") != std::string::npos) complaints_.push_back(line);
      const size_t comma = line.find(',');
      if (comma == std::string::npos || line.compare(comma + 1, 3, "N/A") == 0) continue;
      packets_.push_back(ProbedPacket{std::atoi(line.c_str()), std::atoll(line.c_str() + comma + 1)});
    }
  }

  ChildProcess& probe_;
  mutable std::mutex mu_;
  std::vector<ProbedPacket> packets_;    // guarded by mu_
  std::vector<std::string> complaints_;  // guarded by mu_
  std::thread thread_;
};

}  // namespace

TEST(RelayContinuity, FfprobeReadsTimesThatOnlyGoForwardAcrossTwoDeviceRestarts) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  const std::string url = "rtsp://admin:12345@127.0.0.1:" + std::to_string(rig.Port()) + "/230";
  ChildProcess probe;
  // Line-buffered, so that its packets show as they come; `timeout` ends
  // it should this test never get to.
  ASSERT_TRUE(probe.Start({"timeout", "110", "stdbuf", "-oL", "ffprobe", "-v", "error", "-rtsp_transport", "tcp",
                           "-show_entries", "packet=stream_index,pts", "-of", "csv=p=0", url},
                          {}, true));
  PacketLines lines(probe);
  ASSERT_TRUE(WaitUntil([&] { return lines.Count(0) >= 50 && lines.Count(1) >= 50; }, std::chrono::seconds(30)));
  for (int restart = 1; restart <= 2; ++restart) {
    const size_t video = lines.Count(0), audio = lines.Count(1);
    ASSERT_TRUE(RestartDevice(rig)) << "restart " << restart;
    ASSERT_TRUE(WaitUntil([&] { return lines.Count(0) >= video + 200 && lines.Count(1) >= audio + 100; },
                          std::chrono::seconds(30)))
        << "restart " << restart;
  }

  // Its times never go back (ffmpeg itself gives the first two audio
  // packets the same time) and it found no sequence number out of place.
  const std::vector<ProbedPacket> packets = lines.Packets();
  for (int stream : {0, 1}) {
    std::vector<std::string> back;
    const ProbedPacket* previous = nullptr;
    for (const ProbedPacket& p : packets) {
      if (p.stream != stream) continue;
      if (previous && p.pts < previous->pts)
        back.push_back(std::to_string(previous->pts) + " -> " + std::to_string(p.pts));
      previous = &p;
    }
    EXPECT_TRUE(back.empty()) << "stream " << stream << ": " << back.size()
                              << " steps back, the first:" << FirstOf(back);
  }
  const std::vector<std::string> complaints = lines.Complaints();
  EXPECT_TRUE(complaints.empty()) << FirstOf(complaints);
}
