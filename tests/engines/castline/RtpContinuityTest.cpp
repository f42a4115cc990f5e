// What the relay's clients see of a device that restarts: one numbering per
// track, sequence numbers and timestamps that only go forward. The
// arithmetic without a network, then a plain client and ffprobe reading
// through the relay while the simulator is stopped and started again.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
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
using vimra::castline::DescribedFormat;
using vimra::castline::RenumberPayloadType;
using vimra::castline::SameCodec;
using vimra::castline::TrackClockRate;
using vimra::castline::TrackContinuity;
using vimra::castline::TrackFormat;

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
      {"a new SSRC within an upstream follows on as a reconnection does",
       {{true, 90000, 0, 40000, 3000000000u, kA, 40000, 3000000000u},
        {false, 0, 40, 40001, 3000003600u, kA, 40001, 3000003600u},
        {false, 0, 80, 7, 1000, kB, 40002, 3000007200u},
        {false, 0, 120, 8, 4600, kB, 40003, 3000010800u},
        {false, 0, 160, 9, 8200, kB, 40004, 3000014400u},
        {true, 90000, 1160, 5, 0, kA, 40005, 3000104400u}}},
  };
  for (const auto& c : cases) {
    TrackContinuity track;
    uint32_t current = 0;
    std::vector<size_t> held;  // the steps whose packets wait
    auto check = [&](const std::vector<uint8_t>& packet, size_t i) {
      const Step& s = c.steps[i];
      EXPECT_EQ(SequenceOf(packet.data()), s.wantSequence) << c.name << ", packet " << i;
      EXPECT_EQ(Word32(packet.data() + 4), s.wantTimestamp) << c.name << ", packet " << i;
      EXPECT_EQ(Word32(packet.data() + 8), kA) << c.name << ", packet " << i << ": the SSRC the clients know";
      EXPECT_EQ(packet.back(), 0x65) << c.name << ", packet " << i;
    };
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // Only a new SSRC within an upstream, once its packets in sequence
      // prove it, tells the source to start its clients again; a new
      // upstream has done so already.
      auto want = TrackContinuity::Outcome::kSent;
      if (s.newUpstream) {
        track.BeginUpstream(s.rate);
        current = s.ssrc;
      } else if (s.ssrc != current) {
        want = held.size() + 1 < TrackContinuity::kProof ? TrackContinuity::Outcome::kHeld
                                                         : TrackContinuity::Outcome::kNewSource;
      }
      std::vector<uint8_t> packet = RtpBytes(s.sequence, s.timestamp, s.ssrc);
      ASSERT_EQ(track.Rtp(packet.data(), packet.size(), AtMs(s.atMs)), want) << c.name << ", packet " << i;
      if (want == TrackContinuity::Outcome::kHeld) {
        held.push_back(i);
        continue;
      }
      if (want == TrackContinuity::Outcome::kNewSource) {
        const std::vector<std::vector<uint8_t>> released = track.TakeHeld();
        ASSERT_EQ(released.size(), held.size()) << c.name << ", packet " << i;
        for (size_t h = 0; h < held.size(); ++h) check(released[h], held[h]);
        current = s.ssrc;
      }
      held.clear();
      check(packet, i);
    }
  }

  // What is not an RTP header carries numbers of the device's own: it is
  // left out.
  TrackContinuity track;
  track.BeginUpstream(90000);
  std::vector<uint8_t> shortPacket = {0x80, 96, 0, 1, 0, 0};
  std::vector<uint8_t> version1 = RtpBytes(7, 7, kA);
  version1[0] = 0x40;
  for (std::vector<uint8_t>* p : {&shortPacket, &version1}) {
    const std::vector<uint8_t> before = *p;
    EXPECT_EQ(track.Rtp(p->data(), p->size(), AtMs(0)), TrackContinuity::Outcome::kLeftOut);
    EXPECT_EQ(*p, before);
  }
}

// A device's track among packets that are not its stream: another SSRC
// becomes the clients' only once it proves to be the stream, and what
// goes out stays one run of numbers (the SSRC's first packets wait for its
// proof and go out first). 'S' sent, 'H' held, 'N' a new source
// (its held packets first), 'L' left out.
TEST(RtpContinuity, AnotherSsrcIsTakenOnlyOnceItProvesToBeTheStream) {
  constexpr uint32_t kA = 0x11111111, kB = 0x22222222, kC = 0x33333333;
  struct In {
    uint32_t ssrc;
    uint16_t sequence;
  };
  const struct {
    const char* name;
    std::vector<In> packets;
    const char* want;
  } cases[] = {
      {"a lone packet of another SSRC goes nowhere", {{kA, 1}, {kA, 2}, {kB, 900}, {kA, 3}, {kA, 4}}, "SSHSS"},
      {"one every other packet", {{kA, 1}, {kB, 900}, {kA, 2}, {kB, 901}, {kA, 3}, {kB, 902}, {kA, 4}}, "SHSHSHS"},
      {"three in sequence are the stream", {{kA, 1}, {kA, 2}, {kB, 7}, {kB, 8}, {kB, 9}, {kB, 10}}, "SSHHNS"},
      {"numbers that do not follow on prove nothing", {{kA, 1}, {kB, 7}, {kB, 9}, {kB, 11}, {kA, 2}}, "SHHHS"},
      {"a stray of a third SSRC among the first packets breaks nothing",
       {{kA, 1}, {kB, 7}, {kC, 3}, {kB, 8}, {kB, 9}, {kB, 10}},
       "SHHHNS"},
      {"the SSRC left proves itself again as any other",
       {{kA, 1}, {kB, 7}, {kB, 8}, {kB, 9}, {kA, 2}, {kA, 3}, {kA, 4}},
       "SHHNHHN"},
  };
  for (const auto& c : cases) {
    TrackContinuity track;
    track.BeginUpstream(90000);
    std::string got;
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < c.packets.size(); ++i) {
      std::vector<uint8_t> packet = RtpBytes(c.packets[i].sequence, 3600 * static_cast<uint32_t>(i), c.packets[i].ssrc);
      switch (track.Rtp(packet.data(), packet.size(), AtMs(40 * static_cast<int64_t>(i)))) {
        case TrackContinuity::Outcome::kLeftOut: got += 'L'; break;
        case TrackContinuity::Outcome::kHeld: got += 'H'; break;
        case TrackContinuity::Outcome::kSent: got += 'S'; break;
        case TrackContinuity::Outcome::kNewSource:
          got += 'N';
          for (std::vector<uint8_t>& h : track.TakeHeld()) out.push_back(std::move(h));
          break;
      }
      if (got.back() == 'S' || got.back() == 'N') out.push_back(packet);
    }
    EXPECT_EQ(got, c.want) << c.name;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(Word32(out[i].data() + 8), kA) << c.name << ", out " << i;
      EXPECT_EQ(SequenceOf(out[i].data()), static_cast<uint16_t>(c.packets[0].sequence + i)) << c.name << ", out " << i;
    }
  }

  // A header longer than its packet: fifteen CSRCs claimed and none there
  // (as a device sent it), an extension beyond the end, padding larger
  // than the payload. Left out, and the track stays on its SSRC.
  const std::vector<uint8_t> malformed[] = {
      {0x8f, 0x60, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x90, 96, 0, 2, 0, 0, 0, 0, 0x11, 0x11, 0x11, 0x11, 0xBE, 0xDE, 0, 2, 1, 2, 3, 4},
      {0x90, 96, 0, 2, 0, 0, 0, 0, 0x11, 0x11, 0x11, 0x11, 0xBE, 0xDE},
      {0xA0, 96, 0, 2, 0, 0, 0, 0, 0x11, 0x11, 0x11, 0x11, 0x65, 0x03},
  };
  for (const std::vector<uint8_t>& bad : malformed) {
    TrackContinuity track;
    track.BeginUpstream(90000);
    std::vector<uint8_t> packet = RtpBytes(1, 0, kA);
    ASSERT_EQ(track.Rtp(packet.data(), packet.size(), AtMs(0)), TrackContinuity::Outcome::kSent);
    std::vector<uint8_t> p = bad;
    EXPECT_EQ(track.Rtp(p.data(), p.size(), AtMs(10)), TrackContinuity::Outcome::kLeftOut) << int(bad[0]);
    EXPECT_EQ(p, bad);
    packet = RtpBytes(2, 3600, kA);
    EXPECT_EQ(track.Rtp(packet.data(), packet.size(), AtMs(40)), TrackContinuity::Outcome::kSent) << int(bad[0]);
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

  // What would reach the clients with the device's own numbers, or end
  // their stream, is left out: another source's report, a compound cut
  // short or not of version 2, a BYE.
  std::vector<uint8_t> other = compound;
  other[4] = 0x33;
  std::vector<uint8_t> otherSdes = compound;
  otherSdes[32] = 0x33;
  std::vector<uint8_t> cut(compound.begin(), compound.begin() + 20);
  std::vector<uint8_t> version1 = compound;
  version1[28] = 0x41;
  std::vector<uint8_t> bye = compound;
  bye[29] = 203;
  for (std::vector<uint8_t>* p : {&other, &otherSdes, &cut, &version1, &bye}) {
    const std::vector<uint8_t> before = *p;
    EXPECT_FALSE(track.Rtcp(p->data(), p->size()));
    EXPECT_EQ(*p, before);
  }

  // The device begins a new SSRC: its reports are moved as its packets are,
  // those of the one before are left out.
  for (uint16_t sequence = 3; sequence < 3 + TrackContinuity::kProof; ++sequence) {
    rtp = RtpBytes(sequence, 5000, 0x33333333);
    track.Rtp(rtp.data(), rtp.size(), AtMs(1040));  // time 5000 goes out as 93600
  }
  report = compound;
  for (const size_t at : {4, 32}) std::fill(report.begin() + at, report.begin() + at + 4, 0x33);
  ASSERT_TRUE(track.Rtcp(report.data(), report.size()));
  EXPECT_EQ(Word32(report.data() + 4), 0x11111111u);
  EXPECT_EQ(Word32(report.data() + 16), 1000u + 88600u);
  EXPECT_EQ(Word32(report.data() + 32), 0x11111111u);
  report = compound;
  EXPECT_FALSE(track.Rtcp(report.data(), report.size()));
}

// Every source field a client gets names its SSRC: each chunk of an SDES,
// and no feedback or extended report of the device (types 205 to 207),
// which would name the device's own.
TEST(RtpContinuity, NoReportPartGoesOutWithTheDevicesSsrc) {
  constexpr uint32_t kDevice = 0x44444444, kClients = 0x11111111;
  auto bytes = [](std::initializer_list<uint32_t> words, uint8_t b0, uint8_t type) {
    std::vector<uint8_t> p = {b0, type, 0, static_cast<uint8_t>(words.size())};
    for (const uint32_t w : words)
      for (int shift = 24; shift >= 0; shift -= 8) p.push_back(static_cast<uint8_t>(w >> shift));
    return p;
  };
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // SR of the device with no report blocks, its RTP time 1000.
  const std::vector<uint8_t> sr = bytes({kDevice, 1, 2, 1000, 9, 256}, 0x80, 200);
  // SR with one report block on another source (what the device receives).
  const std::vector<uint8_t> srBlock = bytes({kDevice, 1, 2, 1000, 9, 256, 0x55555555, 0, 0, 0, 0, 0}, 0x81, 200);
  const std::vector<uint8_t> sdes = {0x81, 202, 0, 2, 0x44, 0x44, 0x44, 0x44, 1, 1, 0x61, 0};
  // Two chunks: the device's, then 0xdeadbeef's (as a device sent it).
  const std::vector<uint8_t> sdes2 = {0x82, 0xca, 0,    4,    0x44, 0x44, 0x44, 0x44, 1,    1,
                                      0x61, 0,    0xde, 0xad, 0xbe, 0xef, 1,    1,    0x62, 0};
  const std::vector<uint8_t> rtpfb = bytes({kDevice, kDevice}, 0x81, 205);
  const std::vector<uint8_t> psfb = bytes({kDevice, kDevice}, 0x81, 206);
  const std::vector<uint8_t> xr = bytes({kDevice, 0x05000003, kDevice, 0, 0}, 0x80, 207);
  const std::vector<uint8_t> rr = bytes({kDevice, 0x55555555, 0, 0, 0, 0, 0}, 0x81, 201);
  // What the clients get: their SSRC, the RTP time moved to 90000.
  const std::vector<uint8_t> srOut = bytes({kClients, 1, 2, 90000, 9, 256}, 0x80, 200);
  const std::vector<uint8_t> sdesOut = {0x81, 202, 0, 2, 0x11, 0x11, 0x11, 0x11, 1, 1, 0x61, 0};
  const struct {
    const char* name;
    std::vector<uint8_t> in;
    std::vector<uint8_t> want;  // empty: left out
  } cases[] = {
      {"SR and SDES", join({sr, sdes}), join({srOut, sdesOut})},
      {"an SDES chunk of another source", join({sr, sdes2}), {}},
      {"RTPFB", join({sr, rtpfb, sdes}), join({srOut, sdesOut})},
      {"PSFB", join({sr, psfb}), srOut},
      {"XR", join({sr, xr}), srOut},
      {"feedback alone", rtpfb, {}},
      {"report blocks", join({srBlock, sdes}), join({srOut, sdesOut})},
      {"RR", rr, bytes({kClients}, 0x80, 201)},
  };
  for (const auto& c : cases) {
    TrackContinuity track;
    track.BeginUpstream(90000);
    std::vector<uint8_t> rtp = RtpBytes(10, 0, kClients);
    track.Rtp(rtp.data(), rtp.size(), AtMs(0));
    track.BeginUpstream(90000);
    rtp = RtpBytes(500, 1000, kDevice);
    track.Rtp(rtp.data(), rtp.size(), AtMs(1000));  // time 1000 goes out as 90000

    std::vector<uint8_t> packet = c.in;
    packet.resize(track.Rtcp(packet.data(), packet.size()));
    if (c.want.empty()) {
      EXPECT_TRUE(packet.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(packet, c.want) << c.name;
  }
}

TEST(RtpContinuity, APayloadTypeIsPutBackOnlyWhileTheCodecStays) {
  const struct {
    std::string sdp;
    const char* media;
    TrackFormat want;
  } formats[] = {
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\nm=audio 0 RTP/AVP 0\r\n", "video", {true, 96, "H264/90000"}},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\nm=audio 0 RTP/AVP 0\r\n", "audio", {true, 0, ""}},
      {"m=video 0 RTP/AVP 98\na=fmtp:98 x\na=rtpmap:98 h264/90000\n", "video", {true, 98, "H264/90000"}},
      {"m=audio 0 RTP/AVP 97 0\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:97 G726-32/8000\r\n",
       "audio",
       {true, 97, "G726-32/8000"}},
      {"m=video 0 RTP/AVP x\r\na=rtpmap:x H264/90000\r\n", "video", {true, -1, "H264/90000"}},
      {"m=video 0 RTP/AVP 200\r\n", "video", {true, -1, ""}},
      {"m=video 0 RTP/AVP\r\n", "video", {true, -1, ""}},
      {"m=video 0 RTP/AVP 96\r\n", "audio", {false, -1, ""}},
      {"", "video", {false, -1, ""}},
      // Payload types are numbers, however the device writes them.
      {"m=video 0 RTP/AVP 096\r\na=rtpmap:96 H264/90000\r\n", "video", {true, 96, "H264/90000"}},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:096 H264/90000\r\n", "video", {true, 96, "H264/90000"}},
      {"m=audio 0 RTP/AVP 01\r\na=rtpmap:1 X/8000\r\n", "audio", {true, 1, "X/8000"}},
  };
  for (const auto& f : formats) {
    const TrackFormat got = DescribedFormat(f.sdp, f.media);
    EXPECT_EQ(got.present, f.want.present) << f.media << " of " << f.sdp;
    EXPECT_EQ(got.payloadType, f.want.payloadType) << f.media << " of " << f.sdp;
    EXPECT_EQ(got.encoding, f.want.encoding) << f.media << " of " << f.sdp;
  }

  const TrackFormat h264{true, 96, "H264/90000"}, none;
  const struct {
    TrackFormat told, now;
    bool same;
  } pairs[] = {
      {h264, h264, true},
      {h264, {true, 98, "H264/90000"}, true},
      {{true, 97, "G726-32/8000"}, {true, 98, "G726-32/8000"}, true},
      {{true, 0, ""}, {true, 0, ""}, true},
      {none, none, true},
      {h264, {true, 26, "JPEG/90000"}, false},
      {h264, {true, 96, "H264/180000"}, false},
      {{true, 0, "PCMU/8000"}, {true, 8, "PCMA/8000"}, false},
      {{true, 97, "G726-32/8000"}, {true, 97, "G726-24/8000"}, false},
      {{true, 0, ""}, {true, 8, ""}, false},
      {{true, 0, ""}, {true, 97, "PCMU/8000"}, false},
      {{true, -1, "H264/90000"}, h264, false},
      {none, {true, 0, "PCMU/8000"}, false},
      {{true, 0, "PCMU/8000"}, none, false},
  };
  for (const auto& p : pairs)
    EXPECT_EQ(SameCodec(p.told, p.now), p.same)
        << p.told.payloadType << " " << p.told.encoding << " for " << p.now.payloadType << " " << p.now.encoding;

  const std::string device =
      "v=0\r\nm=video 0 RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\na=fmtp:98 packetization-mode=1\r\n"
      "a=framerate:98\r\na=control:trackID=1\r\nm=audio 0 RTP/AVP 98\r\na=rtpmap:98 G726-32/8000\r\n";
  const struct {
    const char* media;
    int from, to;
    std::string want;  // empty: refused, the text unchanged
  } renumbers[] = {
      {"video", 98, 96,
       "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n"
       "a=framerate:98\r\na=control:trackID=1\r\nm=audio 0 RTP/AVP 98\r\na=rtpmap:98 G726-32/8000\r\n"},
      {"audio", 98, 97,
       "v=0\r\nm=video 0 RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\na=fmtp:98 packetization-mode=1\r\n"
       "a=framerate:98\r\na=control:trackID=1\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-32/8000\r\n"},
      {"video", 97, 96, ""},
      {"video", 98, 98, ""},
      {"text", 98, 96, ""},
  };
  for (const auto& r : renumbers) {
    std::string sdp = device;
    EXPECT_EQ(RenumberPayloadType(&sdp, r.media, r.from, r.to), !r.want.empty()) << r.media << " " << r.from;
    EXPECT_EQ(sdp, r.want.empty() ? device : r.want) << r.media << " " << r.from;
  }
  // One format line per number whatever the device wrote: its lines for a
  // number its m= line does not list go, and numbers compare as numbers.
  const struct {
    std::string sdp;
    int from, to;
    std::string want;  // empty: refused, the text unchanged
  } written[] = {
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:97 H265/90000\r\na=rtpmap:96 H264/90000\r\n", 96, 97,
       "m=video 0 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"},
      {"m=video 0 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\na=rtcp-fb:96 nack\r\na=fmtp:96 x=1\r\n", 97, 96,
       "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"},
      {"m=video 0 RTP/AVP 096\r\na=rtpmap:096 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n", 96, 97,
       "m=video 0 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\na=fmtp:97 packetization-mode=1\r\n"},
      {"m=video 0 RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\na=rtpmap:096 H265/90000\r\n", 98, 96,
       "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"},
      {"m=video 0 RTP/AVP 96 01\r\na=rtpmap:96 H264/90000\r\na=rtpmap:01 JPEG/90000\r\n", 96, 1, ""},
      {"m=video 0 RTP/AVP 01 96\r\na=rtpmap:01 JPEG/90000\r\na=rtpmap:96 H264/90000\r\n", 1, 26,
       "m=video 0 RTP/AVP 26 96\r\na=rtpmap:26 JPEG/90000\r\na=rtpmap:96 H264/90000\r\n"},
  };
  for (const auto& w : written) {
    std::string sdp = w.sdp;
    EXPECT_EQ(RenumberPayloadType(&sdp, "video", w.from, w.to), !w.want.empty()) << w.sdp;
    EXPECT_EQ(sdp, w.want.empty() ? w.sdp : w.want) << w.sdp;
  }
  std::string taken = "m=video 0 RTP/AVP 98 96\r\na=rtpmap:98 H264/90000\r\na=rtpmap:96 JPEG/90000\r\n";
  const std::string before = taken;
  EXPECT_FALSE(RenumberPayloadType(&taken, "video", 98, 96));
  EXPECT_EQ(taken, before);

  // The packets of the device's type go out as the clients' type, the
  // marker kept; others of the track as they come.
  TrackContinuity track;
  track.BeginUpstream(90000, 98, 96);
  std::vector<uint8_t> packet = RtpBytes(1, 0, 0x11111111);
  packet[1] = 0x80 | 98;
  track.Rtp(packet.data(), packet.size(), AtMs(0));
  EXPECT_EQ(packet[1], 0x80 | 96);
  packet = RtpBytes(2, 0, 0x11111111);
  packet[1] = 13;
  track.Rtp(packet.data(), packet.size(), AtMs(10));
  EXPECT_EQ(packet[1], 13);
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

// An interleaved unit as a client got it: RTP on even channels, RTCP on
// odd ones (a sender report's SSRC and RTP time in ssrc and timestamp).
struct Unit {
  uint8_t channel = 0;
  int version = 0;
  int payloadType = 0;  // RTP; the packet type of RTCP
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
  // Video pictures: packets with the marker bit.
  size_t Pictures() const {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const Unit& u : units_) n += u.channel == 0 && u.marker;
    return n;
  }
  bool Ended() const { return ended_.load(); }
  std::vector<Unit> Units() const {
    std::lock_guard<std::mutex> lock(mu_);
    return units_;
  }

 private:
  void Run() {
    uint8_t channel = 0;
    std::string p;
    while (client_.Unit(&channel, &p)) {
      const auto* b = reinterpret_cast<const uint8_t*>(p.data());
      Unit u;
      if (channel % 2 == 0 && p.size() >= 12) {
        u = Unit{channel, b[0] >> 6, b[1] & 0x7F, SequenceOf(b), Word32(b + 4), Word32(b + 8), (b[1] & 0x80) != 0};
      } else if (channel % 2 == 1 && p.size() >= 8) {
        u = Unit{channel, b[0] >> 6, b[1], 0, p.size() >= 20 ? Word32(b + 16) : 0, Word32(b + 4), false};
      } else {
        continue;
      }
      std::lock_guard<std::mutex> lock(mu_);
      units_.push_back(u);
    }
    ended_ = true;
  }

  RawClient& client_;
  mutable std::mutex mu_;
  std::vector<Unit> units_;  // guarded by mu_
  std::atomic<bool> ended_{false};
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

// What else a client can see go wrong in one track: a packet that is not
// RTP version 2, a payload type other than the described one, a sender
// report that names another source or a time that its track's packets do
// not have, a BYE of a source that goes on.
std::vector<std::string> Strays(const std::vector<Unit>& units, uint8_t channel, int payloadType) {
  std::vector<std::string> out;
  const Unit* lastRtp = nullptr;
  for (const Unit& u : units) {
    if (u.channel != channel && u.channel != channel + 1) continue;
    const std::string where = "channel " + std::to_string(u.channel) + ", seq " + std::to_string(u.sequence);
    if (u.version != 2) {
      out.push_back(where + ": version " + std::to_string(u.version));
    } else if (u.channel == channel) {
      if (u.payloadType != payloadType) out.push_back(where + ": payload type " + std::to_string(u.payloadType));
      lastRtp = &u;
    } else if (u.payloadType == 203) {
      out.push_back("BYE of ssrc " + std::to_string(u.ssrc));
    } else if (u.payloadType == 200 && lastRtp && (u.ssrc != lastRtp->ssrc || u.timestamp != lastRtp->timestamp)) {
      // The simulator reports right after a packet, with that packet's time.
      out.push_back("report of ssrc " + std::to_string(u.ssrc) + " time " + std::to_string(u.timestamp) +
                    " after ssrc " + std::to_string(lastRtp->ssrc) + " time " + std::to_string(lastRtp->timestamp));
    }
  }
  return out;
}

size_t Reports(const std::vector<Unit>& units, uint8_t channel) {
  size_t n = 0;
  for (const Unit& u : units) n += u.channel == channel && u.payloadType == 200;
  return n;
}

}  // namespace

TEST(RelayContinuity, APlainClientSeesOneStreamPerTrackWhateverTheDeviceDoes) {
  using vimra::devsim::DevSimOptions;
  const struct {
    const char* name;
    std::function<void(DevSimOptions&)> device;
    int restarts;
    std::function<void(DevSimOptions&)> beforeRestart;
  } cases[] = {
      {"two device restarts", [](DevSimOptions&) {}, 2, [](DevSimOptions&) {}},
      // An encoder that restarts: its numbers and times start again.
      {"new SSRCs within the session", [](DevSimOptions& o) { o.newSsrcEvery = 40; }, 0, nullptr},
      {"back with H.264 under another payload type", [](DevSimOptions&) {}, 1,
       [](DevSimOptions& o) { o.h264PayloadType = 98; }},
      {"empty units and version-1 packets among the video",
       [](DevSimOptions& o) {
         o.emptyUnitEvery = 5;
         o.version1Every = 7;
       },
       0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DevSimOptions options = RelayRig::Fast();
    options.firstSequence = 65000;  // the device's own numbers wrap while it plays
    options.senderReports = true;
    c.device(options);
    RelayRig rig(options);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
    RawClient client(rig.Port());
    const std::string described = client.Request("DESCRIBE", rig.Url());
    ASSERT_TRUE(Answered200(described));
    ASSERT_NE(described.find("m=video 0 RTP/AVP 96\r\n"), std::string::npos) << described;
    const std::string setup =
        client.Request("SETUP", rig.Url() + "/trackID=1", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
    ASSERT_TRUE(Answered200(setup)) << setup;
    const std::string session = "Session: " + Header(setup, "Session").substr(0, Header(setup, "Session").find(';'));
    ASSERT_TRUE(Answered200(client.Request("SETUP", rig.Url() + "/trackID=2",
                                           "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n" + session + "\r\n")));
    ASSERT_TRUE(Answered200(client.Request("PLAY", rig.Url(), session + "\r\n")));

    UnitRecorder recorder(client);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count(0) >= 100 && recorder.Count(2) >= 20; }));
    for (int restart = 1; restart <= c.restarts; ++restart) {
      const size_t video = recorder.Count(0), audio = recorder.Count(2);
      rig.sim.UpdateOptions(c.beforeRestart);
      ASSERT_TRUE(RestartDevice(rig)) << "restart " << restart;
      ASSERT_TRUE(WaitUntil([&] { return recorder.Count(0) >= video + 200 && recorder.Count(2) >= audio + 40; }))
          << "restart " << restart;
    }
    // Without restarts: long enough for the device to start anew three times.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Pictures() >= 150 && recorder.Count(2) >= 150; }));

    const std::vector<Unit> units = recorder.Units();
    const std::vector<std::string> video = Backsteps(units, 0), audio = Backsteps(units, 2);
    EXPECT_TRUE(video.empty()) << video.size() << " video steps back, the first:" << FirstOf(video);
    EXPECT_TRUE(audio.empty()) << audio.size() << " audio steps back, the first:" << FirstOf(audio);
    const std::vector<std::string> videoStrays = Strays(units, 0, 96), audioStrays = Strays(units, 2, 0);
    EXPECT_TRUE(videoStrays.empty()) << videoStrays.size() << " in the video, the first:" << FirstOf(videoStrays);
    EXPECT_TRUE(audioStrays.empty()) << audioStrays.size() << " in the audio, the first:" << FirstOf(audioStrays);
    EXPECT_GE(Reports(units, 1), 3u);
    EXPECT_GE(Reports(units, 3), 3u);
    // An odd unit is passed over, the upstream stays.
    EXPECT_EQ(PlaysSeen(rig.sim), c.restarts + 1);
    // A client that comes now is told what the first one was.
    RawClient late(rig.Port());
    const std::string told = late.Request("DESCRIBE", rig.Url());
    EXPECT_NE(told.find("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 "), std::string::npos) << told;
  }
}

// A camera that adds, among its video, a packet of another SSRC or one whose
// header does not fit in it: its clients get every packet of its SSRC, in
// order, without waiting for a key picture again; one that really starts a
// new SSRC as well still goes on under the clients' SSRC, and its first
// key picture is not missed.
TEST(RelayContinuity, PacketsAmongTheCamerasThatAreNotItsStreamCostItsClientsNothing) {
  using vimra::devsim::DevSimOptions;
  const struct {
    const char* name;
    std::function<void(DevSimOptions&)> device;
  } cases[] = {
      {"a packet of another SSRC every 25", [](DevSimOptions& o) { o.strangerSsrcEvery = 25; }},
      {"a malformed packet every 25", [](DevSimOptions& o) { o.malformedEvery = 25; }},
      {"both, and a new SSRC of the camera every 40 pictures",
       [](DevSimOptions& o) {
         o.strangerSsrcEvery = 25;
         o.malformedEvery = 25;
         o.newSsrcEvery = 40;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DevSimOptions options = RelayRig::Fast();
    c.device(options);
    RelayRig rig(options);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
    RawClient client(rig.Port());
    ASSERT_TRUE(Answered200(Play(client, rig.Url())));
    UnitRecorder recorder(client);
    // Sixteen packets of another SSRC, or malformed ones, among them; and
    // where it starts anew every forty pictures, several new SSRCs.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count(0) >= 400; }, std::chrono::seconds(60)));

    std::vector<std::string> gaps;
    const Unit* previous = nullptr;
    for (const Unit& u : recorder.Units()) {
      if (u.channel != 0) continue;
      if (previous && (u.sequence != static_cast<uint16_t>(previous->sequence + 1) || u.ssrc != previous->ssrc))
        gaps.push_back("seq " + std::to_string(previous->sequence) + " -> " + std::to_string(u.sequence) + ", ssrc " +
                       std::to_string(previous->ssrc) + " -> " + std::to_string(u.ssrc));
      previous = &u;
    }
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " gaps, the first:" << FirstOf(gaps);
    EXPECT_EQ(PlaysSeen(rig.sim), 1);
  }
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

TEST(RelayContinuity, FfprobeReadsTimesThatOnlyGoForwardWhateverTheDeviceDoes) {
  using vimra::devsim::DevSimOptions;
  const struct {
    const char* name;
    std::function<void(DevSimOptions&)> device;
    int restarts;
  } cases[] = {
      {"two device restarts", [](DevSimOptions&) {}, 2},
      {"new SSRCs within the session", [](DevSimOptions& o) { o.newSsrcEvery = 40; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DevSimOptions options = RelayRig::Fast();
    c.device(options);
    RelayRig rig(options);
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
    for (int restart = 1; restart <= c.restarts; ++restart) {
      const size_t video = lines.Count(0), audio = lines.Count(1);
      ASSERT_TRUE(RestartDevice(rig)) << "restart " << restart;
      ASSERT_TRUE(WaitUntil([&] { return lines.Count(0) >= video + 200 && lines.Count(1) >= audio + 100; },
                            std::chrono::seconds(30)))
          << "restart " << restart;
    }
    // Without restarts: the device starts anew four times.
    ASSERT_TRUE(WaitUntil([&] { return lines.Count(0) >= 200 && lines.Count(1) >= 200; }, std::chrono::seconds(30)));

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
}

// A device whose stream comes back in another codec: the clients' description
// no longer holds, so their sessions end, and a new DESCRIBE tells the truth.
TEST(RelayContinuity, ClientsOfAStreamThatComesBackInAnotherCodecAreEndedAndDescribeAgain) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  RawClient client(rig.Port());
  ASSERT_TRUE(Answered200(Play(client, rig.Url())));
  {
    UnitRecorder recorder(client);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count(0) >= 50; }));
    rig.sim.UpdateOptions([](vimra::devsim::DevSimOptions& o) { o.video = "JPEG"; });
    ASSERT_TRUE(RestartDevice(rig));
    // Ended, having had nothing but the H.264 it was told of.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Ended() || recorder.Count(0) >= 400; }));
    EXPECT_TRUE(recorder.Ended());
    size_t others = 0;
    for (const Unit& u : recorder.Units()) others += u.channel == 0 && u.payloadType != 96;
    EXPECT_EQ(others, 0u);
  }

  RawClient again(rig.Port());
  const std::string described = again.Request("DESCRIBE", rig.Url());
  EXPECT_NE(described.find("a=rtpmap:26 JPEG/90000"), std::string::npos) << described;
  const std::string setup =
      again.Request("SETUP", rig.Url() + "/trackID=1", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
  const std::string session = Header(setup, "Session").substr(0, Header(setup, "Session").find(';'));
  ASSERT_TRUE(Answered200(again.Request("PLAY", rig.Url(), "Session: " + session + "\r\n")));
  UnitRecorder recorder(again);
  ASSERT_TRUE(WaitUntil([&] { return recorder.Count(0) >= 50; }));
  for (const Unit& u : recorder.Units()) ASSERT_EQ(u.payloadType, 26);
}

// A device that ends each stream as soon as it plays is asked again once a
// second, not in a tight loop.
TEST(RelayContinuity, AnUpstreamThatEndsAtOnceIsTriedAgainAfterAPause) {
  RelayRig rig;
  ASSERT_TRUE(rig.started);
  ASSERT_EQ(rig.Query(), "SYSTEM OK\nchannel:230\n");
  RawClient client(rig.Port());
  ASSERT_TRUE(Answered200(Play(client, rig.Url())));
  rig.sim.UpdateOptions([](vimra::devsim::DevSimOptions& o) { o.dropAfterPlayMs = 0; });
  rig.sim.DropConnections();
  ASSERT_TRUE(rig.sim.WaitForRequest("PLAY ", 2, 20000));
  const auto from = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.sim.WaitForRequest("PLAY ", 5, 20000));
  // Three attempts at least a second apart each; in a loop they take a
  // few milliseconds.
  EXPECT_GE(std::chrono::steady_clock::now() - from, std::chrono::milliseconds(2000));
}
