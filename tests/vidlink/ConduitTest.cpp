#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "CBufferConduit.h"

using namespace vimra::vidlink;

namespace {

std::vector<uint8_t> Bytes(int n, uint8_t first = 0) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), first);
  return v;
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

TEST(Conduit, CreateOnceAndNeedsCapacity) {
  CBufferConduit c;
  EXPECT_TRUE(c.Create(64, 0, 8192, 0));
  EXPECT_FALSE(c.Create(64, 0, 8192, 0));  // the lock exists already
  CBufferConduit empty;
  EXPECT_FALSE(empty.Create(0, 0, 8192, 0));
}

TEST(Conduit, ExactFillThenOneByteFailsUntilRead) {
  CBufferConduit c;
  ASSERT_TRUE(c.Create(100, 0, 8192, 0));
  auto data = Bytes(100);
  EXPECT_TRUE(c.Write(data.data(), 100, 0, 0, 0));
  EXPECT_EQ(c.GetFilled(), 100);
  uint8_t one = 7;
  EXPECT_FALSE(c.Write(&one, 1, 0, 0, 0));
  EXPECT_EQ(c.GetFilled(), 100);  // nothing of the failed write was kept
  std::vector<uint8_t> out(10);
  int32_t filled = -1;
  EXPECT_EQ(c.Read(out.data(), 10, &filled, 0), 10);
  EXPECT_EQ(filled, 90);
  EXPECT_TRUE(c.Write(&one, 1, 0, 0, 0));
}

TEST(Conduit, WrapsAroundTheRingEnd) {
  CBufferConduit c;
  ASSERT_TRUE(c.Create(100, 0, 8192, 0));
  auto first = Bytes(60);
  std::vector<uint8_t> out(60);
  ASSERT_TRUE(c.Write(first.data(), 60, 0, 0, 0));
  ASSERT_EQ(c.Read(out.data(), 50, nullptr, 0), 50);
  // 40 bytes up to the end of the ring: the write position comes back to 0.
  auto second = Bytes(40, 100);
  ASSERT_TRUE(c.Write(second.data(), 40, 0, 0, 0));
  EXPECT_EQ(c.WritePositionForTest(), 0);
  // 50 more fill the ring; reading returns everything in order across its end.
  auto third = Bytes(50, 200);
  ASSERT_TRUE(c.Write(third.data(), 50, 0, 0, 0));
  std::vector<uint8_t> all(100);
  ASSERT_EQ(c.Read(all.data(), 100, nullptr, 0), 100);
  EXPECT_TRUE(std::equal(first.begin() + 50, first.end(), all.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), all.begin() + 10));
  EXPECT_TRUE(std::equal(third.begin(), third.end(), all.begin() + 50));
}

TEST(Conduit, ADrainedRingStartsAtItsBeginningAgain) {
  // A live stream that the reader keeps up with uses the first pages of the
  // ring only, so the rest never becomes resident.
  CBufferConduit c;
  ASSERT_TRUE(c.Create(4096, 0, 8192, 1));
  auto frame = Bytes(300);
  std::vector<uint8_t> out(4096);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(c.Write(frame.data(), 300, 1, 0, 0));
    ASSERT_EQ(c.ReadFrame(out.data(), 4096, nullptr, nullptr, 0), 300);
    EXPECT_EQ(c.WritePositionForTest(), 0);
  }
  // With a frame left behind, the next one goes after it.
  ASSERT_TRUE(c.Write(frame.data(), 300, 1, 0, 0));
  ASSERT_TRUE(c.Write(frame.data(), 200, 0, 0, 0));
  ASSERT_EQ(c.ReadFrame(out.data(), 4096, nullptr, nullptr, 0), 300);
  EXPECT_EQ(c.WritePositionForTest(), 500);
}

TEST(Conduit, ReadNeverReturnsAPartialBlockAndThenWaits) {
  CBufferConduit c;
  ASSERT_TRUE(c.Create(4096, 0, 8192, 0));
  auto data = Bytes(500);
  ASSERT_TRUE(c.Write(data.data(), 500, 0, 0, 0));
  std::vector<uint8_t> out(800);
  EXPECT_EQ(c.Read(out.data(), 800, nullptr, 1000), 0);
  EXPECT_EQ(c.GetFilled(), 500);
  // The data event is now clear: the next read waits for its time-out...
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c.Read(out.data(), 800, nullptr, 150), 0);
  EXPECT_GE(ElapsedMs(start), 140);
  // ...and a writer adding the missing bytes lets it through.
  std::atomic<bool> reading{false};
  std::thread writer([&] {
    while (!reading) std::this_thread::yield();
    c.Write(data.data(), 300, 0, 0, 0);
  });
  reading = true;
  EXPECT_EQ(c.Read(out.data(), 800, nullptr, 20000), 800);
  writer.join();
}

TEST(Conduit, FrameModeRecordsFramesAndEndFrame) {
  CBufferConduit c;
  ASSERT_TRUE(c.Create(4096, 0, 8192, 1));
  auto data = Bytes(300);
  // Three writes with end-of-frame 0, 0, 1 make one frame.
  ASSERT_TRUE(c.Write(data.data(), 100, 0, 0, 0));
  ASSERT_TRUE(c.Write(data.data() + 100, 120, 0, 0, 0));
  ASSERT_TRUE(c.Write(data.data() + 220, 30, 1, 11, 22));
  EXPECT_EQ(c.GetFrameCount(), 1);
  c.EndFrame(1, 1);  // no open frame: nothing
  EXPECT_EQ(c.GetFrameCount(), 1);
  // A write with end-of-frame 0, then EndFrame, closes a frame of that length.
  ASSERT_TRUE(c.Write(data.data(), 50, 0, 0, 0));
  c.EndFrame(5, 6);
  EXPECT_EQ(c.GetFrameCount(), 2);

  std::vector<uint8_t> out(4096);
  FrameRecord rec;
  int32_t left = -1;
  ASSERT_EQ(c.ReadFrame(out.data(), 4096, &left, &rec, 0), 250);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(rec.tag1, 11u);
  EXPECT_EQ(rec.tag2, 22u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 250, out.begin()));
  ASSERT_EQ(c.ReadFrame(out.data(), 4096, &left, &rec, 0), 50);
  EXPECT_EQ(rec.tag1, 5u);
  EXPECT_EQ(left, 0);
}

TEST(Conduit, ReadFrameEmptyDoesNotWaitAndSmallBufferKeepsTheFrame) {
  CBufferConduit c;
  ASSERT_TRUE(c.Create(4096, 0, 8192, 1));
  std::vector<uint8_t> out(4096);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c.ReadFrame(out.data(), 4096, nullptr, nullptr, 20000), 0);
  EXPECT_LT(ElapsedMs(start), 10000);

  auto data = Bytes(200);
  ASSERT_TRUE(c.Write(data.data(), 200, 1, 0, 0));
  FrameRecord rec;
  EXPECT_EQ(c.ReadFrame(out.data(), 100, nullptr, &rec, 0), 0);
  EXPECT_EQ(rec.length, 200);
  EXPECT_EQ(c.GetFrameCount(), 1);
  EXPECT_EQ(c.ReadFrame(out.data(), 4096, nullptr, &rec, 0), 200);
}

TEST(Conduit, EndFrameWakesAReaderWaitingForData) {
  // A byte reader blocked on the data event must see a frame closed by
  // EndFrame as it would one closed by a write.
  CBufferConduit c;
  ASSERT_TRUE(c.Create(4096, 0, 8192, 1));
  auto data = Bytes(64);
  ASSERT_TRUE(c.Write(data.data(), 64, 0, 0, 0));
  std::vector<uint8_t> out(128);
  ASSERT_EQ(c.Read(out.data(), 128, nullptr, 0), 0);  // too little: clears the data event
  std::atomic<bool> reading{false};
  std::thread closer([&] {
    while (!reading) std::this_thread::yield();
    c.EndFrame(0, 0);
  });
  auto start = std::chrono::steady_clock::now();
  reading = true;
  c.Read(out.data(), 128, nullptr, 20000);
  EXPECT_LT(ElapsedMs(start), 10000);
  closer.join();
}

TEST(Conduit, WakeFailsEverythingAtOnceAndResetRevives) {
  CBufferConduit c;
  ASSERT_TRUE(c.Create(4096, 0, 8192, 1));
  auto data = Bytes(100);
  ASSERT_TRUE(c.Write(data.data(), 100, 1, 0, 0));

  std::vector<uint8_t> out(4096);
  std::atomic<bool> reading{false};
  std::thread blocked([&] {
    // Waits on the data event after a failed read until Wake.
    c.Read(out.data(), 4000, nullptr, 0);
    reading = true;
    c.Read(out.data(), 4000, nullptr, 20000);
  });
  while (!reading) std::this_thread::yield();
  auto start = std::chrono::steady_clock::now();
  c.Wake();
  blocked.join();
  EXPECT_LT(ElapsedMs(start), 10000);

  EXPECT_FALSE(c.Write(data.data(), 10, 1, 0, 0));
  EXPECT_EQ(c.Read(out.data(), 10, nullptr, 1000), 0);
  EXPECT_EQ(c.ReadFrame(out.data(), 4096, nullptr, nullptr, 0), 0);

  c.Reset();
  EXPECT_EQ(c.GetFilled(), 0);
  EXPECT_EQ(c.GetFrameCount(), 0);
  EXPECT_TRUE(c.Write(data.data(), 10, 1, 0, 0));
  EXPECT_EQ(c.ReadFrame(out.data(), 4096, nullptr, nullptr, 0), 10);
}

TEST(Conduit, SpaceSignalModeBlocksAWriterUntilAReadMakesRoom) {
  CBufferConduit c;
  ASSERT_TRUE(c.Create(2048, 1, 1024, 0));
  auto data = Bytes(1500);
  ASSERT_TRUE(c.Write(data.data(), 1500, 0, 0, 0));  // takes the initial signal
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.Write(data.data(), 10, 0, 0, 0));  // no signal within 1000 ms
  EXPECT_GE(ElapsedMs(start), 900);
  std::vector<uint8_t> out(1000);
  ASSERT_EQ(c.Read(out.data(), 1000, nullptr, 0), 1000);  // leaves 500 < 1024: signals
  EXPECT_TRUE(c.Write(data.data(), 10, 0, 0, 0));
}
