// Records of live streams from the device simulator over each transport,
// read back byte by byte, then played by the replay source.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CAVSource.h"
#include "DevSim.h"
#include "MediaSamples.h"
#include "MediaStreamer.h"
#include "Pusher.h"
#include "RecordFile.h"
#include "RecordKit.h"
#include "TestSupport.h"

using namespace vimra::test;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;

namespace {

using Events = std::vector<std::pair<int32_t, int32_t>>;

Events RecordEvents(const NotifyLog& log) {
  Events out;
  for (const auto& e : log.Events())
    if (e.first == OVNET_EVT_RECORD) out.push_back(e);
  return out;
}

bool WaitForRecordEvents(const NotifyLog& log, size_t count, int timeoutMs) {
  return log.WaitForClass(OVNET_EVT_RECORD, count, timeoutMs);
}

bool HasNalType(const std::string& frame, uint8_t type) {
  for (size_t i = 0; i + 4 < frame.size(); ++i)
    if (frame.compare(i, 4, kStartCode) == 0 && (frame[i + 4] & 0x1F) == type) return true;
  return false;
}

// A simulated device streaming over the transport, and a client of it.
struct Device {
  explicit Device(int16_t transport) {
    StartLibrary();
    DevSimOptions o;
    o.fast = true;
    if (transport == OVNET_TRANSPORT_UDP_PUSH) {
      const uint16_t port = FreeUdpPort();
      client = std::make_unique<TestClient>(transport, port);
      started = client->handle && pusher.StartStream(o, "127.0.0.1", port);
    } else {
      sim = std::make_unique<DevSim>(o);
      sim->SetStreamerFactory(vimra::devsim::MediaStreamerFactory(*sim));
      started = sim->Start();
      client = std::make_unique<TestClient>(transport, sim->Port());
      started = started && client->handle;
    }
  }
  ~Device() {
    client.reset();
    pusher.Stop();
  }

  std::unique_ptr<DevSim> sim;
  vimra::devsim::Pusher pusher;
  std::unique_ptr<TestClient> client;
  bool started = false;
};

// The frames a replay of the record must give: from the first key frame,
// a frame from one payload that starts with a start code to the next.
std::vector<std::string> ExpectedReplayFrames(const ParsedRecord& p) {
  std::vector<std::string> out;
  bool started = false;
  for (const auto& f : p.frames) {
    if (f.kind != 0) continue;
    if (!started && f.offset != p.index.front().first) continue;
    started = true;
    if (out.empty() || f.payload.compare(0, 4, kStartCode) == 0)
      out.push_back(f.payload);
    else
      out.back() += f.payload;
  }
  return out;
}

}  // namespace

TEST(LiveRecord, EachTransportRecordsPlayableFiles) {
  for (int16_t transport : {OVNET_TRANSPORT_RTSP_UDP, OVNET_TRANSPORT_RTSP_TCP, OVNET_TRANSPORT_UDP_PUSH}) {
    SCOPED_TRACE(testing::Message() << "transport " << transport);
    TempHome home;
    Device device(transport);
    ASSERT_TRUE(device.started);
    OVNET_HANDLE h = device.client->handle;
    const NotifyLog& log = device.client->log;
    ASSERT_TRUE(log.WaitForClass(OVNET_EVT_STATE, transport == OVNET_TRANSPORT_UDP_PUSH ? 1 : 2, 20000));

    // A normal record and, at the same time, an alarm record of one second.
    const std::string path = home.file("Record/day/normal.dat");
    const std::string alarmPath = home.file("Record/day/alarm.dat");
    ASSERT_EQ(OVNET_ClientStartRecord(h, path.c_str(), 0), 1);
    ASSERT_EQ(OVNET_ClientStartRecord(h, path.c_str(), 0), 1);  // runs already
    ASSERT_EQ(OVNET_ClientStartAlarmRecord(h, alarmPath.c_str(), 1), 1);
    ASSERT_TRUE(WaitForRecordEvents(log, 4, 20000));
    // The alarm record ended by its limit, so both have run a second.
    EXPECT_EQ(RecordEvents(log), (Events{{6, 0}, {6, 2}, {6, 3}, {6, 5}}));
    ASSERT_EQ(OVNET_ClientStopRecord(h), 1);
    ASSERT_EQ(OVNET_ClientStopRecord(h), 1);  // none runs
    // A record that reaches its limit.
    ASSERT_EQ(OVNET_ClientStartRecord(h, home.file("Record/day/short.dat").c_str(), 1), 1);
    ASSERT_TRUE(WaitForRecordEvents(log, 8, 20000));
    EXPECT_EQ(RecordEvents(log), (Events{{6, 0}, {6, 2}, {6, 3}, {6, 5}, {6, 1}, {6, 0}, {6, 1}, {6, 4}}));

    for (const std::string& file : {path, alarmPath}) {
      SCOPED_TRACE(file);
      const ParsedRecord p = ParseRecord(ReadFile(file));
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(p.streamHeader, StreamHeaderBytes(96, 2, 704, 576, 1, 25));

      // Every key frame is in the index, in order, and every IDR picture
      // has a key frame since the one before it.
      std::vector<std::pair<int64_t, uint32_t>> keys;
      bool keySinceIdr = false, seenKey = false;
      size_t idrs = 0, audio = 0;
      for (const auto& f : p.frames) {
        if (f.kind == 1) {
          ++audio;
          EXPECT_EQ(f.type, 2u);
          continue;
        }
        EXPECT_EQ(f.second, 704u | (576u << 16));
        if (f.type == 7) {
          keys.emplace_back(f.offset, f.tick);
          keySinceIdr = seenKey = true;
        }
        // The push stream may start a record just after a key frame.
        if (seenKey && HasNalType(f.payload, 5)) {
          EXPECT_TRUE(keySinceIdr) << "IDR at " << f.offset;
          keySinceIdr = false;
          ++idrs;
        }
      }
      EXPECT_EQ(p.index, keys);
      EXPECT_GE(idrs, 1u);
      EXPECT_GT(audio, 0u);

      // Played back: the length from the index, the frames in order.
      ReplayHarness replay(file);
      replay.ctx.noSoundDevice = 1;
      ASSERT_TRUE(replay.Start());
      EXPECT_EQ(replay.ctx.totalSeconds.load(),
                static_cast<int32_t>((p.index.back().second - p.index.front().second) / 1000));
      const std::vector<std::string> expected = ExpectedReplayFrames(p);
      const auto got = replay.Take(expected.size(), 10000);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].bytes, expected[i]) << "frame " << i;
      EXPECT_TRUE(replay.log.WaitForClass(OVNET_EVT_REPLAY, 1, 20000));
    }

    // And through a whole replay client into a window, at sixteen times
    // the speed: every picture once, the end told once.
    ReplayClient player(path, true);
    ASSERT_NE(player.handle, nullptr);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(OVNET_SpeedFast(player.handle), 1);
    ASSERT_EQ(OVNET_ReplayContinue(player.handle), 1);
    ASSERT_TRUE(player.log.WaitForClass(OVNET_EVT_REPLAY, 1, 20000));
    int pictures = 0;  // frames of the push stream are NAL units, not all of them pictures
    for (const std::string& f : ExpectedReplayFrames(ParseRecord(ReadFile(path))))
      if (HasNalType(f, 1) || HasNalType(f, 5)) ++pictures;
    // The display shows what is still queued after the end was told; no
    // picture twice.
    ASSERT_TRUE(player.window->WaitForPresents(pictures - 1, 20000));
    EXPECT_FALSE(player.window->WaitForPresents(pictures + 1, 300));
    EXPECT_TRUE(WaitUntil([&] { return OVNET_ReplayCurTime(player.handle) == OVNET_ReplayTotalTime(player.handle); }));
    EXPECT_EQ(player.EndOfFileNotices(), 1u);
    StartLibrary();  // live clients report through their user value again
  }
}

TEST(LiveRecord, StoppingTheClientFinishesItsRecords) {
  TempHome home;
  Device device(OVNET_TRANSPORT_RTSP_TCP);
  ASSERT_TRUE(device.started);
  OVNET_HANDLE h = device.client->handle;
  ASSERT_TRUE(device.client->log.WaitForStates({1, 0}, 20000));
  const std::string path = home.file("rec.dat");
  ASSERT_EQ(OVNET_ClientStartRecord(h, path.c_str(), 0), 1);
  ASSERT_EQ(OVNET_ClientStartAlarmRecord(h, home.file("alarm.dat").c_str(), 60), 1);
  ASSERT_TRUE(WaitForRecordEvents(device.client->log, 2, 20000));
  // A record keeps a file once its first key frame is in; both have it.
  vimra::vidlink::CAVSource* source = static_cast<vimra::vidlink::ClientContext*>(h)->source.get();
  ASSERT_TRUE(WaitUntil(
      [&] { return source->IndexedKeyFramesForTest(false) > 0 && source->IndexedKeyFramesForTest(true) > 0; }));
  EXPECT_EQ(device.client->Stop(), 1);
  EXPECT_TRUE(ParseRecord(ReadFile(path)).ok);
  EXPECT_TRUE(ParseRecord(ReadFile(home.file("alarm.dat"))).ok);
}

// The child's side of the test below (not a test of its own): records the
// simulator at the port in its environment into the file named there, says
// "recording" once the record has its header, and waits to be killed.
TEST(LiveRecord, DISABLED_ChildRecordsUntilKilled) {
  const char* port = std::getenv("VIMRA_RECORD_CHILD_PORT");
  const char* path = std::getenv("VIMRA_RECORD_CHILD_FILE");
  ASSERT_TRUE(port && path);
  StartLibrary();
  TestClient client(OVNET_TRANSPORT_RTSP_TCP, static_cast<uint16_t>(std::atoi(port)));
  ASSERT_TRUE(client.log.WaitForStates({1, 0}, 20000));
  ASSERT_EQ(OVNET_ClientStartRecord(client.handle, path, 0), 1);
  ASSERT_TRUE(WaitForRecordEvents(client.log, 1, 20000));
  std::printf("recording\n");
  std::fflush(stdout);
  for (;;) pause();
}

// A recording process killed outright (a crash, a power cut) leaves what
// it recorded up to about a second before: the player finds the seconds by
// a scan of the frames and plays them.
TEST(LiveRecord, KilledRecorderLeavesAPlayableRecord) {
  TempHome home;
  DevSim sim;  // in real time: the record grows by a second a second
  sim.SetStreamerFactory(vimra::devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());
  const std::string path = home.file("Record/day/killed.dat");
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  ChildProcess child;
  ASSERT_TRUE(child.Start(
      {exe, "--gtest_also_run_disabled_tests", "--gtest_filter=LiveRecord.DISABLED_ChildRecordsUntilKilled"},
      {"VIMRA_RECORD_CHILD_PORT=" + std::to_string(sim.Port()), "VIMRA_RECORD_CHILD_FILE=" + path}));
  std::string line;
  do { ASSERT_TRUE(child.ReadLine(&line, 20000)); } while (line != "recording");

  // Two seconds reach the disk while the record runs, long before the
  // write buffer is full (the sample streams some 25 KB a second).
  const auto seconds = [&] {
    vimra::vidlink::RecordInput in;
    vimra::vidlink::RecordFileInfo info;
    if (!in.Open(path.c_str()) ||
        vimra::vidlink::ReadRecordFileInfo(in, &info) != vimra::vidlink::RecordOpenResult::kOk)
      return -1;
    return info.totalSeconds;
  };
  ASSERT_TRUE(WaitUntil([&] { return seconds() >= 2; }, std::chrono::seconds(10)));
  child.Signal(SIGKILL);
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);

  std::vector<std::string> sample;
  ASSERT_TRUE(vimra::devsim::ReadH264Pictures(DataFile("h264_704x576.h264"), &sample));
  ReplayHarness replay(path);
  replay.ctx.noSoundDevice = 1;
  replay.ctx.replaySpeed = 4;
  ASSERT_TRUE(replay.Start());
  EXPECT_GE(replay.ctx.totalSeconds.load(), 2);
  // Two seconds of pictures at 25 a second, the sample's from a key frame on.
  const auto got = replay.Take(50, 10000);
  ASSERT_EQ(got.size(), 50u);
  const auto first = std::find(sample.begin(), sample.end(), got[0].bytes);
  ASSERT_NE(first, sample.end());
  const size_t at = static_cast<size_t>(first - sample.begin());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].bytes, sample[(at + i) % sample.size()]) << "frame " << i;
}
