// Sound devices: which device Open gives, the block life cycle, the file
// devices' content and pace, and the switches that make devices misbehave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Wave.h"
#include "WaveSound.h"

namespace vimra {
namespace {

using test::ScopedEnv;
using test::TempDir;
using Clock = std::chrono::steady_clock;

// Records the messages of one device.
class Collector {
 public:
  WaveCallback Callback() {
    return [this](WaveMsg msg, WaveBlock* block) {
      std::lock_guard<std::mutex> lock(mu_);
      messages_.push_back({msg, block});
      if (onMessage) onMessage(msg, block);
      cv_.notify_all();
    };
  }
  bool WaitFor(size_t count, int ms = 20000) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return messages_.size() >= count; });
  }
  std::vector<std::pair<WaveMsg, WaveBlock*>> Messages() {
    std::lock_guard<std::mutex> lock(mu_);
    return messages_;
  }
  std::function<void(WaveMsg, WaveBlock*)> onMessage;  // runs under the collector's lock

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<WaveMsg, WaveBlock*>> messages_;
};

struct Switches {
  explicit Switches(const WaveTestSwitches& s) { SetWaveTestSwitches(s); }
  ~Switches() { SetWaveTestSwitches({}); }
};

// Blocks of `size` bytes whose bytes say which block they are.
struct Blocks {
  Blocks(int count, uint32_t size) : memory(count, std::vector<uint8_t>(size)), blocks(count) {
    for (int i = 0; i < count; ++i) {
      for (uint32_t j = 0; j < size; ++j) memory[i][j] = static_cast<uint8_t>(i * 16 + j % 7);
      blocks[i].data = memory[i].data();
      blocks[i].length = size;
      blocks[i].user = static_cast<uintptr_t>(i);
    }
  }
  std::vector<uint8_t> All() const {
    std::vector<uint8_t> all;
    for (const auto& m : memory) all.insert(all.end(), m.begin(), m.end());
    return all;
  }
  std::vector<std::vector<uint8_t>> memory;
  std::vector<WaveBlock> blocks;
};

std::vector<uint8_t> WavData(const std::string& path) {
  WaveFormat format;
  std::vector<uint8_t> data;
  EXPECT_TRUE(ReadWavFile(path, &format, &data));
  EXPECT_EQ(format, WaveFormat{});
  return data;
}

TEST(Wave, OpenGivesTheDeviceTheEnvironmentNames) {
  TempDir dir;
  int result = -1;
  {
    ScopedEnv out("VIMRA_AUDIO", "null");
    ScopedEnv in("VIMRA_AUDIO_IN", nullptr);
    EXPECT_EQ(WaveOut::Open({}, nullptr, &result), nullptr);
    EXPECT_EQ(result, kWaveNoDevice);
    EXPECT_EQ(WaveIn::Open({}, nullptr, &result), nullptr);
    EXPECT_EQ(result, kWaveNoDevice);
    EXPECT_EQ(WaveIn::DeviceCount(), 0);
  }
  {
    // A file output must not reach for a real microphone.
    ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
    ScopedEnv in("VIMRA_AUDIO_IN", nullptr);
    EXPECT_EQ(WaveIn::Open({}, nullptr, &result), nullptr);
    EXPECT_EQ(result, kWaveNoDevice);
    auto dev = WaveOut::Open({}, nullptr, &result);
    ASSERT_NE(dev, nullptr);
    EXPECT_STREQ(dev->Kind(), "file");
    // The file exists, empty, before anything is played.
    EXPECT_TRUE(WavData(dir.file("out.wav")).empty());
    // Another format cannot share the file.
    EXPECT_EQ(WaveOut::Open({16000, 1, 16}, nullptr, &result), nullptr);
    EXPECT_EQ(result, kWaveBadFormat);
  }
  {
    ScopedEnv in("VIMRA_AUDIO_IN", ("file:" + dir.file("missing.wav")).c_str());
    EXPECT_EQ(WaveIn::Open({}, nullptr, &result), nullptr);
    EXPECT_EQ(result, kWaveNoDevice);
    const std::vector<uint8_t> pcm(640);
    ASSERT_TRUE(WriteWavFile(dir.file("16k.wav"), {16000, 1, 16}, pcm.data(), pcm.size()));
    ScopedEnv in16("VIMRA_AUDIO_IN", ("file:" + dir.file("16k.wav")).c_str());
    EXPECT_EQ(WaveIn::Open({}, nullptr, &result), nullptr);
    EXPECT_EQ(result, kWaveBadFormat);
  }
  {
    // The default device: on a machine without a sound card (CI) this is the
    // "no sound device" path, never a crash or a hang.
    ScopedEnv out("VIMRA_AUDIO", nullptr);
    ScopedEnv in("VIMRA_AUDIO_IN", nullptr);
    auto dev = WaveOut::Open({}, nullptr, &result);
    if (dev) {
      EXPECT_STREQ(dev->Kind(), "portaudio");
    } else {
      EXPECT_EQ(result, kWaveNoDevice);
    }
    auto mic = WaveIn::Open({}, nullptr, &result);
    if (!mic) { EXPECT_EQ(result, kWaveNoDevice); }
  }
}

TEST(Wave, FileOutputPlaysBlocksInOrderAtThePaceOfSound) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  Collector collector;
  int result = -1;
  auto dev = WaveOut::Open({}, collector.Callback(), &result);
  ASSERT_NE(dev, nullptr);

  Blocks b(4, 800);  // 50 ms each
  EXPECT_EQ(dev->Write(&b.blocks[0]), kWaveNotPrepared);
  for (auto& block : b.blocks) ASSERT_EQ(dev->Prepare(&block), kWaveOk);
  const auto start = Clock::now();
  for (auto& block : b.blocks) ASSERT_EQ(dev->Write(&block), kWaveOk);
  EXPECT_EQ(dev->Write(&b.blocks[3]), kWaveStillPlaying);
  EXPECT_EQ(dev->Unprepare(&b.blocks[3]), kWaveStillPlaying);
  EXPECT_EQ(dev->Close(), kWaveStillPlaying);

  ASSERT_TRUE(collector.WaitFor(4));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
  const auto messages = collector.Messages();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(messages[i].first, WaveMsg::Done);
    EXPECT_EQ(messages[i].second, &b.blocks[i]);
    EXPECT_TRUE(b.blocks[i].IsDone());
    EXPECT_FALSE(b.blocks[i].IsQueued());
  }
  EXPECT_EQ(dev->Unprepare(&b.blocks[3]), kWaveOk);
  EXPECT_EQ(dev->Close(), kWaveOk);
  // Close delivers the Close message before it returns.
  ASSERT_EQ(collector.Messages().size(), 5u);
  EXPECT_EQ(collector.Messages()[4].first, WaveMsg::Close);
  EXPECT_EQ(dev->Write(&b.blocks[0]), kWaveInvalid);
  EXPECT_TRUE(WavData(dir.file("out.wav")) == b.All());

  // A device opened later in the same run appends.
  Collector played;
  auto again = WaveOut::Open({}, played.Callback(), &result);
  ASSERT_NE(again, nullptr);
  Blocks more(1, 320);
  ASSERT_EQ(again->Prepare(&more.blocks[0]), kWaveOk);
  ASSERT_EQ(again->Write(&more.blocks[0]), kWaveOk);
  ASSERT_TRUE(played.WaitFor(1));
  again.reset();
  std::vector<uint8_t> expected = b.All();
  expected.insert(expected.end(), more.memory[0].begin(), more.memory[0].end());
  EXPECT_TRUE(WavData(dir.file("out.wav")) == expected);
}

// A loaded machine wakes the device thread late after every block. A card
// plays what is queued without a pause, so a second of queued sound still
// takes about a second; were each late wake added to the next block, the
// speaker would fall behind its talker by the sum of them.
TEST(Wave, FileOutputKeepsThePaceWhenItsThreadWakesLate) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  Collector collector;
  // The callback runs on the device thread between two blocks.
  collector.onMessage = [](WaveMsg, WaveBlock*) { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
  int result = -1;
  auto dev = WaveOut::Open({}, collector.Callback(), &result);
  ASSERT_NE(dev, nullptr);
  Blocks b(20, 800);  // 50 ms each
  for (auto& block : b.blocks) ASSERT_EQ(dev->Prepare(&block), kWaveOk);
  const auto start = Clock::now();
  for (auto& block : b.blocks) ASSERT_EQ(dev->Write(&block), kWaveOk);
  ASSERT_TRUE(collector.WaitFor(20));
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(990));
  // 1000 ms of sound and the last callback; 19 late wakes more would be at
  // least 1800, so the bound leaves a busy machine room to be slow.
  EXPECT_LT(took, std::chrono::milliseconds(1650));
  EXPECT_TRUE(WavData(dir.file("out.wav")) == b.All());
}

// A card that stops taking sound: the blocks stay queued, and only a reset
// gets them back, at once.
TEST(Wave, ResetReturnsEveryBlockOfAStalledDevice) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  Switches hold({.holdOutput = true});
  Collector collector;
  auto dev = WaveOut::Open({}, collector.Callback());
  ASSERT_NE(dev, nullptr);
  Blocks b(16, 800);
  for (auto& block : b.blocks) {
    ASSERT_EQ(dev->Prepare(&block), kWaveOk);
    ASSERT_EQ(dev->Write(&block), kWaveOk);
  }
  // The held device gives nothing back by itself.
  EXPECT_FALSE(collector.WaitFor(1, 100));
  EXPECT_EQ(dev->QueuedCount(), 16);

  // The stalled card never finishes a block: a Reset that waited for one
  // would not return at all.
  ASSERT_EQ(dev->Reset(), kWaveOk);
  EXPECT_EQ(dev->QueuedCount(), 0);
  for (auto& block : b.blocks) EXPECT_TRUE(block.IsDone() && !block.IsQueued());
  ASSERT_TRUE(collector.WaitFor(16));
  ASSERT_EQ(dev->Close(), kWaveOk);
  const auto messages = collector.Messages();
  ASSERT_EQ(messages.size(), 17u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(messages[i].second, &b.blocks[i]);
  EXPECT_TRUE(WavData(dir.file("out.wav")).empty());
}

// A reset while a block is being played interrupts it without waiting for
// its end, and the device plays on afterwards.
TEST(Wave, ResetInterruptsThePlayingBlock) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  Collector collector;
  auto dev = WaveOut::Open({}, collector.Callback());
  ASSERT_NE(dev, nullptr);
  Blocks b(2, 16000 * 30);  // half a minute each
  const auto start = Clock::now();
  for (auto& block : b.blocks) {
    ASSERT_EQ(dev->Prepare(&block), kWaveOk);
    ASSERT_EQ(dev->Write(&block), kWaveOk);
  }
  // The file device writes a block as it starts playing it.
  ASSERT_TRUE(test::WaitUntil([&] {
    WaveFormat format;
    std::vector<uint8_t> data;
    return ReadWavFile(dir.file("out.wav"), &format, &data) && data == b.memory[0];
  }));
  ASSERT_EQ(dev->Reset(), kWaveOk);
  ASSERT_TRUE(collector.WaitFor(2));

  Blocks more(1, 160);
  ASSERT_EQ(dev->Prepare(&more.blocks[0]), kWaveOk);
  ASSERT_EQ(dev->Write(&more.blocks[0]), kWaveOk);
  ASSERT_TRUE(collector.WaitFor(3));
  // Well before the interrupted block would have ended.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

TEST(Wave, FileInputSpeaksTheWavInRealTime) {
  TempDir dir;
  Blocks source(16, 320);  // 20 ms each
  const std::vector<uint8_t> pcm = source.All();
  ASSERT_TRUE(WriteWavFile(dir.file("mic.wav"), {}, pcm.data(), pcm.size()));
  ScopedEnv in("VIMRA_AUDIO_IN", ("file:" + dir.file("mic.wav")).c_str());
  EXPECT_EQ(WaveIn::DeviceCount(), 1);

  Collector collector;
  std::vector<uint8_t> heard;
  std::atomic<WaveIn*> device{nullptr};
  collector.onMessage = [&](WaveMsg msg, WaveBlock* block) {
    if (msg != WaveMsg::Data || block->recorded == 0) return;
    heard.insert(heard.end(), block->data, block->data + block->recorded);
    if (heard.size() < pcm.size()) device.load()->AddBuffer(block);  // as a recorder does
  };
  const uint64_t capturesBefore = GetWaveCounters().captures;
  auto mic = WaveIn::Open({}, collector.Callback());
  ASSERT_NE(mic, nullptr);
  device = mic.get();
  Blocks buffers(4, 320);
  for (auto& block : buffers.blocks) {
    ASSERT_EQ(mic->Prepare(&block), kWaveOk);
    ASSERT_EQ(mic->AddBuffer(&block), kWaveOk);
  }
  EXPECT_FALSE(collector.WaitFor(1, 60));  // nothing before Start
  const auto start = Clock::now();
  ASSERT_EQ(mic->Start(), kWaveOk);
  ASSERT_TRUE(collector.WaitFor(16));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(GetWaveCounters().captures - capturesBefore, 16u);
  // The file has ended: the re-added buffers stay queued until the reset.
  ASSERT_EQ(mic->Reset(), kWaveOk);
  ASSERT_EQ(mic->Close(), kWaveOk);
  EXPECT_TRUE(heard == pcm);
  for (const auto& m : collector.Messages())
    if (m.first == WaveMsg::Data && m.second->recorded == 0) { EXPECT_TRUE(m.second->IsDone()); }
}

TEST(Wave, CaptureLimitSilencesTheMicrophone) {
  TempDir dir;
  const std::vector<uint8_t> pcm(320 * 10, 7);
  ASSERT_TRUE(WriteWavFile(dir.file("mic.wav"), {}, pcm.data(), pcm.size()));
  ScopedEnv in("VIMRA_AUDIO_IN", ("file:" + dir.file("mic.wav")).c_str());
  Switches limit({.fast = true, .captureLimit = 3});
  Collector collector;
  auto mic = WaveIn::Open({}, collector.Callback());
  ASSERT_NE(mic, nullptr);
  Blocks buffers(5, 320);
  for (auto& block : buffers.blocks) {
    ASSERT_EQ(mic->Prepare(&block), kWaveOk);
    ASSERT_EQ(mic->AddBuffer(&block), kWaveOk);
  }
  ASSERT_EQ(mic->Start(), kWaveOk);
  ASSERT_TRUE(collector.WaitFor(3));
  EXPECT_FALSE(collector.WaitFor(4, 50));
  EXPECT_EQ(mic->QueuedCount(), 2);
  ASSERT_EQ(mic->Reset(), kWaveOk);
  ASSERT_TRUE(collector.WaitFor(5));
  const auto messages = collector.Messages();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(messages[i].second->recorded, i < 3 ? 320u : 0u);
}

TEST(Wave, ReadsWavFilesFieldByField) {
  TempDir dir;
  auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  const std::string fmt = "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
  const std::string list = "LIST" + le32(3) + "abc" + std::string(1, '\0');  // odd size: padded
  const struct {
    const char* name;
    std::string file;
    bool ok;
    size_t bytes;
  } cases[] = {
      {"plain", "RIFF" + le32(0) + "WAVE" + fmt + "data" + le32(4) + "abcd", true, 4},
      {"chunk before the format", "RIFF" + le32(0) + "WAVE" + list + fmt + "data" + le32(2) + "ab", true, 2},
      {"data size past the end", "RIFF" + le32(0) + "WAVE" + fmt + "data" + le32(0xFFFFFFFF) + "abcdef", true, 6},
      {"no data chunk", "RIFF" + le32(0) + "WAVE" + fmt, false, 0},
      {"data before format", "RIFF" + le32(0) + "WAVE" + "data" + le32(2) + "ab" + fmt, false, 0},
      {"not RIFF", "RIFX" + le32(0) + "WAVE" + fmt, false, 0},
      {"short", "RIFF", false, 0},
      {"short format", "RIFF" + le32(0) + "WAVE" + "fmt " + le32(16) + le16(1), false, 0},
      {"not PCM", "RIFF" + le32(0) + "WAVE" + "fmt " + le32(16) + le16(3) + fmt.substr(10) + "data" + le32(0), false,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir.file("x.wav"), c.file);
    WaveFormat format;
    std::vector<uint8_t> data;
    std::string error;
    EXPECT_EQ(ReadWavFile(dir.file("x.wav"), &format, &data, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(format, WaveFormat{});
      EXPECT_EQ(data.size(), c.bytes);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

// ---- tones and looped sounds from memory

TEST(WaveSound, ATonePlaysItsLengthAndAWavLoopsFromMemoryUntilStopped) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  Switches fast({.fast = true});
  ASSERT_TRUE(PlayTone(1000, 250));
  WaveFormat format;
  std::vector<uint8_t> tone;
  ASSERT_TRUE(ReadWavFile(dir.file("out.wav"), &format, &tone));
  EXPECT_EQ(format.sampleRate, 16000u);
  EXPECT_EQ(tone.size(), 16000u / 4 * 2);  // 250 ms of 16-bit mono

  // A short sound of 8 kHz; the output then holds it again and again.
  std::vector<uint8_t> ring(160);
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(WriteWavFile(dir.file("ring.wav"), WaveFormat{}, ring.data(), ring.size()));
  ScopedEnv out2("VIMRA_AUDIO", ("file:" + dir.file("loop.wav")).c_str());
  WaveSound sound;
  ASSERT_TRUE(sound.LoadWaveFile(dir.file("ring.wav")));
  // The counters are the process's: what played before this loop counts
  // for nothing.
  const uint64_t beforeLoop = GetWaveCounters().blocksPlayed;
  ASSERT_TRUE(sound.PlayLoop());
  EXPECT_TRUE(test::WaitUntil([&] { return GetWaveCounters().blocksPlayed >= beforeLoop + 4; }));
  sound.Stop();
  EXPECT_FALSE(sound.Playing());
  const std::vector<uint8_t> looped = WavData(dir.file("loop.wav"));
  ASSERT_GE(looped.size(), 3 * ring.size());
  for (size_t i = 0; i < looped.size(); ++i) ASSERT_EQ(looped[i], ring[i % ring.size()]) << i;

  // Played once, the output holds the sound exactly once.
  ScopedEnv out3("VIMRA_AUDIO", ("file:" + dir.file("once.wav")).c_str());
  const uint64_t before = GetWaveCounters().blocksPlayed;
  ASSERT_TRUE(sound.PlayOnce());
  EXPECT_TRUE(test::WaitUntil([&] { return GetWaveCounters().blocksPlayed > before; }));
  sound.Stop();
  EXPECT_EQ(WavData(dir.file("once.wav")), ring);
}

TEST(WaveSound, AMissingOrInvalidFilePlaysSilence) {
  TempDir dir;
  ScopedEnv out("VIMRA_AUDIO", ("file:" + dir.file("out.wav")).c_str());
  WaveSound sound;
  EXPECT_FALSE(sound.LoadWaveFile(dir.file("missing.wav")));
  EXPECT_FALSE(sound.PlayLoop());
  for (const std::string& bytes : {std::string("not a wave at all"), std::string("RIFF\x04\0\0\0WAVE", 12),
                                   std::string("RIFF\x24\0\0\0WAVEdata\x04\0\0\0abcd", 24)}) {
    test::WriteFile(dir.file("bad.wav"), bytes);
    ASSERT_TRUE(sound.LoadWaveFile(dir.file("bad.wav")));  // read, but no sound in it
    EXPECT_FALSE(sound.PlayLoop());
    EXPECT_FALSE(sound.Playing());
  }
  ScopedEnv none("VIMRA_AUDIO", "null");
  EXPECT_FALSE(PlayTone(800, 250));
}

}  // namespace
}  // namespace vimra
