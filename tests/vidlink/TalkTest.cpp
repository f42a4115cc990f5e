// Two-way talk against the device simulator on loopback: the handshake and
// its replies, the codec chosen by the server banner, the packets in both
// directions, reconnection, and frames a broken device might send. The
// microphone is a WAV file (VIMRA_AUDIO_IN), the speaker another one
// (VIMRA_AUDIO). Talk needs only the context's host, port, channel and
// banner, so most tests run it on a bare context.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "AudioCompare.h"
#include "CTalk2VS.h"
#include "ClientContext.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DiagLog.h"
#include "TalkThreads.h"
#include "TestSupport.h"
#include "VoiceEngine.h"
#include "Wave.h"

using namespace vimra;
using namespace vimra::test;
using namespace vimra::vidlink;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;
using vimra::devsim::TalkFault;
using vimra::devsim::TalkReport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kChannel = 2;

// The simulator, a bare context aimed at it that keeps its notifications,
// the microphone and speaker files, and a short pause between failed
// handshakes.
struct TalkRig {
  explicit TalkRig(DevSimOptions options = {}, int banner = 1)
      : sim(std::move(options)),
        speaker("VIMRA_AUDIO", ("file:" + dir.file("speaker.wav")).c_str()),
        mic("VIMRA_AUDIO_IN", ("file:" + DataFile("audio_8k.wav")).c_str()) {
    EXPECT_TRUE(sim.Start());
    ctx.info.transport = OVNET_TRANSPORT_RTSP_TCP;
    ctx.info.channel = kChannel;
    std::snprintf(ctx.host, sizeof ctx.host, "127.0.0.1");
    ctx.port = sim.Port();
    ctx.bannerSeen = banner;
    ctx.self = &ctx;
    ctx.info.userValue = reinterpret_cast<uintptr_t>(&log);
    SetTalkRetryWaitForTest(150);
  }
  ~TalkRig() { SetTalkRetryWaitForTest(10000); }

  int TalkRequests() const {
    int n = 0;
    for (const auto& r : sim.Requests()) n += r.rfind("CMD:TALK", 0) == 0;
    return n;
  }
  bool WaitForTalk(const std::function<bool(const TalkReport&)>& done, int ms = 20000) {
    return sim.WaitForTalk(done, ms);
  }

  TempHome home;  // the diagnostic log
  TempDir dir;
  DevSim sim;
  ScopedEnv speaker;
  ScopedEnv mic;
  NotifyLog log;
  ClientContext ctx;
};

// A stop that waits for one of the connection's 10 s time-outs takes that
// long; one that wakes the threads returns well within this on a loaded
// machine.
constexpr int64_t kPromptMs = 2000;

// Stops a talk session and says how long that took.
int64_t StopMs(CTalk2VS& talk) {
  const auto start = Clock::now();
  talk.Stop();
  return MsSince(start);
}

TEST(Talk, ReplyParsing) {
  struct Case {
    const char* reply;
    bool ok;
    bool sendsAudio;
  };
  const Case cases[] = {
      {"CMD:TALK MCTP/1.0 CS\n@1@1@\n", true, true},
      {"CMD:TALK MCTP/1.0 CS\n@0@1@\n", true, false},
      {"CMD:TALK MCTP/1.0 CS\n@7@1@3@\n", true, true},
      {"CMD:TALK MCTP/1.0 CS\n@1@1", true, true},
      {"CMD:TALK MCTP/1.0 CS\n@1@0@\n", false, false},
      {"CMD:TALK MCTP/1.0 CS\n@1@1@\nEND\n", false, false},
      {"CMD:TALK MCTP/1.0 CS\n", false, false},
      {"CMD:MD MCTP/1.0 CS\n@1@1@\n", false, false},
      {"CMD:TALK MCTP/1.0 CS\n@1\n", false, false},
      {"CMD:TALK MCTP/1.0 CS\n@1@99999999999@\n", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    bool sends = false;
    EXPECT_EQ(ParseTalkReply(c.reply, &sends), c.ok) << c.reply;
    if (c.ok) { EXPECT_EQ(sends, c.sendsAudio) << c.reply; }
  }
}

TEST(Talk, PacketCarriesTheFrameSizeAndTick) {
  uint8_t frame[4 + 160];
  PutVoiceFrameHeader(frame, 80);
  for (int i = 0; i < 160; ++i) frame[4 + i] = static_cast<uint8_t>(i);
  uint8_t packet[kTalkPacketMax];
  ASSERT_EQ(PutTalkPacket(packet, frame, 0x01020304), 172);
  const uint8_t head[8] = {0xA4, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(packet, head, 8), 0);
  EXPECT_EQ(std::memcmp(packet + 8, frame, 164), 0);
}

// Both directions end to end: our microphone reaches the simulator, which
// decodes it back to the input within the codec's tolerance, and the
// simulator's voice reaches our speaker. The request and the codec follow
// the server banner.
TEST(Talk, VoiceTravelsBothWaysInTheBannersCodec) {
  struct Case {
    int banner;
    const char* request;
    int codec;
    uint32_t lengthWord;  // 160 samples: 80 words of G.711, 40 of G.726-32
    double minSnrDb;
  };
  const Case cases[] = {
      {1, "CMD:TALK MCTP/1.0 CS\n@2@2@\nEND\n", kAudioG711U, 0xA4, 32},
      {0, "CMD:TALK MCTP/1.0 CS\n@2@16@\nEND\n", kAudioG726_32, 84, 25},
  };
  const std::vector<int16_t> input = WavSamples(DataFile("audio_8k.wav"));
  ASSERT_EQ(input.size(), 32000u);
  constexpr uint64_t kMicCaptures = 32000 / 160;  // the microphone's 20 ms blocks
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banner);
    DevSimOptions options;
    options.talkVoice = DataFile("audio_8k.wav");
    TalkRig rig(options, c.banner);
    options.talkOut = rig.dir.file("heard.wav");
    rig.sim.UpdateOptions([&](DevSimOptions& o) { o.talkOut = options.talkOut; });

    const uint64_t capturesBefore = GetWaveCounters().capturesHandedOver;
    CTalk2VS talk(&rig.ctx);
    ASSERT_TRUE(talk.Start());
    // The microphone speaks four seconds in real time, and so does the
    // device. The wait ends when the simulator has heard most of it, or
    // when the microphone has handed over its last capture and nothing
    // more will come, whichever is first; what came is counted below.
    const auto heardSamples = [&] { return rig.sim.Talk().audio.size(); };
    const auto micEnded = [&] { return GetWaveCounters().capturesHandedOver - capturesBefore >= kMicCaptures; };
    EXPECT_TRUE(WaitUntil([&] { return heardSamples() >= 28000 || micEnded(); }, std::chrono::seconds(30)))
        << heardSamples() << " samples heard, " << GetWaveCounters().capturesHandedOver - capturesBefore << " captures";
    // The device goes on with silence after its voice.
    const std::string played = rig.dir.file("speaker.wav");
    EXPECT_TRUE(WaitUntil([&] { return WavSamples(played).size() >= input.size(); }))
        << WavSamples(played).size() << " samples played";
    EXPECT_LT(StopMs(talk), kPromptMs);
    ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.ended == 1; }));

    const std::vector<std::string> requests = rig.sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], c.request);
    const TalkReport heard = rig.sim.Talk();
    EXPECT_EQ(heard.codec, c.codec);
    EXPECT_EQ(heard.firstLengthWord, c.lengthWord);
    EXPECT_EQ(heard.badPackets, 0);
    EXPECT_EQ(heard.audio.size() % 160, 0u);
    // The simulator's WAV holds what it decoded.
    EXPECT_EQ(WavSamples(options.talkOut), heard.audio);
    // The first captures are dropped; whole 20 ms frames follow in order.
    // (The sample repeats every 800 samples: a shift by less than that is
    // what tells.) A machine that keeps a talk thread from running for more
    // than the 16 blocks (320 ms) of the microphone or the speaker drops
    // frames there, the oldest captures or what finds no free block, but
    // never cuts or shifts one. Three quarters of the frames in each
    // direction leave a second of such stalls and still catch a talk that
    // loses every other frame.
    const FramesMatch up = MatchFramesInOrder(input, heard.audio, 160, 50);
    EXPECT_GE(up.frames, kMicCaptures * 3 / 4) << heard.audio.size() << " samples heard";
    EXPECT_LE(up.firstFrame, 4u);
    EXPECT_GT(up.snrDb, c.minSnrDb);

    // The device's voice from its start, then silence.
    const FramesMatch down = MatchFramesInOrder(input, WavSamples(played), 160, 50);
    EXPECT_GE(down.frames, kMicCaptures * 3 / 4) << WavSamples(played).size() << " samples played";
    EXPECT_EQ(down.firstFrame, 0u);
    EXPECT_GT(down.snrDb, c.minSnrDb);
  }
}

// A device may start its voice in its reply's own segment, with more than
// the reply's 1024-byte read takes (eight G.711 frames of 164 bytes): the
// speaker plays from the first frame on, each frame whole and in its place.
// Before, what came with the reply was dropped and the frame the read cut
// put the rest of the stream out of step. A device that ends its reply's
// text with a C string's zero byte, alone in its write or in front of its
// first frames, was heard from that zero byte on: it was read as a frame's
// first byte, the frame refused, and the talk connected again and again.
TEST(Talk, PlaysTheVoiceThatCameWithTheReply) {
  struct Case {
    const char* name;
    int withReply;  // frames in the reply's write
    bool zeroEnd;   // the reply's text ends with a zero byte
  };
  const Case cases[] = {
      {"one frame", 1, false},
      {"eight frames", 8, false},
      {"zero byte alone", 0, true},
      {"zero byte and one frame", 1, true},
      {"zero byte and eight frames", 8, true},
  };
  const std::vector<int16_t> input = WavSamples(DataFile("audio_8k.wav"));
  constexpr size_t kPlayedFrames = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevSimOptions options;
    options.talkVoice = DataFile("audio_8k.wav");
    options.talkFramesWithReply = c.withReply;
    options.talkReplyZero = c.zeroEnd;
    TalkRig rig(options);
    CTalk2VS talk(&rig.ctx);
    ASSERT_TRUE(talk.Start());
    const std::string played = rig.dir.file("speaker.wav");
    ASSERT_TRUE(WaitUntil([&] { return WavSamples(played).size() >= kPlayedFrames * 160; }))
        << WavSamples(played).size() << " samples played; " << rig.TalkRequests() << " talk requests";
    EXPECT_LT(StopMs(talk), kPromptMs);
    const std::vector<int16_t> got = WavSamples(played);
    ASSERT_GE(got.size(), kPlayedFrames * 160);
    // The frames of the reply's segment, none skipped.
    const std::vector<int16_t> head(got.begin(), got.begin() + c.withReply * 160);
    const FramesMatch first = MatchFramesInOrder(input, head, 160, 0);
    EXPECT_EQ(first.frames, static_cast<size_t>(c.withReply));
    EXPECT_EQ(first.firstFrame, 0u);
    // And the stream in step after them.
    const FramesMatch all = MatchFramesInOrder(input, got, 160, 50);
    EXPECT_EQ(all.firstFrame, 0u);
    EXPECT_GE(all.frames, kPlayedFrames);
    EXPECT_EQ(rig.TalkRequests(), 1);
  }
}

// The reply decides: (0,1) talks without listening, (1,1) also listens;
// a refusal, a reply of three lines and a close without reply are retried.
TEST(Talk, ReplyDecidesWhatRunsAndFailuresAreRetried) {
  struct Case {
    const char* name;
    int sendsAudio;
    int accept;
    TalkFault fault;
    bool connects;
    bool listens;
  };
  const Case cases[] = {
      {"0,1", 0, 1, TalkFault::kNone, true, false},     {"1,1", 1, 1, TalkFault::kNone, true, true},
      {"1,0", 1, 0, TalkFault::kNone, false, false},    {"three lines", 1, 1, TalkFault::kThreeLines, false, false},
      {"close", 1, 1, TalkFault::kClose, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevSimOptions options;
    options.talkSendsAudio = c.sendsAudio;
    options.talkAccept = c.accept;
    options.talkFault = c.fault;
    TalkRig rig(options);
    const uint64_t opensBefore = GetWaveCounters().outputOpens;
    CTalk2VS talk(&rig.ctx);
    ASSERT_TRUE(talk.Start());
    if (c.connects) {
      ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.packets >= 5; }));
      EXPECT_EQ(talk.DeviceSendsAudio(), c.listens);
      EXPECT_EQ(GetWaveCounters().outputOpens - opensBefore, c.listens ? 1u : 0u);
      EXPECT_EQ(rig.TalkRequests(), 1);
    } else {
      // Asked again after the pause.
      ASSERT_TRUE(rig.sim.WaitForRequest("CMD:TALK", 3, 20000));
      EXPECT_EQ(rig.sim.Talk().packets, 0);
      EXPECT_EQ(GetWaveCounters().outputOpens, opensBefore);
    }
    EXPECT_LT(StopMs(talk), kPromptMs);
  }
}

// Talk connects again when the connection ends: the device closes it
// (noticed by the receive thread, or by the send thread alone), or sends a
// frame header announcing more than the receive buffer holds or a count
// that is not positive, which must end the connection without touching
// memory beyond the buffer; also when that header comes in the reply's
// own segment.
TEST(Talk, ConnectsAgainWhenTheConnectionEnds) {
  struct Case {
    const char* name;
    int sendsAudio;
    bool drop;
    std::optional<int> badWords;
    int withReply;  // frames in the reply's write
  };
  const Case cases[] = {
      {"closed, listening", 1, true, {}, 0},
      {"closed, only talking", 0, true, {}, 0},
      {"2000 words", 1, false, 2000, 0},
      {"-1 words", 1, false, -1, 0},
      {"0 words", 1, false, 0, 0},
      {"2000 words with the reply", 1, false, 2000, 1},
      {"-1 words with the reply", 1, false, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevSimOptions options;
    options.talkSendsAudio = c.sendsAudio;
    options.talkBadWords = c.badWords;
    options.talkFramesWithReply = c.withReply;
    TalkRig rig(options);
    CTalk2VS talk(&rig.ctx);
    ASSERT_TRUE(talk.Start());
    if (c.drop) {
      ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.packets >= 3; }));
      rig.sim.DropConnections();
      // Connected again, and talking.
      const int before = rig.sim.Talk().packets;
      ASSERT_TRUE(rig.WaitForTalk([&](const TalkReport& t) { return t.connections == 2 && t.packets >= before + 3; }));
    } else {
      ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.connections >= 2; }));
    }
    EXPECT_LT(StopMs(talk), kPromptMs);
    EXPECT_GE(rig.TalkRequests(), 2);
  }
}

// A stop while the device keeps the handshake waiting returns at once.
TEST(Talk, StopWakesAWaitingHandshake) {
  DevSimOptions options;
  options.controlFault = vimra::devsim::ControlFault::kSilent;
  TalkRig rig(options);
  CTalk2VS talk(&rig.ctx);
  ASSERT_TRUE(talk.Start());
  ASSERT_TRUE(rig.sim.WaitForRequest("CMD:TALK", 1, 20000));
  EXPECT_LT(StopMs(talk), kPromptMs);
}

// Without a speaker or a microphone the talk thread gives up after the
// handshake and says why in the diagnostic log; it does not reconnect.
TEST(Talk, MissingSoundDevicesEndTheTalkThread) {
  struct Case {
    const char* out;
    const char* in;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"null", nullptr, {"waveOutOpen failed! error code: 1\n", "recvthread run failed!error:"}},
      {nullptr,
       "null",
       {" waveInOpen failed! error:", "WaveIn Start failed! error:", " CSendThread Run failed!error:"}},
  };
  for (const Case& c : cases) {
    TalkRig rig;
    std::unique_ptr<ScopedEnv> out;
    std::unique_ptr<ScopedEnv> in;
    if (c.out) out = std::make_unique<ScopedEnv>("VIMRA_AUDIO", c.out);
    if (c.in) in = std::make_unique<ScopedEnv>("VIMRA_AUDIO_IN", c.in);
    CTalk2VS talk(&rig.ctx);
    ASSERT_TRUE(talk.Start());
    EXPECT_TRUE(WaitUntil([&] { return !talk.IsRunning(); }));
    const std::string log = ReadFile(DiagLogPath());
    for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(rig.TalkRequests(), 1);
    talk.Stop();
  }
}

// Talk that cannot go on is told through the status callback: a missing
// speaker or microphone ends it (value 0); a device that refuses the talk
// connection, or closes it unanswered, from the start or after talk went on
// for a while, is told once while the talk keeps trying (value 1). Before,
// nothing was told and the caller's talk button stayed on.
TEST(Talk, TalkThatCannotGoOnIsTold) {
  struct Case {
    const char* name;
    const char* out;  // VIMRA_AUDIO
    const char* in;   // VIMRA_AUDIO_IN
    int accept;
    TalkFault fault;
    bool talksFirst;  // the device closes the connection only after talk went on
    int32_t value;
  };
  const Case cases[] = {
      {"no speaker", "null", nullptr, 1, TalkFault::kNone, false, OVNET_TALK_NO_SOUND_DEVICE},
      {"no microphone", nullptr, "null", 1, TalkFault::kNone, false, OVNET_TALK_NO_SOUND_DEVICE},
      {"refused", nullptr, nullptr, 0, TalkFault::kNone, false, OVNET_TALK_REFUSED},
      {"closed unanswered", nullptr, nullptr, 1, TalkFault::kClose, false, OVNET_TALK_REFUSED},
      {"closed after talking", nullptr, nullptr, 1, TalkFault::kNone, true, OVNET_TALK_REFUSED},
  };
  StartLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevSimOptions options;
    options.talkAccept = c.accept;
    options.talkFault = c.fault;
    TalkRig rig(options);
    const NotifyLog& log = rig.log;
    std::unique_ptr<ScopedEnv> out;
    std::unique_ptr<ScopedEnv> in;
    if (c.out) out = std::make_unique<ScopedEnv>("VIMRA_AUDIO", c.out);
    if (c.in) in = std::make_unique<ScopedEnv>("VIMRA_AUDIO_IN", c.in);
    CTalk2VS talk(&rig.ctx);
    ASSERT_TRUE(talk.Start());
    if (c.talksFirst) {
      ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.packets >= 3; }));
      EXPECT_TRUE(log.AllEvents().empty());
      rig.sim.UpdateOptions([](DevSimOptions& o) { o.talkFault = TalkFault::kClose; });
      rig.sim.DropConnections();
    }
    ASSERT_TRUE(log.WaitForClass(OVNET_EVT_TALK, 1, 20000));
    if (c.value == OVNET_TALK_REFUSED) {
      // Still trying, and told only once.
      const int asked = rig.TalkRequests();
      ASSERT_TRUE(rig.sim.WaitForRequest("CMD:TALK", asked + 2, 20000));
      EXPECT_TRUE(talk.IsRunning());
    } else {
      EXPECT_TRUE(WaitUntil([&] { return !talk.IsRunning(); }));
    }
    EXPECT_EQ(log.AllEvents(), (std::vector<std::pair<int32_t, int32_t>>{{OVNET_EVT_TALK, c.value}}));
    EXPECT_LT(StopMs(talk), kPromptMs);
    EXPECT_EQ(log.AllEvents().size(), 1u);  // a stop is not told
  }
}

// The exports: a raw UDP client cannot talk; starting again replaces the
// running session; the stop export ends it.
TEST(Talk, ExportsStartReplaceAndStopTheSession) {
  TalkRig rig;
  StartLibrary();
  ClientContext push;
  push.info.transport = OVNET_TRANSPORT_UDP_PUSH;
  std::snprintf(push.host, sizeof push.host, "127.0.0.1");
  push.port = rig.sim.Port();
  EXPECT_EQ(OVNET_ClientStartTalk(&push), 0);
  EXPECT_EQ(push.talk, nullptr);

  OVNET_HANDLE h = &rig.ctx;
  ASSERT_EQ(OVNET_ClientStartTalk(h), 1);
  ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.connections == 1; }));
  ASSERT_EQ(OVNET_ClientStartTalk(h), 1);
  ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.connections == 2 && t.ended == 1; }));
  OVNET_ClientStopTalk(h);
  EXPECT_EQ(rig.ctx.talk, nullptr);
  ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.ended == 2; }));
  OVNET_ClientStopTalk(h);
  EXPECT_EQ(rig.TalkRequests(), 2);
}

// A client's stop ends its talk first.
TEST(Talk, ClientStopEndsTheTalk) {
  TalkRig rig;
  StartLibrary();
  TestClient client(OVNET_TRANSPORT_RTSP_TCP, rig.sim.Port());
  ASSERT_NE(client.handle, nullptr);
  ASSERT_EQ(OVNET_ClientStartTalk(client.handle), 1);
  ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.packets >= 1; }));
  const auto start = Clock::now();
  EXPECT_EQ(client.Stop(), 1);
  EXPECT_LT(MsSince(start), 5000);
  ASSERT_TRUE(rig.WaitForTalk([](const TalkReport& t) { return t.ended == 1; }));
}

}  // namespace
