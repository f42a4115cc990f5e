// The raw UDP push stream (transport 2) against the simulator's pusher.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ClientFixture.h"
#include "MediaSamples.h"
#include "Pusher.h"
#include "TestSupport.h"

using namespace vimra::test;
using vimra::devsim::DevSimOptions;
using vimra::devsim::PushDatagram;
using vimra::devsim::Pusher;

namespace {

const std::string kPushStartCode("\0\0\0\1", 4);

PushDatagram Video(uint32_t sequence, const std::string& payload, uint8_t position = 0, uint32_t streamId = 1) {
  PushDatagram d;
  d.sequence = sequence;
  d.payload = payload;
  d.position = position;
  d.streamId = streamId;
  return d;
}

PushDatagram Key(uint32_t sequence, const std::string& payload, uint32_t streamId = 1) {
  PushDatagram d = Video(sequence, payload, 0, streamId);
  d.frameType = 7;
  return d;
}

std::string Frame(const std::string& payload) { return kPushStartCode + payload; }

// A push client on a port of its own, its conduits tapped.
struct PushClient {
  PushClient() {
    StartLibrary();
    started = source.Start();
  }
  const uint16_t port = FreeUdpPort();
  SourceHarness source{2, "127.0.0.1:" + std::to_string(port)};
  bool started = false;
};

// The sample as the push stream carries it: one frame per NAL unit,
// fragmented or not.
std::vector<std::string> SampleNals() {
  std::vector<vimra::devsim::AccessUnit> units;
  EXPECT_TRUE(vimra::devsim::ReadH264AccessUnits(DataFile("h264_704x576.h264"), &units));
  std::vector<std::string> nals;
  for (const auto& u : units)
    for (const std::string& nal : u) nals.push_back(Frame(nal));
  return nals;
}

}  // namespace

TEST(Push, OrdersAndJoinsDatagramsOfTheConfiguredHost) {
  PushDatagram wide = Key(4, "W");
  wide.width = 5000;
  PushDatagram narrow = Key(5, "N");
  narrow.height = 8;
  PushDatagram badLength = Key(4, "B");
  badLength.lengthField = 99;
  // Any 32 bits may stand for the frame rate; the display paces a JPEG
  // stream by the setting minus one.
  PushDatagram jpegRate = Key(4, "J");
  jpegRate.payloadType = 26;
  jpegRate.frameRate = 0x80000000u;
  const struct {
    const char* name;
    const char* from;
    std::vector<PushDatagram> datagrams;
    std::vector<std::string> frames;
    std::vector<int32_t> states;
    int32_t frameRate = 25;  // the setting the key frame leaves
  } cases[] = {
      // The pusher sends from a port of its own, not the client's: accepted.
      {"5, 7, 6 from the host on another port",
       "127.0.0.1",
       {Key(4, "K"), Video(5, "5"), Video(7, "7"), Video(6, "6")},
       {Frame("K"), Frame("5"), Frame("6"), Frame("7")},
       {0}},
      {"another host", "127.0.0.2", {Key(4, "K"), Video(5, "5")}, {}, {}},
      {"fragments",
       "127.0.0.1",
       {Key(10, "K"), Video(11, "ab", 1), Video(12, "cd", 2), Video(13, "ef", 3), Video(14, "g")},
       {Frame("K"), Frame("abcdef"), Frame("g")},
       {0}},
      {"a repeated number",
       "127.0.0.1",
       {Key(4, "K"), Video(5, "5"), Video(5, "x"), Video(4, "y")},
       {Frame("K"), Frame("5")},
       {0}},
      {"nothing before a key frame", "127.0.0.1", {Video(3, "3"), Key(4, "K")}, {Frame("K")}, {0}},
      {"a new stream waits for its key frame",
       "127.0.0.1",
       {Key(4, "K"), Video(5, "5"), Video(6, "6", 0, 2), Key(40, "L", 2), Video(41, "8", 0, 2)},
       {Frame("K"), Frame("5"), Frame("L"), Frame("8")},
       {0, 0}},
      {"picture size out of range", "127.0.0.1", {wide, narrow}, {}, {}},
      {"payload length that disagrees", "127.0.0.1", {badLength, Key(5, "K")}, {Frame("K")}, {0}},
      {"frame rate beyond any setting", "127.0.0.1", {jpegRate}, {Frame("J")}, {0}, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushClient push;
    ASSERT_TRUE(push.started);
    SourceHarness& client = push.source;
    const uint16_t port = push.port;
    Pusher pusher(c.from);
    ASSERT_TRUE(pusher.Open());
    for (const PushDatagram& d : c.datagrams) ASSERT_TRUE(pusher.Send(d, "127.0.0.1", port));
    EXPECT_TRUE(client.video.WaitFrames(c.frames.size(), 20000));
    EXPECT_TRUE(client.log.WaitForStates(c.states, 20000));
    EXPECT_FALSE(client.video.WaitFrames(c.frames.size() + 1, 200));  // nothing more may come
    EXPECT_EQ(client.video.Frames(), c.frames);
    EXPECT_EQ(client.log.States(), c.states);
    EXPECT_EQ(client.ctx.clientState.load(), c.states.empty() ? 1 : 0);
    if (!c.states.empty()) { EXPECT_EQ(client.ctx.frameRateSetting.load(), c.frameRate); }
  }
}

TEST(Push, PlaysThePushedSampleWithItsStreamValues) {
  const std::vector<std::string> nals = SampleNals();
  std::string reference;
  ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i",
                        DataFile("audio_8k.mulaw"), "-f", "s16le", "-"},
                       &reference),
            0);

  PushClient push;
  ASSERT_TRUE(push.started);
  SourceHarness& client = push.source;
  const uint16_t port = push.port;
  DevSimOptions o;
  o.fast = true;
  o.frameRate = 15;
  o.kbps = 768;
  o.sizes = {{704, 576}};
  o.pushNewStreamIdEachLoop = true;
  Pusher pusher;
  ASSERT_TRUE(pusher.StartStream(o, "127.0.0.1", port));

  // Empty datagrams from the device's host and another, and the key frame
  // of another stream from another host, while the sample plays: the
  // frames go on without a gap and no state is reported for them.
  ASSERT_TRUE(client.video.WaitFrames(10, 20000));
  Pusher local, other("127.0.0.2");
  ASSERT_TRUE(local.Send(std::string(), "127.0.0.1", port));
  ASSERT_TRUE(other.Send(std::string(), "127.0.0.1", port));
  ASSERT_TRUE(other.Send(Key(1, "foreign", 99), "127.0.0.1", port));

  const size_t count = nals.size() + 10;  // into the second pass, a new stream id
  ASSERT_TRUE(client.video.WaitFrames(count, 20000));
  const std::vector<std::string> frames = client.video.Frames();
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(frames[i], nals[i % nals.size()]) << "frame " << i;
  EXPECT_EQ(client.log.States(), (std::vector<int32_t>{0, 0}));

  ASSERT_TRUE(client.audio.WaitBytes(16000, 20000));
  EXPECT_TRUE(client.audio.Bytes().substr(0, 16000) == reference.substr(0, 16000));

  OVNET_ClientParam p{};
  ASSERT_EQ(OVNET_GetClientParam(&client.ctx, &p), 1);
  EXPECT_EQ(p.width, 704);
  EXPECT_EQ(p.height, 576);
  EXPECT_EQ(p.frameRate, 15);
  EXPECT_EQ(p.bitRate, 768u);
  EXPECT_EQ(p.videoPayloadType, 96);
  EXPECT_EQ(p.audioCodec, 2);
  EXPECT_EQ(client.ctx.bannerSeen.load(), 1);
}

TEST(Push, StartsThroughTheExportsAndEndsWhenThePortIsTaken) {
  StartLibrary();
  {
    const uint16_t port = FreeUdpPort();
    TestClient client(2, port);
    ASSERT_NE(client.handle, nullptr);
    EXPECT_EQ(OVNET_ClientStartTalk(client.handle), 0);
    DevSimOptions o;
    o.fast = true;
    Pusher pusher;
    ASSERT_TRUE(pusher.StartStream(o, "127.0.0.1", port));
    EXPECT_TRUE(client.log.WaitForStates({0}, 20000));
    EXPECT_EQ(OVNET_GetClientState(client.handle), 0);
    EXPECT_EQ(client.Stop(), 1);
  }
  {
    const uint16_t port = FreeUdpPort();
    UdpPortHolder holder(port);
    TestClient client(2, port);
    ASSERT_NE(client.handle, nullptr);
    // Nothing could ever arrive: the source ends and says so.
    EXPECT_TRUE(client.log.WaitForStates({5}, 20000));
  }
}
