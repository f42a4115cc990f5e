// Sound output: the sound thread playing a client's audio conduit, and the
// talk wrappers around the speaker and the microphone, on the file and
// null sound devices.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "AudioCompare.h"
#include "CAVSound.h"
#include "CBufferConduit.h"
#include "ClientContext.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DiagLog.h"
#include "MediaStreamer.h"
#include "TestSupport.h"
#include "Vidlink.h"
#include "Wave.h"
#include "WavePlayer.h"
#include "WaveRecorder.h"

using namespace vimra;
using namespace vimra::test;
using namespace vimra::vidlink;
using Clock = std::chrono::steady_clock;

namespace {

struct Switches {
  explicit Switches(const WaveTestSwitches& s) { SetWaveTestSwitches(s); }
  ~Switches() { SetWaveTestSwitches({}); }
};

// Bytes whose values tell where they came from.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(seed + i * 7 + i / 800);
  return out;
}

std::vector<uint8_t> WavBytes(const std::string& path) {
  WaveFormat format;
  std::vector<uint8_t> data;
  ReadWavFile(path, &format, &data);
  return data;
}

// A stop that has to wait for a device or a time-out takes seconds; one
// that does not returns well within this on a loaded machine.
constexpr auto kPrompt = std::chrono::milliseconds(2000);

// A client's audio conduit and sound thread, without the rest of a client.
struct SoundRig {
  SoundRig() {
    conduit.Create(128 * 1024, 0, 8192, 0);
    ctx.audioConduitView = &conduit;
  }
  bool Start() { return sound.PrepareBuffers() && sound.StartThread() == 0; }
  void Write(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(conduit.Write(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0, 0));
  }

  ClientContext ctx;
  CBufferConduit conduit;
  CAVSound sound{&ctx, &conduit};
};

// The conduit is played in whole 50 ms blocks, in order, on the device
// opened once: an empty conduit (audio off) just waits, a part of a block
// waits for the rest, and a stop during that wait returns at once. A block
// played from an empty conduit would add bytes to the file, and a part of
// a block played alone would make five blocks of the four.
TEST(Sound, PlaysTheConduitInWholeBlocksOnOneDevice) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  Switches fast({.fast = true});
  const WaveCounters before = GetWaveCounters();
  SoundRig rig;
  ASSERT_TRUE(rig.Start());

  const std::vector<uint8_t> pcm = Pattern(4 * 800, 3);
  rig.Write(std::vector<uint8_t>(pcm.begin(), pcm.begin() + 2800));
  ASSERT_TRUE(WaitUntil([&] { return GetWaveCounters().blocksPlayed - before.blocksPlayed >= 3; }));
  rig.Write(std::vector<uint8_t>(pcm.begin() + 2800, pcm.end()));
  ASSERT_TRUE(WaitUntil([&] { return WavBytes(dir.file("out.wav")).size() >= pcm.size(); }));
  EXPECT_TRUE(WavBytes(dir.file("out.wav")) == pcm);
  EXPECT_EQ(GetWaveCounters().blocksPlayed - before.blocksPlayed, 4u);
  EXPECT_EQ(GetWaveCounters().outputOpens - before.outputOpens, 1u);
  EXPECT_EQ(rig.ctx.noSoundDevice, 0);

  const auto start = Clock::now();
  rig.sound.Stop();
  EXPECT_LT(Clock::now() - start, kPrompt);
  EXPECT_FALSE(rig.sound.IsRunning());
}

// A card that has stopped taking sound holds all 16 buffers: the stop
// still returns promptly, after the device has handed them back.
TEST(Sound, StopWithSixteenBuffersQueuedReturnsPromptly) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  Switches hold({.holdOutput = true});
  const WaveCounters before = GetWaveCounters();
  SoundRig rig;
  ASSERT_TRUE(rig.Start());
  rig.Write(Pattern(17 * 800, 9));
  // Sixteen blocks taken and queued; the seventeenth has nowhere to go.
  ASSERT_TRUE(WaitUntil([&] { return rig.conduit.GetFilled() == 800; }));
  EXPECT_FALSE(WaitUntil([&] { return rig.conduit.GetFilled() != 800; }, std::chrono::milliseconds(100)));

  // The held card never hands a block back by itself: a stop that waited
  // for one would not return at all.
  const auto start = Clock::now();
  rig.sound.Stop();
  EXPECT_LT(Clock::now() - start, kPrompt);
  EXPECT_EQ(GetWaveCounters().blocksPlayed, before.blocksPlayed);
  EXPECT_TRUE(WavBytes(dir.file("out.wav")).empty());
  // The thread ends as a device-less one: writers find an empty conduit.
  EXPECT_EQ(rig.ctx.noSoundDevice, 1);
  EXPECT_EQ(rig.conduit.GetFilled(), 0);
}

// Without a sound device the thread ends by itself; the client runs on.
TEST(Sound, NoDeviceSetsTheFlagAndEmptiesTheConduit) {
  ScopedEnv out("VIMRA_AUDIO", "null");
  SoundRig rig;
  rig.Write(Pattern(1600, 1));
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(WaitUntil([&] { return !rig.sound.IsRunning(); }));
  EXPECT_EQ(rig.ctx.noSoundDevice, 1);
  EXPECT_EQ(rig.conduit.GetFilled(), 0);
  rig.sound.Stop();
}

// The client's stop wakes the audio conduit before it stops the source; the
// sound thread then waits for its own stop without spinning on the conduit.
TEST(Sound, WokenConduitWaitsForTheStop) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  SoundRig rig;
  ASSERT_TRUE(rig.Start());
  rig.conduit.Wake();
  timespec cpuBefore{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuBefore);
  // The time over which the process's CPU time is measured; a spinning
  // thread would use nearly all of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  timespec cpuAfter{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuAfter);
  const double cpuMs = (cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 + (cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
  EXPECT_LT(cpuMs, 200.0);
  const auto start = Clock::now();
  rig.sound.Stop();
  EXPECT_LT(Clock::now() - start, kPrompt);
}

// A live client plays the simulator's G.711 sound only once audio is on,
// on the device it opened at the start, exactly as ffmpeg decodes the
// sample.
TEST(Sound, ClientPlaysTheDevicesSoundOnlyWhileAudioIsOn) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  Switches fast({.fast = true});
  const std::string reference = FfmpegPcm({"-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", DataFile("audio_8k.mulaw")});
  ASSERT_EQ(reference.size(), 64000u);
  vimra::devsim::DevSimOptions options;
  options.fast = true;
  options.audio = "PCMU";
  vimra::devsim::DevSim sim(options);
  sim.SetStreamerFactory(vimra::devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());
  StartLibrary();
  const WaveCounters before = GetWaveCounters();
  TestClient client(OVNET_TRANSPORT_RTSP_TCP, sim.Port());
  ASSERT_NE(client.handle, nullptr);
  ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));

  // The bit rate is first told after a second of stream: the sound of
  // that second went through the same connection.
  ASSERT_TRUE(WaitUntil([&] { return static_cast<ClientContext*>(client.handle)->bitRate.load() != 0; }));
  EXPECT_TRUE(WavBytes(dir.file("out.wav")).empty());
  EXPECT_EQ(GetWaveCounters().blocksPlayed, before.blocksPlayed);

  ASSERT_EQ(OVNET_ClientPlayAudio(client.handle), 1);
  ASSERT_TRUE(WaitUntil([&] { return WavBytes(dir.file("out.wav")).size() >= 32000; }));
  const std::vector<uint8_t> played = WavBytes(dir.file("out.wav"));
  // Sound begins with whichever packet came first after the switch, and the
  // sample loops. When the player falls behind (a loaded machine), the
  // client drops the sound queued behind it, so the played sound may skip;
  // but each 50 ms block played is a run of the decoded sample that starts
  // on a packet (320 bytes) plus whole blocks (800 bytes), so on a multiple
  // of 160 bytes.
  const std::string looped = reference + reference;
  for (size_t block = 0; block < 32000 / 800; ++block) {
    const auto first = played.begin() + static_cast<long>(block * 800);
    bool found = false;
    for (size_t offset = 0; offset < reference.size() && !found; offset += 160)
      found = std::equal(first, first + 800, looped.begin() + static_cast<long>(offset),
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    EXPECT_TRUE(found) << "block " << block << " of the played sound is not the sample's";
  }
  EXPECT_EQ(GetWaveCounters().outputOpens - before.outputOpens, 1u);

  const auto start = Clock::now();
  EXPECT_EQ(client.Stop(), 1);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5000));
}

// The client exports: audio on is the writers' switch; audio off also
// empties the conduit.
TEST(Sound, AudioExportsSwitchTheWritersAndEmptyTheConduit) {
  SoundRig rig;
  OVNET_HANDLE h = &rig.ctx;
  EXPECT_EQ(rig.ctx.audioOn, 0);
  EXPECT_EQ(OVNET_ClientPlayAudio(h), 1);
  EXPECT_EQ(rig.ctx.audioOn, 1);
  rig.Write(Pattern(1600, 2));
  EXPECT_EQ(OVNET_ClientStopAudio(h), 1);
  EXPECT_EQ(rig.ctx.audioOn, 0);
  EXPECT_EQ(rig.conduit.GetFilled(), 0);
}

// Talk's speaker: data longer than a block is split over several blocks,
// and data that finds no free block is dropped.
TEST(Sound, PlayerSplitsLongDataAndDropsWhatFindsNoBuffer) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  {
    Switches fast({.fast = true});
    WavePlayer player;
    ASSERT_TRUE(player.Open());
    EXPECT_TRUE(player.Open());
    EXPECT_FALSE(player.Play(0, nullptr));
    const std::vector<uint8_t> pcm = Pattern(1000, 5);
    EXPECT_FALSE(player.Play(-2, pcm.data()));
    const uint64_t before = GetWaveCounters().blocksPlayed;
    EXPECT_TRUE(player.Play(1000, pcm.data()));  // 320 + 320 + 320 + 40
    ASSERT_TRUE(WaitUntil([&] { return WavBytes(dir.file("out.wav")).size() >= pcm.size(); }));
    EXPECT_TRUE(WavBytes(dir.file("out.wav")) == pcm);
    EXPECT_EQ(GetWaveCounters().blocksPlayed - before, 4u);
    player.Close();
  }
  {
    Switches hold({.holdOutput = true});
    WavePlayer player;
    ASSERT_TRUE(player.Open());
    const std::vector<uint8_t> block = Pattern(320, 8);
    for (int i = 0; i < WavePlayer::kBuffers; ++i) EXPECT_TRUE(player.Play(320, block.data())) << i;
    EXPECT_FALSE(player.Play(320, block.data()));
    const auto start = Clock::now();
    player.Close();
    EXPECT_LT(Clock::now() - start, kPrompt);
    EXPECT_FALSE(player.IsOpen());
  }
}

// Talk's microphone keeps the newest captures when the reader falls
// behind: after 17 captures without a read the first is gone.
TEST(Sound, RecorderKeepsTheNewestCaptures) {
  TempDir dir;
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 20; ++i) pcm.insert(pcm.end(), 320, static_cast<uint8_t>(i + 1));
  ASSERT_TRUE(WriteWavFile(dir.file("mic.wav"), {}, pcm.data(), pcm.size()));
  ScopedEnv in("VIMRA_AUDIO_IN", ("file:" + dir.file("mic.wav")).c_str());
  Switches limit({.fast = true, .captureLimit = 17});
  const uint64_t before = GetWaveCounters().capturesHandedOver;
  WaveRecorder recorder;
  ASSERT_TRUE(recorder.Start());
  // Each capture is the recorder's once the device's callback returned.
  ASSERT_TRUE(WaitUntil([&] { return GetWaveCounters().capturesHandedOver - before >= 17; }));
  uint8_t block[320];
  for (int expected = 2; expected <= 17; ++expected) {
    ASSERT_TRUE(recorder.Read(block)) << expected;
    EXPECT_EQ(block[0], expected);
    EXPECT_EQ(block[319], expected);
  }
  const auto start = Clock::now();
  EXPECT_FALSE(recorder.Read(block));
  EXPECT_LT(Clock::now() - start, kPrompt);
  recorder.Stop();
}

// The wrappers' failures reach the diagnostic log with their texts.
TEST(Sound, WrapperFailuresAreLogged) {
  TempHome home;
  ScopedEnv out("VIMRA_AUDIO", "null");
  ScopedEnv in("VIMRA_AUDIO_IN", "null");
  WavePlayer player;
  EXPECT_FALSE(player.Open());
  EXPECT_FALSE(player.Play(320, Pattern(320, 0).data()));
  WaveRecorder recorder;
  EXPECT_FALSE(recorder.Start());
  uint8_t block[320];
  EXPECT_FALSE(recorder.Read(block));
  const std::string log = ReadFile(DiagLogPath());
  EXPECT_NE(log.find("waveOutOpen failed! error code: 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" waveInOpen failed! error:"), std::string::npos) << log;
  EXPECT_NE(log.find(",1,uWavNum :0\n"), std::string::npos) << log;
}

}  // namespace
