/*
 * Checks how record roots, drive letters mapped to local folders, come from the [RECORD ROOTS]
 * section of config.ini in a temporary program home, which root is the default, and how
 * drive-style paths convert to local paths and back. With nothing mapped, C alone stands for the
 * program home; once anything is mapped, only the mapped letters count. Free-space lookups can be
 * swapped for a test reader, which the last test sets back to nullptr before it ends.
 */
#include "RecordRoots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"

namespace {

using vimra::test::TempDir;
using vimra::test::TempHome;
using vimra::test::WriteFile;

// Creates a subfolder for the owner only and returns its path; a failed mkdir is not reported
// here, so a later assertion on the mapping catches it.
std::string Mkdir(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  mkdir(path.c_str(), 0700);
  return path;
}

TEST(RecordRoots, WithoutMappingCIsTheProgramFolder) {
  TempHome home;
  const auto roots = vimra::ListRecordRoots();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].letter, 'C');
  EXPECT_EQ(roots[0].mountPoint, home.path());
  EXPECT_EQ(vimra::DefaultRecordLetter(), 'C');
  EXPECT_EQ(vimra::DrivePathToLocal("C:\\Snapshot\\"), home.path() + "/Snapshot/");
  EXPECT_EQ(vimra::DrivePathToLocal("D:\\Snapshot\\"), "");
}

TEST(RecordRoots, MappedRootsInLetterOrderAndTheSecondIsTheDefault) {
  TempHome home;
  TempDir disks;
  const std::string d = Mkdir(disks, "d"), e = Mkdir(disks, "e");
  // A lowercase d still maps to D, F names a folder never made, G is not an absolute path and XY
  // has two letters; the checks below keep only D, E and F, sorted by letter.
  WriteFile(home.file("config.ini"),
            "[RECORD ROOTS]\nE=" + e + "/\nd=" + d + "\nF=" + disks.file("gone") + "\nG=relative\nXY=/tmp\n");
  const auto roots = vimra::ListRecordRoots();
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(roots[0].letter, 'D');
  EXPECT_EQ(roots[1].mountPoint, e);  // trailing '/' dropped
  EXPECT_EQ(roots[2].letter, 'F');
  EXPECT_TRUE(vimra::IsRecordRootPresent('d'));
  // F stays listed although its folder is missing, but it does not count as present.
  EXPECT_FALSE(vimra::IsRecordRootPresent('F'));
  EXPECT_FALSE(vimra::IsRecordRootPresent('C'));  // not the program folder once anything is mapped
  EXPECT_EQ(vimra::DefaultRecordLetter(), 'E');

  EXPECT_EQ(vimra::DrivePathToLocal("E:\\Record\\Normal"), e + "/Record/Normal");
  EXPECT_EQ(vimra::DrivePathToLocal("E:"), e);
  EXPECT_EQ(vimra::LocalPathToDrive(e + "/Record/Normal/x.h264"), "E:\\Record\\Normal\\x.h264");
  EXPECT_EQ(vimra::LocalPathToDrive(e + "x/Record"), "");  // a sibling folder sharing the prefix
  EXPECT_EQ(vimra::LocalPathToDrive("/elsewhere"), "");
}

TEST(RecordRoots, OnePresentRootIsTheDefaultAndNoneGivesNoLetter) {
  TempHome home;
  TempDir disks;
  WriteFile(home.file("config.ini"), "[RECORD ROOTS]\nD=" + Mkdir(disks, "d") + "\nE=" + disks.file("gone") + "\n");
  EXPECT_EQ(vimra::DefaultRecordLetter(), 'D');
  WriteFile(home.file("config.ini"), "[RECORD ROOTS]\nE=" + disks.file("gone") + "\n");
  // With no present root, 0 comes back instead of falling back to C.
  EXPECT_EQ(vimra::DefaultRecordLetter(), 0);
}

TEST(RecordRoots, SpaceComesFromTheFileSystemOrTheTestReader) {
  TempHome home;
  vimra::RootSpace space;
  ASSERT_TRUE(vimra::GetRecordRootSpace('C', &space));
  EXPECT_GT(space.total, 0u);
  EXPECT_LE(space.freeToUser, space.total);
  EXPECT_FALSE(vimra::GetRecordRootSpace('Q', &space));

  // The reader fills fixed numbers for any folder, so the result below is the reader's and not the
  // disk's.
  vimra::SetRootSpaceReaderForTest([](const std::string&, vimra::RootSpace* s) {
    s->total = 100;
    s->freeToUser = 7;
    return true;
  });
  ASSERT_TRUE(vimra::GetRecordRootSpace('C', &space));
  EXPECT_EQ(space.freeToUser, 7u);
  // Set back to nullptr so no later test reads these fixed numbers.
  vimra::SetRootSpaceReaderForTest(nullptr);
}

}  // namespace
