// The record clean-up threads at work on record roots made by the tests:
// deleting by file in time order up to the volume limit, by day over two
// roots, the order of equal times, and a file that a running recording of
// the device simulator holds.
#include <gtest/gtest.h>

#include <thread>

#include "CIDevice.h"
#include "DevSim.h"
#include "DeviceFakes.h"
#include "FakeWindow.h"
#include "MediaStreamer.h"
#include "RecordCleanup.h"
#include "RecordNames.h"
#include "RecordingFixture.h"

using namespace vimra;
using vimra::test::At;
using vimra::test::kGB;
using vimra::test::RecordDrives;

namespace {

namespace fs = std::filesystem;

// The sort and the delete thread over one shared state.
class CleanupThreads {
 public:
  explicit CleanupThreads(int32_t volumeSize) {
    shared.VolumeSize = volumeSize;
    sort_ = std::thread([this] { RunRecordSort(shared); });
    delete_ = std::thread([this] { RunRecordDelete(shared); });
  }
  ~CleanupThreads() {
    shared.SortRun = 0;
    shared.DeleteRun = 0;
    shared.WakeAll();
    sort_.join();
    delete_.join();
  }
  // One pass of the delete thread has ended since the last call.
  bool WaitForPass() { return shared.DeleteQueue.WaitForRounds(++passes_, 20000); }

  CleanupShared shared;

 private:
  std::thread sort_, delete_;
  uint64_t passes_ = 0;
};

}  // namespace

TEST(RecordCleanup, ByFileTheOldestGoFirstUpToTheVolumeLimit) {
  const struct {
    int32_t volumeSize;
    std::vector<std::string> left;  // of the oldest day's files; "gone": the folder went
    std::string limitFile;          // the file named by the limit line, if any
    std::string total;              // the total line, if any
  } cases[] = {
      {20, {"gone"}, "", "total volume of the delete file  3.00 G"},
      {2, {"09_15_00", "10_00_00"}, "09_15_00", "total volume of the delete file  1.00 G"},
      {0, {"08_30_00", "09_15_00", "10_00_00"}, "08_30_00", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volumeSize);
    RecordDrives drives("D");
    const std::string oldest = drives.Day('D', "2010-02-01");
    std::map<std::string, std::string> files;
    for (const char* time : {"10_00_00", "08_30_00", "09_15_00"})
      files[time] = RecordDrives::RecordFile(oldest, time, kGB);
    const std::string newer = RecordDrives::RecordFile(drives.Day('D', "2010-02-02"), "00_00_00", kGB);
    CleanupThreads threads(c.volumeSize);
    EXPECT_FALSE(QueueOldestRecordDay(threads.shared, "D", 4, At(2010, 2, 10, 12)));
    ASSERT_TRUE(threads.WaitForPass());

    std::vector<std::string> left;
    for (const auto& [time, path] : files)
      if (fs::exists(path)) left.push_back(time);
    if (!fs::exists(oldest)) left.push_back("gone");
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(fs::exists(newer));
    // Deleted in the order of their time of day.
    std::vector<std::string> deleted;
    for (const char* time : {"08_30_00", "09_15_00", "10_00_00"})
      if (!fs::exists(files[time])) deleted.push_back("delete file " + files[time] + "   ");
    EXPECT_EQ(drives.LogLines("delete file /"), deleted);
    const std::vector<std::string> limit = drives.LogLines("delete file volume limit");
    if (c.limitFile.empty()) {
      EXPECT_TRUE(limit.empty());
    } else {
      char line[512];
      std::snprintf(line, sizeof line,
                    "delete file volume limit : %d.00 G\t the next early file %s volume:1024 M\t delete will beyond "
                    "the limit,delete fail",
                    c.volumeSize, files[c.limitFile].c_str());
      EXPECT_EQ(limit, std::vector<std::string>{line});
    }
    EXPECT_EQ(drives.LogLines("total volume"),
              c.total.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.total});
    if (c.left == std::vector<std::string>{"gone"}) {
      EXPECT_EQ(drives.LogLines("emptyDirectory"),
                std::vector<std::string>{"emptyDirectory " + oldest + " check push when not beyound the limit"});
      EXPECT_EQ(drives.LogLines("delete directory"),
                std::vector<std::string>{"delete directory " + oldest + " successful"});
    }
  }
}

TEST(RecordCleanup, ByDayTheOldestDayGoesOnEveryDrive) {
  RecordDrives drives("DE");
  const std::string d = drives.Day('D', "2010-02-01");
  const std::string e = drives.Day('E', "2010-02-01");
  RecordDrives::RecordFile(d, "08_00_00", 1000);
  RecordDrives::RecordFile(e, "09_00_00", 1000);
  const std::string kept = RecordDrives::RecordFile(drives.Day('D', "2010-02-05"), "08_00_00", 1000);
  // Sorts before every date, and is no day.
  const std::string notADay = RecordDrives::RecordFile(drives.Day('E', "1999-13-01"), "08_00_00", 1000);
  CleanupThreads threads(20);
  EXPECT_FALSE(QueueOldestRecordDay(threads.shared, "DE", 3, At(2010, 2, 10)));
  ASSERT_TRUE(threads.WaitForPass());
  EXPECT_FALSE(fs::exists(d));
  EXPECT_FALSE(fs::exists(e));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(notADay));
  EXPECT_EQ(drives.LogLines("delete directory"), (std::vector<std::string>{"delete directory " + d + " successful",
                                                                           "delete directory " + e + " successful"}));
}

TEST(RecordCleanup, FilesOfOneTimeOfDayGoLastFoundLast) {
  RecordSortTree tree;
  for (const char* name : {"D(a_1)_1_2010_02_01_10_00_00.h264", "E(a_1)_1_2010_02_01_10_00_00.h264",
                           "F(a_1)_1_2010_02_01_10_00_00.h264", "G(a_1)_1_2010_02_01_09_59_59.h264"})
    EXPECT_TRUE(tree.Insert({name, std::string("/r/") + name, 1}));
  EXPECT_FALSE(tree.Insert({"short.h264", "/r/short.h264", 1}));
  EXPECT_EQ(tree.Count(), 4u);
  std::string order;
  tree.Walk([&](const RecordSortTree::File& f) { order += f.name[0]; });
  EXPECT_EQ(order, "GEFD");
  EXPECT_EQ(RecordTimeKey("x_08_30_00.h264"), "08_30_00");
  EXPECT_EQ(RecordTimeKey("8_30_00.h264"), "");
}

// The recording of a device of the simulator holds its file: the clean-up
// meets it as a failed deletion and passes on, the folder stays, and the
// recording goes on and can be played.
TEST(RecordCleanup, AFileBeingRecordedSurvivesItsDeletion) {
  RecordDrives drives("D");
  OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
  devsim::DevSimOptions options;
  options.fast = true;
  devsim::DevSim sim(options);
  sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());
  auto window = FakeWindow::Create();
  test::FakeMainFrame frame;
  CIDevice::InitShared(window->Handle(), &frame);
  {
    CIPCamera camera(test::SimulatorCamera(10, "Gate", sim.Port()));
    const std::string path = BuildRecordFileName(&camera, false, 'D');
    const std::string day = path.substr(0, path.rfind('/'));
    ASSERT_EQ(camera.StartRecord(path, 1800), 1);
    ASSERT_TRUE(fs::exists(path));  // opened, and held, at the start
    const std::string earlier = RecordDrives::RecordFile(day, "00_00_00", 1000);

    CleanupThreads threads(20);
    QueueOldestRecordDay(threads.shared, "D", 4, LocalNow());
    ASSERT_TRUE(threads.WaitForPass());
    EXPECT_FALSE(fs::exists(earlier));
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(day));
    EXPECT_EQ(drives.LogLines("delete file /"),
              (std::vector<std::string>{"delete file " + earlier + "   ",
                                        "delete file " + path + " failed " + std::to_string(EBUSY)}));
    EXPECT_TRUE(drives.LogLines("delete directory").empty());

    // The recording goes on into the same file.
    EXPECT_TRUE(test::WaitUntil([&] { return fs::file_size(path) > 0; }));
    EXPECT_EQ(camera.StopRecord(), 1);

    auto screen = FakeWindow::Create();
    OVNET_HANDLE replay = OVNET_OpenFile(path.c_str(), reinterpret_cast<OVNET_HWND>(screen->Handle()), 1);
    ASSERT_NE(replay, nullptr);
    EXPECT_TRUE(screen->WaitForPresents(1, 20000));
    OVNET_CloseFile(replay);
  }
  CIDevice::InitShared(0, nullptr);
  OVNET_Cleanup();
}
