// The broadcast audio library against simulated devices on loopback: one
// capture (a WAV file as the microphone) spoken to two devices at once, each
// in the codec its server banner asks for; the status codes; a refusing
// device and a dropped connection tried again; stops that return at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AudioCompare.h"
#include "DevSim.h"
#include "OVAudio.h"
#include "TestSupport.h"
#include "VoiceEngine.h"
#include "Wave.h"

using namespace vimra;
using namespace vimra::test;
using vimra::devsim::Banner;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;
using vimra::devsim::TalkReport;
using Clock = std::chrono::steady_clock;

namespace {

// The status codes the library reported, in order.
class Codes {
 public:
  Codes() {
    OVAudio_Startup();
    OVAudio_RegistMsgCallback([this](OVAudioHandle h, int code, intptr_t, intptr_t) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.emplace_back(h, code);
      cv_.notify_all();
    });
  }
  ~Codes() { OVAudio_RegistMsgCallback(nullptr); }
  std::vector<int> Of(OVAudioHandle h) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> codes;
    for (const auto& [handle, code] : seen_)
      if (handle == h) codes.push_back(code);
    return codes;
  }
  bool WaitFor(OVAudioHandle h, const std::vector<int>& codes) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      std::vector<int> got;
      for (const auto& [handle, code] : seen_)
        if (handle == h) got.push_back(code);
      return got == codes;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<OVAudioHandle, int>> seen_;
};

int64_t StopMs(OVAudioHandle h) {
  const auto start = Clock::now();
  EXPECT_EQ(OVClient2S_Stop(h), 1);
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A stop that wakes the stream returns well within this on a loaded machine;
// one that waits for a time-out or the retry pause does not.
constexpr int64_t kPromptMs = 2000;

}  // namespace

TEST(OVAudio, OneCaptureReachesTwoDevicesEachInItsCodec) {
  ScopedEnv mic("VIMRA_AUDIO_IN", ("file:" + DataFile("audio_8k.wav")).c_str());
  TempHome home;
  Codes codes;
  struct Device {
    Banner banner;
    const char* request;
    int codec;
    double minSnrDb;
  };
  const Device devices[] = {
      {Banner::kVersioned, "CMD:TALK MCTP/1.0 CS\n@0@2@\nEND\n", kAudioG711U, 30},
      {Banner::kNone, "CMD:TALK MCTP/1.0 CS\n@0@16@\nEND\n", kAudioG726_32, 22},
  };
  std::vector<std::unique_ptr<DevSim>> sims;
  std::vector<OVAudioHandle> handles;
  const uint64_t capturesBefore = GetWaveCounters().capturesHandedOver;
  for (const Device& d : devices) {
    DevSimOptions options;
    options.banner = d.banner;
    options.talkSendsAudio = 1;  // a device that talks back is not listened to
    sims.push_back(std::make_unique<DevSim>(options));
    ASSERT_TRUE(sims.back()->Start());
    handles.push_back(OVClient2S_Start("127.0.0.1", sims.back()->Port(), nullptr, 0));
    ASSERT_NE(handles.back(), 0u);
  }
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_EQ(OVAudio_StreamCount(), 2);

  // A second of the microphone at each device, in real time, or what came
  // before the microphone's four seconds ended, which the checks below count.
  const std::vector<int16_t> input = WavSamples(DataFile("audio_8k.wav"));
  const auto micEnded = [&] { return GetWaveCounters().capturesHandedOver - capturesBefore >= input.size() / 160; };
  for (size_t i = 0; i < sims.size(); ++i) {
    SCOPED_TRACE(i);
    const auto heardSamples = [&] { return sims[i]->Talk().audio.size(); };
    EXPECT_TRUE(WaitUntil([&] { return heardSamples() >= 8000 || micEnded(); })) << heardSamples() << " samples heard";
    ASSERT_TRUE(codes.WaitFor(handles[i], {kOVAudioSounding}));
  }
  for (size_t i = 0; i < sims.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(StopMs(handles[i]), kPromptMs);
    ASSERT_TRUE(sims[i]->WaitForTalk([](const TalkReport& t) { return t.ended == 1; }, 20000));
    const TalkReport heard = sims[i]->Talk();
    EXPECT_EQ(heard.connections, 1);
    EXPECT_EQ(heard.codec, devices[i].codec);
    EXPECT_EQ(heard.badPackets, 0);
    int talkRequests = 0;
    for (const std::string& r : sims[i]->Requests()) {
      if (r.rfind("CMD:TALK", 0) != 0) continue;
      ++talkRequests;
      EXPECT_EQ(r, devices[i].request);
    }
    EXPECT_EQ(talkRequests, 1);
    // The stream joins the capture wherever it stands (the sample repeats
    // every 800 samples); whole 20 ms frames follow in order. A loaded
    // machine may drop some at a stream's queue, but never cuts or shifts one.
    const FramesMatch m = MatchFramesInOrder(input, heard.audio, 160, 50);
    EXPECT_GE(m.frames, 8000u / 160) << heard.audio.size() << " samples heard";
    EXPECT_GT(m.snrDb, devices[i].minSnrDb);
  }
  EXPECT_EQ(OVAudio_StreamCount(), 0);
  // Nothing is told about a stream once it has stopped.
  EXPECT_EQ(codes.Of(handles[0]), std::vector<int>{kOVAudioSounding});
  EXPECT_EQ(OVClient2S_Stop(handles[0]), 0);
}

// A device that refuses the talk, or drops the connection, does not hear
// us (41) and is asked again after the pause; once it accepts, 40 again.
TEST(OVAudio, RefusedOrDroppedStreamsAreTriedAgain) {
  ScopedEnv mic("VIMRA_AUDIO_IN", ("file:" + DataFile("audio_8k.wav")).c_str());
  TempHome home;
  OVAudio_SetRetryWaitForTest(100);
  Codes codes;

  DevSimOptions refusing;
  refusing.talkAccept = 0;
  DevSim sim(refusing);
  ASSERT_TRUE(sim.Start());
  const OVAudioHandle h = OVClient2S_Start("127.0.0.1", sim.Port(), nullptr, 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(sim.WaitForRequest("CMD:TALK", 2, 20000));
  EXPECT_EQ(codes.Of(h), std::vector<int>{kOVAudioNotHeard});

  sim.UpdateOptions([](DevSimOptions& o) { o.talkAccept = 1; });
  ASSERT_TRUE(codes.WaitFor(h, {kOVAudioNotHeard, kOVAudioSounding}));
  sim.DropConnections();
  ASSERT_TRUE(codes.WaitFor(h, {kOVAudioNotHeard, kOVAudioSounding, kOVAudioNotHeard, kOVAudioSounding}));
  EXPECT_LT(StopMs(h), kPromptMs);
  OVAudio_SetRetryWaitForTest(10000);
}

// Without a microphone a device still takes the stream (and hears
// silence); a stop while the device never answers, or while the stream
// waits out its pause, returns at once; a stream needs a host and a port.
TEST(OVAudio, StopsPromptlyAndRefusesBadArguments) {
  ScopedEnv mic("VIMRA_AUDIO_IN", "null");
  TempHome home;
  Codes codes;
  DevSim device;
  ASSERT_TRUE(device.Start());
  const OVAudioHandle quiet = OVClient2S_Start("127.0.0.1", device.Port(), nullptr, 0);
  ASSERT_TRUE(codes.WaitFor(quiet, {kOVAudioSounding}));
  device.Stop();
  ASSERT_TRUE(codes.WaitFor(quiet, {kOVAudioSounding, kOVAudioNotHeard}));
  EXPECT_LT(StopMs(quiet), kPromptMs);

  DevSimOptions silent;
  silent.controlFault = vimra::devsim::ControlFault::kSilent;
  DevSim sim(silent);
  ASSERT_TRUE(sim.Start());
  const OVAudioHandle waiting = OVClient2S_Start("127.0.0.1", sim.Port(), nullptr, 0);
  ASSERT_TRUE(sim.WaitForRequest("CMD:TALK", 1, 20000));
  EXPECT_LT(StopMs(waiting), kPromptMs);

  EXPECT_EQ(OVClient2S_Start(nullptr, 554, nullptr, 0), 0u);
  EXPECT_EQ(OVClient2S_Start("", 554, nullptr, 0), 0u);
  EXPECT_EQ(OVClient2S_Start("127.0.0.1", 0, nullptr, 0), 0u);
  EXPECT_EQ(OVClient2S_Start(std::string(128, 'h').c_str(), 554, nullptr, 0), 0u);
  EXPECT_EQ(OVAudio_StreamCount(), 0);
}
