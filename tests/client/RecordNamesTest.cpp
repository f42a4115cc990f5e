// Names of record files and snapshots: the layout on the record roots, the
// stream number rule, names that must stay inside their folder, and the
// round trip through the readers of the record player and server.
#include <gtest/gtest.h>

#include "CIDevice.h"
#include "RecordFileName.h"
#include "RecordNames.h"
#include "RecordingFixture.h"

using namespace vimra;
using vimra::test::At;
using vimra::test::RecordDrives;

namespace {

// Builds an IP camera with ID 10; the cases below vary only its name, host, RTSP port and channel.
CIPCamera Camera(const std::string& name, const std::string& host, int32_t port, int32_t channel) {
  DeviceInfo info;
  info.Type = kTypeIpCamera;
  info.ID = 10;
  info.Name = name;
  info.Host = host;
  info.RtspPort = port;
  info.ChannelNum = channel;
  return CIPCamera(info);
}

}  // namespace

TEST(RecordNames, RecordFilesByDriveKindDayAndDevice) {
  RecordDrives drives("D");
  const std::string root = drives.Root('D');
  const LocalTime start = At(2010, 2, 3, 8, 30, 0);
  // Each case expects a path under the root of drive D, or an empty string when none can be made.
  // The number after the address follows the channel: 0 gives 1 and 2 gives 3, while 100 and 101
  // both give 101. A slash in the name or host becomes an underscore, and a name of just two dots
  // becomes two underscores, so no part of the name can climb out of its day folder.
  const struct {
    std::string name, host;
    int32_t port, channel;
    bool alarm;
    char drive;
    std::string expected;  // under the root; empty: no path
  } cases[] = {
      {"Gate", "10.0.0.5", 554, 0, false, 'D',
       "/Record/Normal/2010-02-03/Gate(10.0.0.5_554)_1_2010_02_03_08_30_00.h264"},
      {"Gate", "10.0.0.5", 554, 0, true, 'D', "/Record/Alarm/2010-02-03/Gate(10.0.0.5_554)_1_2010_02_03_08_30_00.h264"},
      {"Gate", "10.0.0.5", 554, 100, false, 'D',
       "/Record/Normal/2010-02-03/Gate(10.0.0.5_554)_101_2010_02_03_08_30_00.h264"},
      {"Gate", "10.0.0.5", 554, 101, false, 'D',
       "/Record/Normal/2010-02-03/Gate(10.0.0.5_554)_101_2010_02_03_08_30_00.h264"},
      {"a/../b", "cam.lan/x", 8554, 2, false, 'D',
       "/Record/Normal/2010-02-03/a_.._b(cam.lan_x_8554)_3_2010_02_03_08_30_00.h264"},
      {"..", "h", 554, 0, false, 'D', "/Record/Normal/2010-02-03/__(h_554)_1_2010_02_03_08_30_00.h264"},
      {"Gate", "10.0.0.5", 554, 0, false, 'Q', ""},  // no such root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.channel));
    const CIPCamera device = Camera(c.name, c.host, c.port, c.channel);
    const std::string path = BuildRecordFileName(&device, c.alarm, c.drive, start);
    // An empty expectation means the builder must return an empty string, not the root with
    // nothing after it; drive Q has no root in this fixture.
    EXPECT_EQ(path, c.expected.empty() ? "" : root + c.expected);
  }
  // A null device also yields an empty path.
  EXPECT_EQ(BuildRecordFileName(nullptr, false, 'D', start), "");
}

TEST(RecordNames, RecordNamesReadBackAsTheRecordPlayerReadsThem) {
  RecordDrives drives("D");
  const CIPCamera device = Camera("Front door", "10.1.1.20", 554, 11);
  const std::string path = BuildRecordFileName(&device, false, 'D', At(2012, 5, 1, 23, 59, 58));
  // The file name is the text after the last slash; the day folder name is the last component of
  // what comes before it, here 2012-05-01.
  const std::string file = path.substr(path.rfind('/') + 1);
  const std::string dayPath = path.substr(0, path.rfind('/'));
  const std::string day = dayPath.substr(dayPath.rfind('/') + 1);

  std::string name, address;
  uint32_t channel = 0;
  records::DateTimeFields start;
  int year = 0, month = 0, dayOfMonth = 0;
  ASSERT_TRUE(records::ReadDeviceName(file, &name));
  ASSERT_TRUE(records::ReadDeviceAddress(file, &address));
  ASSERT_TRUE(records::ReadChannel(file, &channel));
  ASSERT_TRUE(records::ReadStartTime(file, &start));
  ASSERT_TRUE(records::ReadDayFolder(day, &year, &month, &dayOfMonth));
  EXPECT_TRUE(records::HasRecordExtension(file));
  EXPECT_EQ(name, "Front door");
  EXPECT_EQ(address, "10.1.1.20");
  // Channel 11 reads back as 12: the number written into the name, not the channel itself.
  EXPECT_EQ(channel, 12u);
  // Start times are compared through WallSeconds, not field by field.
  EXPECT_EQ(records::WallSeconds(start), records::WallSeconds({2012, 5, 1, 23, 59, 58}));
  EXPECT_EQ(std::make_tuple(year, month, dayOfMonth), std::make_tuple(2012, 5, 1));
  EXPECT_EQ(dayPath, drives.Root('D') + "/Record/Normal/2012-05-01");
}

TEST(RecordNames, SnapshotsGoToTheSnapshotFolderAndNeverShareAName) {
  RecordDrives drives("D");
  const CIPCamera gate = Camera("Gate", "10.0.0.5", 554, 0);
  const LocalTime at = At(2010, 2, 3, 8, 30, 0);
  // Snapshots land in Snapshot/<day> under the drive's root, named by device and time and ended by
  // the number passed last.
  const std::string expected = drives.Root('D') + "/Snapshot/2010-02-03/Gate_2010_02_03_08_30_00_4711.jpg";
  EXPECT_EQ(BuildSnapshotFileName(&gate, "D:\\Snapshot\\", at, 4711), expected);
  // A Windows-style folder with its drive letter and the same folder given as a path under the
  // root must lead to the same file.
  EXPECT_EQ(BuildSnapshotFileName(&gate, drives.Root('D') + "/Snapshot/", at, 4711), expected);
  const CIPCamera slash = Camera("up/../down", "h", 554, 0);
  // Without a trailing backslash the folder is still taken, and the slashes in the device name
  // become underscores.
  EXPECT_EQ(BuildSnapshotFileName(&slash, "D:\\Snapshot", at, 1),
            drives.Root('D') + "/Snapshot/2010-02-03/up_.._down_2010_02_03_08_30_00_1.jpg");
  EXPECT_EQ(BuildSnapshotFileName(&gate, "Q:\\Snapshot\\", at, 1), "");  // no such root
  // A bare folder name with neither a drive letter nor a root gives no path.
  EXPECT_EQ(BuildSnapshotFileName(&gate, "Snapshot", at, 1), "");        // not a folder of its own
  EXPECT_EQ(BuildSnapshotFileName(nullptr, "D:\\Snapshot\\", at, 1), "");

  // Two snapshots within one tick of a clock that stands still.
  test::FakeTicks ticks;
  // Ticks are faked and the wall clock is held at the same second as above, so the two calls below
  // differ only if the builder makes their last part differ.
  test::WallClockAt clock(2010, 2, 3, 8, 30, 0);
  const std::string first = BuildSnapshotFileName(&gate, "D:\\Snapshot\\");
  const std::string second = BuildSnapshotFileName(&gate, "D:\\Snapshot\\");
  EXPECT_NE(first, second);
  // Everything before the last underscore, device name and time, still matches the name built with
  // an explicit time.
  EXPECT_EQ(first.substr(0, first.rfind('_')), expected.substr(0, expected.rfind('_')));
}

// Only zero-padded year-month-day names of a real date count: 2010-02-30 fails though each field
// is in range on its own, and any leading or trailing character fails.
TEST(RecordNames, OnlyExactDatesAreDayFolders) {
  const struct {
    const char* name;
    bool day;
  } cases[] = {
      {"2010-02-03", true}, {"2010-2-3", false},    {"2010-13-01", false},  {"2010-02-30", false},
      {"backup", false},    {"2010-02-03x", false}, {"-2010-02-03", false}, {"", false},
  };
  for (const auto& c : cases) {
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(ReadDayFolderName(c.name, &y, &m, &d), c.day) << c.name;
  }
  // The explicit length keeps the NUL byte in the string; both it and the slash become
  // underscores.
  EXPECT_EQ(SafeNameComponent(std::string("a\0b/c", 5)), "a_b_c");
  // A single dot becomes an underscore while three dots stay, since only one or two dots name the
  // folder itself or its parent.
  EXPECT_EQ(SafeNameComponent("."), "_");
  EXPECT_EQ(SafeNameComponent("..."), "...");
}
