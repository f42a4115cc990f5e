// Live streams from the device simulator, end to end: the frames and the
// sound that reach a client's conduits over RTP on UDP and interleaved in
// the RTSP connection, against the samples the simulator sends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AudioCompare.h"
#include "RtpVideoAssembler.h"
#include "ByteOrder.h"
#include "ClientFixture.h"
#include "JpegDecode.h"
#include "Connection.h"
#include "DevSim.h"
#include "MediaSamples.h"
#include "MediaStreamer.h"
#include "TestSupport.h"

using namespace vimra::test;
using vimra::devsim::Connection;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;
using vimra::devsim::RtspPlay;
using vimra::devsim::RtspTrack;
using vimra::devsim::Streamer;

namespace {

std::vector<std::string> SampleAccessUnits() {
  std::vector<std::string> out;
  EXPECT_TRUE(vimra::devsim::ReadH264Pictures(DataFile("h264_704x576.h264"), &out));
  return out;
}

// The first `count` frames must be the sample's, looping.
void ExpectSampleFrames(const std::vector<std::string>& frames, const std::vector<std::string>& sample, size_t count) {
  ASSERT_GE(frames.size(), count);
  for (size_t i = 0; i < count; ++i)
    ASSERT_EQ(frames[i], sample[i % sample.size()]) << "frame " << i << " of " << frames.size();
}

// Decodes with libjpeg into interleaved samples; false on any error.
// Warnings (such as a missing end marker) are counted.
bool DecodeJpeg(const std::string& data, int* width, int* height, std::string* pixels, int* warnings) {
  DecodedJpeg d = vimra::test::DecodeJpeg(data.data(), data.size());
  *width = d.width;
  *height = d.height;
  *pixels = std::move(d.samples);
  *warnings = d.warnings;
  return d.ok;
}

DevSimOptions Fast() {
  DevSimOptions o;
  o.fast = true;
  return o;
}

// Sends one datagram from a socket bound to `fromHost`.
void SendFrom(const char* fromHost, uint16_t toPort, const std::string& datagram) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, fromHost, &local.sin_addr);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << fromHost;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(toPort);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
}

}  // namespace

TEST(Stream, H264FramesAreTheSamplesAccessUnits) {
  const std::vector<std::string> sample = SampleAccessUnits();
  const struct {
    const char* name;
    int16_t transport;
    int firstSequence;
    int drop, duplicate, reorder;
  } cases[] = {
      {"interleaved", 1, 0, 0, 0, 0},
      {"udp through the sequence wrap", 0, 65400, 0, 0, 0},
      {"udp losing, repeating and reordering", 0, 65000, 40, 7, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DevSimOptions o = Fast();
    o.firstSequence = c.firstSequence;
    o.dropEvery = c.drop;
    o.duplicateEvery = c.duplicate;
    o.reorderEvery = c.reorder;
    Playing p(o, c.transport);
    ASSERT_TRUE(p.started);
    // A whole pass of the sample and into the next.
    const size_t count = sample.size() + 10;
    EXPECT_TRUE(p.client->video.WaitFrames(count, 20000));
    ExpectSampleFrames(p.client->video.Frames(), sample, count);
    EXPECT_EQ(p.client->log.States(), (std::vector<int32_t>{1, 0}));

    const std::vector<int> asked = p.sim.Retransmissions();
    if (c.drop == 0) {
      EXPECT_TRUE(asked.empty());
    } else {
      // Only what was missing is asked for again: a lost packet, or one the
      // simulator holds back for a moment.
      EXPECT_FALSE(asked.empty());
      for (int seq : asked) {
        const int k = (seq - c.firstSequence) & 0xFFFF;
        EXPECT_TRUE(k % c.drop == c.drop - 1 || k % c.reorder == c.reorder - 1) << "packet " << k;
      }
    }
  }
}

TEST(Stream, RtpOnlyFromTheServersHostAndNeverCut) {
  // Before the device's first packet, another host sends packets with the
  // device's first sequence numbers, and the device's host sends one that
  // is longer than the receive buffer. Neither may touch the frames.
  const std::vector<std::string> sample = SampleAccessUnits();
  DevSimOptions o = Fast();
  o.firstSequence = 100;
  DevSim sim(o);
  auto media = vimra::devsim::MediaStreamerFactory(sim);
  sim.SetStreamerFactory([&](const RtspPlay& play, Connection& conn) -> std::unique_ptr<Streamer> {
    const uint16_t port = static_cast<uint16_t>(play.tracks[0].clientRtpPort);
    for (int i = 0; i < 200; ++i) {
      std::string p(12, '\0');
      p[0] = static_cast<char>(0x80);
      p[1] = 96;
      vimra::PutBe16(reinterpret_cast<uint8_t*>(&p[2]), static_cast<uint16_t>(100 + i));
      vimra::PutBe32(reinterpret_cast<uint8_t*>(&p[4]), static_cast<uint32_t>(i));
      SendFrom("127.0.0.2", port, p + "\x41" + std::string(100, 'f'));
      if (i == 0) SendFrom("127.0.0.1", port, p + "\x41" + std::string(5000, 'o'));
    }
    return media(play, conn);
  });
  ASSERT_TRUE(sim.Start());
  StartLibrary();
  SourceHarness client(0, Host(sim));
  ASSERT_TRUE(client.Start());
  EXPECT_TRUE(client.video.WaitFrames(30, 20000));
  ExpectSampleFrames(client.video.Frames(), sample, 30);
}

TEST(Stream, EmptyAndForeignDatagramsLeaveThePlaybackAlone) {
  // Anybody can send a datagram to the RTP ports: an empty one, from the
  // device's host or another, or a packet of another host. None of them
  // is a loss: the frames go on without a gap, the sound goes on, and no
  // state is reported.
  const std::vector<std::string> sample = SampleAccessUnits();
  DevSim sim(Fast());
  auto media = vimra::devsim::MediaStreamerFactory(sim);
  PlayCapture ports;
  auto capture = ports.Factory();
  sim.SetStreamerFactory([&](const RtspPlay& play, Connection& conn) -> std::unique_ptr<Streamer> {
    capture(play, conn);
    return media(play, conn);
  });
  ASSERT_TRUE(sim.Start());
  StartLibrary();
  SourceHarness client(0, Host(sim));
  ASSERT_TRUE(client.Start());
  RtspPlay play;
  ASSERT_TRUE(ports.Wait(&play, 20000));
  ASSERT_EQ(play.tracks.size(), 2u);
  ASSERT_TRUE(client.video.WaitFrames(10, 20000));
  ASSERT_TRUE(client.audio.WaitBytes(1, 20000));

  std::string foreign(12, '\0');
  foreign[0] = static_cast<char>(0x80);
  foreign[1] = 96;
  foreign += "\x41" + std::string(100, 'f');
  for (const RtspTrack& track : play.tracks) {
    const uint16_t port = static_cast<uint16_t>(track.clientRtpPort);
    SendFrom("127.0.0.1", port, "");
    SendFrom("127.0.0.2", port, "");
    SendFrom("127.0.0.2", port, foreign);
  }
  const size_t heard = client.audio.Bytes().size();
  const size_t count = sample.size() + 10;
  EXPECT_TRUE(client.video.WaitFrames(count, 20000));
  ExpectSampleFrames(client.video.Frames(), sample, count);
  EXPECT_TRUE(client.audio.WaitBytes(heard + 16000, 20000));
  EXPECT_EQ(client.log.States(), (std::vector<int32_t>{1, 0}));
}

TEST(Stream, RebuiltJpegFramesDecodeAsTheSamplesFrames) {
  const int types[] = {0, 1, 64, 65};
  for (int16_t transport : {0, 1}) {
    for (int type : types) {
      SCOPED_TRACE(testing::Message() << "transport " << transport << " type " << type);
      DevSimOptions o = Fast();
      o.video = "JPEG";
      o.jpegType = type;
      o.sizes = {{352, 288}};
      std::vector<vimra::devsim::JpegFrame> sample;
      ASSERT_TRUE(vimra::devsim::ReadJpegFrames(
          vimra::devsim::VideoSamplePath(vimra::devsim::DefaultMediaDir(), "JPEG", type), &sample));
      ASSERT_EQ(sample[0].type, type);
      Playing p(o, transport);
      ASSERT_TRUE(p.started);
      ASSERT_TRUE(p.client->video.WaitFrames(sample.size(), 20000));
      const std::vector<std::string> frames = p.client->video.Frames();
      for (size_t i = 0; i < sample.size(); ++i) {
        int w = 0, h = 0, warnings = 0, sw = 0, sh = 0, swarnings = 0;
        std::string pixels, expected;
        ASSERT_TRUE(DecodeJpeg(frames[i], &w, &h, &pixels, &warnings)) << "frame " << i;
        ASSERT_TRUE(DecodeJpeg(sample[i].file, &sw, &sh, &expected, &swarnings));
        EXPECT_EQ(w, p.client->ctx.width.load());
        EXPECT_EQ(h, p.client->ctx.height.load());
        EXPECT_EQ(warnings, 0);
        EXPECT_TRUE(pixels == expected) << "frame " << i << " decodes differently";
      }
    }
  }
}

TEST(Stream, AudioDecodesAsFfmpegDecodesTheSample) {
  const struct {
    const char* audio;
    int16_t transport;
    std::vector<std::string> ffmpegInput;
  } cases[] = {
      {"PCMU", 0, {"-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", DataFile("audio_8k.mulaw")}},
      {"PCMA", 0, {"-f", "alaw", "-ar", "8000", "-ac", "1", "-i", DataFile("audio_8k.alaw")}},
      {"PCMU", 1, {"-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", DataFile("audio_8k.mulaw")}},
      {"PCMA", 1, {"-f", "alaw", "-ar", "8000", "-ac", "1", "-i", DataFile("audio_8k.alaw")}},
      {"G726-32", 1, {"-f", "g726le", "-code_size", "4", "-ar", "8000", "-i", DataFile("audio_8k_g726_32.g726")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.audio << " transport " << c.transport);
    const std::string reference = FfmpegPcm(c.ffmpegInput);
    ASSERT_GT(reference.size(), 32000u);
    DevSimOptions o = Fast();
    o.audio = c.audio;
    Playing p(o, c.transport);
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.client->audio.WaitBytes(32000, 20000));  // two seconds of sound
    const std::string pcm = p.client->audio.Bytes().substr(0, 32000);
    EXPECT_TRUE(pcm == reference.substr(0, 32000)) << "the decoded sound differs";
  }
}

TEST(Stream, BitRateIsMeasuredOnceASecond) {
  // Payload bytes over the time since the last value, once more than a
  // second has passed; the TCP source counts 1024 bits to the kilobit.
  {
    FakeTicks ticks;
    for (int32_t kilo : {1000, 1024}) {
      SCOPED_TRACE(kilo);
      ticks.Set(5000);
      vimra::vidlink::BitRateMeter meter(kilo);
      std::atomic<int32_t> out{0};
      meter.Start();
      ticks.Advance(600);
      meter.Add(10000, out);
      ticks.Advance(400);  // a second exactly: not yet
      meter.Add(10000, out);
      EXPECT_EQ(out.load(), 0);
      ticks.Advance(250);
      meter.Add(5000, out);
      EXPECT_EQ(out.load(), 25000 * 8 * 1000 / 1250 / kilo);
      // The next value counts only what came after.
      ticks.Advance(2000);
      meter.Add(1000, out);
      EXPECT_EQ(out.load(), 1000 * 8 * 1000 / 2000 / kilo);
    }
  }

  // A live client shows the value over both transports. The sample is
  // 98233 bytes for 4 s of video (about 196 kbit/s); the wide band only
  // allows for a loaded machine's uneven pace.
  for (int16_t transport : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "transport " << transport);
    Playing p(DevSimOptions{}, transport);
    ASSERT_TRUE(p.started);
    int32_t bitRate = 0;
    ASSERT_TRUE(
        WaitUntil([&] { return OVNET_GetBitStreamInfo(&p.client->ctx, &bitRate, nullptr) == 1 && bitRate != 0; }));
    EXPECT_GT(bitRate, 20);
    EXPECT_LT(bitRate, 2000);
  }
}
