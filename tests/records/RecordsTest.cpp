// The record-server protocol codec, the record file name readers and the
// search of record folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LocalRecordSearch.h"
#include "RecordFileName.h"
#include "RecordProtocol.h"
#include "RecordText.h"
#include "RecordTree.h"
#include "TestSupport.h"

namespace {

using namespace vimra::records;
using vimra::test::RecordName;
using vimra::test::TempDir;
using vimra::test::TempHome;
using vimra::test::WriteRecord;

// Reads two hex digits per byte, so "2c03" gives {0x2c, 0x03}; a lone final digit is dropped
// because the loop needs i + 1 within the string.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Expected bytes: zero except the given spans.
std::vector<uint8_t> Golden(size_t size, const std::vector<std::pair<size_t, std::string>>& spans) {
  // Every byte outside the spans stays zero, so a golden comparison also checks padding; Golden(4,
  // {{1, "ab"}}) is {0, 0xab, 0, 0}.
  std::vector<uint8_t> out(size, 0);
  for (const auto& [at, hex] : spans) {
    const auto bytes = FromHex(hex);
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(at));
  }
  return out;
}

// ---- Codec -------------------------------------------------------------------

TEST(RecordProtocol, QueryMessageGoldenBytes) {
  RecQueryRequest q;
  q.mode = kSearchByAddress;
  q.fileType = kFileTypeAlarm;
  q.channel = 3;
  q.start = OleDateFromFields({2012, 5, 1, 10, 20, 30});
  q.end = OleDateFromFields({2012, 5, 2, 23, 59, 59});
  q.clientTag = 0x01020304;
  q.exactMatch = 1;
  q.text =
      "\xE9\x97\xA8"
      "10.1";  // a CJK character, then ASCII
  const std::vector<uint8_t> message = BuildQueryMessage(q);
  // Made with Python's struct module, independently of this code.
  EXPECT_EQ(message, Golden(820, {{0, "2c0300006300000001"},
                                  {524, "02000000030000004a9ff4c9cd08e440"},
                                  {544, "37bae7ffff08e440"},
                                  {556, "0403020101000000e895310030002e0031"}}));
  // Skipping the first 8 bytes leaves the query body, so this round trip checks that text, start
  // time and tag come back as they were sent.
  const RecQueryRequest back = DecodeRecQueryRequest(message.data() + 8);
  EXPECT_EQ(back.text, q.text);
  EXPECT_EQ(back.start, q.start);
  EXPECT_EQ(back.clientTag, q.clientTag);
}

TEST(RecordProtocol, DownloadRequestGoldenBytes) {
  // The header is built from the body size and the command, then the body is appended, giving one
  // 524-byte message to compare.
  const auto header = EncodeRecMsgHeader({kRecDownloadRequestSize, REC_CMD_DOWNLOAD});
  const auto body = EncodeRecDownloadRequest({7, "D:\\\xE9\x97\xA8.h264"});
  std::vector<uint8_t> message(header.begin(), header.end());
  message.insert(message.end(), body.begin(), body.end());
  EXPECT_EQ(message, Golden(524, {{0, "04020000640000000700000044003a005c00e8952e0068003200360034"}}));
}

TEST(RecordProtocol, EntryRoundTripAndFieldsAtTheirOffsets) {
  RecFileEntry e{"D:\\Record\\Normal\\2012-05-01\\x.h264", 1, 1, 12, 1335867630, -5, 0xFFFFFFF0u};
  const auto bytes = EncodeRecFileEntry(e);
  // 1 at 520 and 12 at 528 pin the first and third numbers after the path; 547 is the highest byte
  // of the 64-bit -5 and 548 the lowest byte of the size, so numbers are stored low byte first.
  EXPECT_EQ(bytes[520], 1);
  EXPECT_EQ(bytes[528], 12);
  EXPECT_EQ(bytes[547], 0xFF);  // -5 as a 64-bit value
  EXPECT_EQ(bytes[548], 0xF0);
  const RecFileEntry back = DecodeRecFileEntry(bytes.data());
  EXPECT_EQ(back.path, e.path);
  EXPECT_EQ(back.start, e.start);
  EXPECT_EQ(back.end, e.end);
  EXPECT_EQ(back.size, e.size);
}

TEST(RecordProtocol, FieldsWithoutTerminatorAreCutAndLongTextsKeepTheirNul) {
  // A received path that fills all 260 units: 259 are read.
  std::array<uint8_t, kRecFileEntrySize> full{};
  // Each path unit is two bytes and only its low byte is set, so no unit is NUL; the decoder stops
  // one unit short of the field, which keeps the result terminated.
  for (size_t i = 0; i < kRecEntryPathUnits; ++i) full[2 * i] = 'a';
  EXPECT_EQ(DecodeRecFileEntry(full.data()).path, std::string(259, 'a'));

  // A text of 200 characters goes out as 127 and a NUL.
  RecQueryRequest q;
  q.text = std::string(200, 'x');
  // The text starts at 556 in the encoded body with two bytes per unit, so 556 + 2 * 127 is the
  // low byte of unit 127, where the NUL goes.
  const auto bytes = EncodeRecQueryRequest(q);
  EXPECT_EQ(DecodeRecQueryRequest(bytes.data()).text, std::string(127, 'x'));
  EXPECT_EQ(bytes[556 + 2 * 127], 0);

  // A surrogate pair is never split by the cut.
  std::string withEmoji = std::string(126, 'x') + "\xF0\x9F\x98\x80";  // U+1F600 takes two units
  q.text = withEmoji;
  EXPECT_EQ(DecodeRecQueryRequest(EncodeRecQueryRequest(q).data()).text, std::string(126, 'x'));
}

TEST(RecordText, Utf16ConversionsReplaceBrokenInput) {
  // A BMP character and a surrogate-pair character both survive the round trip to UTF-16 and back.
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Gate \xE9\x97\xA8 \xF0\x9F\x98\x80")), "Gate \xE9\x97\xA8 \xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("\xFF"
                        "a"),
            std::u16string(u"\uFFFDa"));
  // Each byte of the cut three-byte sequence gives its own U+FFFD, so two bytes give two
  // replacements.
  EXPECT_EQ(Utf8ToUtf16("\xE9\x97"), std::u16string(u"\uFFFD\uFFFD"));          // cut sequence
  // A high surrogate with nothing after it comes out as EF BF BD, the UTF-8 of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(RecordText, OleDates) {
  struct Case {
    DateTimeFields t;
    double ole;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 12, 0, 0}, 2.5},
      {{1899, 12, 29, 6, 0, 0}, -1.25},  // days back, time forward
      {{2012, 5, 1, 10, 20, 30}, 41030 + 37230 / 86400.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(OleDateFromFields(c.t), c.ole);
    DateTimeFields back;
    ASSERT_TRUE(FieldsFromOleDate(c.ole, &back));
    // Comparing wall seconds rather than doubles lets the conversion back round off a fraction of
    // a second.
    EXPECT_EQ(WallSeconds(back), WallSeconds(c.t)) << c.ole;
  }
  DateTimeFields t;
  // 0.99999999 of a day is less than a millisecond short of midnight, so the fields round up to
  // 00:00 on May 2.
  EXPECT_TRUE(FieldsFromOleDate(41030.99999999, &t));  // rounds into the next day
  EXPECT_EQ(t.day, 2);
  EXPECT_EQ(t.hour, 0);
  // 3e6 days is about 8200 years, near year 10112, and it is refused like NaN.
  EXPECT_FALSE(FieldsFromOleDate(3e6, &t));
  EXPECT_FALSE(FieldsFromOleDate(std::nan(""), &t));
}

// ---- Name readers -------------------------------------------------------------

TEST(RecordFileName, Readers) {
  struct Case {
    const char* name;
    bool nameOk;
    const char* device;
    bool addressOk;
    const char* address;
    bool channelOk;
    uint32_t channel;
  } cases[] = {
      {"Front door(10.1.1.20_554)_12_2012_05_01_10_20_30.h264", true, "Front door", true, "10.1.1.20", true, 12},
      {"Gate(Host.Example_8554)_1_2012_05_01_10_20_30.h264", true, "Gate", true, "Host.Example", true, 1},
      {"Gate(10.0.0.5_554_1_2012_05_01_10_20_30.h264", true, "Gate", true, "10.0.0.5", false, 0},  // no ")"
      {"Gate(10.0.0.5_554)_7.h264", true, "Gate", true, "10.0.0.5", false, 0},                     // one "_" after ")"
      {"Gate(10.0.0.5_554)_x_2012.h264", true, "Gate", true, "10.0.0.5", true, 0},                 // no digits
      {"a(b)c(ab_554)_3_t.h264", true, "a(b)c", true, "ab_554)", true, 3},  // "_" only from 4 after "("
      {"Gate_1_2012_05_01_10_20_30.h264", false, "", false, "", false, 0},
  };
  for (const Case& c : cases) {
    std::string device, address;
    // Starting at 99 shows that a reader that succeeds writes the channel, even when it is 0.
    uint32_t channel = 99;
    EXPECT_EQ(ReadDeviceName(c.name, &device), c.nameOk) << c.name;
    EXPECT_EQ(ReadDeviceAddress(c.name, &address), c.addressOk) << c.name;
    EXPECT_EQ(ReadChannel(c.name, &channel), c.channelOk) << c.name;
    if (c.nameOk) { EXPECT_EQ(device, c.device) << c.name; }
    if (c.addressOk) { EXPECT_EQ(address, c.address) << c.name; }
    if (c.channelOk) { EXPECT_EQ(channel, c.channel) << c.name; }
  }
}

TEST(RecordFileName, DayFoldersAndStartTimes) {
  struct Case {
    const char* folder;
    bool ok;
    int y, m, d;
  } cases[] = {
      {"2012-05-01", true, 2012, 5, 1},  {"2012-5-1", true, 2012, 5, 1},
      {"2012-02-29", true, 2012, 2, 29}, {"2012-05", false, 0, 0, 0},  // day 5, month 0
      {"2012", false, 0, 0, 0},          {"2011-02-29", false, 0, 0, 0},
      {"2012-13-01", false, 0, 0, 0},    {"1234567890-01-01", false, 0, 0, 0},  // a part of ten characters
  };
  for (const Case& c : cases) {
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(ReadDayFolder(c.folder, &y, &m, &d), c.ok) << c.folder;
    if (c.ok) { EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({c.y, c.m, c.d})) << c.folder; }
  }
  DateTimeFields t;
  // The extension is matched without case, so ".H264" still reads.
  ASSERT_TRUE(ReadStartTime("Gate(1.2.3.4_554)_1_2012_05_01_10_20_30.H264", &t));
  EXPECT_EQ(WallSeconds(t), WallSeconds({2012, 5, 1, 10, 20, 30}));
  // Hour 24 is out of range, dashes in the time part do not match the pattern, and a name without
  // time fields has no start time.
  EXPECT_FALSE(ReadStartTime("Gate(1.2.3.4_554)_1_2012_05_01_24_00_00.h264", &t));
  EXPECT_FALSE(ReadStartTime("Gate(1.2.3.4_554)_1_2012-05-01_10_20_30.h264", &t));
  EXPECT_FALSE(ReadStartTime("x.h264", &t));
}

// ---- Search -------------------------------------------------------------------

class RecordSearch : public ::testing::Test {
 protected:
  // Roots D and E are folders under disks_, mapped in home_'s config.ini; five files are meant to
  // be listed: on D, Front door (10 bytes), Back and Gate under Normal and one Front door under
  // Alarm; on E, one Front door on channel 3.
  void SetUp() override {
    const auto roots = vimra::test::MakeRecordRoots(home_.path(), disks_.path(), "DE");
    d_ = roots[0];
    e_ = roots[1];
    const std::string front = RecordName("Front door", "10.1.1.20", 554, 1, 2012, 5, 1, 10, 20, 30);
    WriteRecord(d_, "Normal", "2012-05-01", front, "0123456789");
    WriteRecord(d_, "Normal", "2012-05-01", RecordName("Back", "10.1.1.21", 554, 2, 2012, 5, 1, 11, 0, 0));
    WriteRecord(d_, "Normal", "2012-05-02", RecordName("Gate", "Host.Example", 554, 1, 2012, 5, 2, 9, 0, 0));
    WriteRecord(d_, "Alarm", "2012-05-01", RecordName("Front door", "10.1.1.20", 554, 1, 2012, 5, 1, 10, 45, 0));
    WriteRecord(e_, "Normal", "2012-05-01", RecordName("Front door", "10.1.1.20", 554, 3, 2012, 5, 1, 12, 0, 0));
    // Never listed: a day folder that is no date, names off the pattern,
    // another extension, links.
    WriteRecord(d_, "Normal", "2012-05", RecordName("Front door", "10.1.1.20", 554, 1, 2012, 5, 5, 1, 0, 0));
    WriteRecord(d_, "Normal", "2012-05-01", "Front door.h264");
    WriteRecord(d_, "Normal", "2012-05-01", "notes.txt");
    // Both the file link, which has a record name, and the folder link, which has a valid day
    // name, are made inside D's tree so that the search meets them.
    symlink((d_ + "/Record/Normal/2012-05-01/" + front).c_str(),
            (d_ + "/Record/Normal/2012-05-01/" + RecordName("Link", "1.1.1.1", 554, 1, 2012, 5, 1, 10, 0, 0)).c_str());
    symlink((d_ + "/Record/Normal/2012-05-01").c_str(), (d_ + "/Record/Normal/2012-05-03").c_str());
  }

  // Whole days of May 2012, from fromDay 00:00:00 to toDay 23:59:59; AllOf(1, 31) covers every
  // record in the fixture.
  static RecordSearchFilter AllOf(int fromDay, int toDay) {
    RecordSearchFilter f;
    f.start = OleDateFromFields({2012, 5, fromDay, 0, 0, 0});
    f.startValid = true;
    f.end = OleDateFromFields({2012, 5, toDay, 23, 59, 59});
    f.endValid = true;
    return f;
  }

  std::vector<FoundRecord> Search(const RecordSearchFilter& f) {
    std::vector<FoundRecord> found;
    // With no stop check and a sink that always returns true, the walk is expected to finish and
    // report true.
    EXPECT_TRUE(SearchRecordRoots(f, vimra::ListRecordRoots(), nullptr, [&](FoundRecord& r) {
      found.push_back(r);
      return true;
    }));
    return found;
  }

  static std::vector<std::string> Names(const std::vector<FoundRecord>& found) {
    std::vector<std::string> names;
    // Keeps the text after the last '/', then sorts so the comparison does not depend on the walk
    // order.
    for (const auto& r : found) names.push_back(r.localPath.substr(r.localPath.rfind('/') + 1));
    std::sort(names.begin(), names.end());
    return names;
  }

  TempHome home_;
  TempDir disks_;
  std::string d_, e_;
};

TEST_F(RecordSearch, NormalBeforeAlarmPerRootAndTheEntryFields) {
  const auto found = Search(AllOf(1, 31));
  // Three normal files on D, one alarm file on D and one normal file on E make five.
  ASSERT_EQ(found.size(), 5u);
  // D: its three normal records, then its alarm record; then E.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(found[i].entry.fileType, kFileTypeNormal);
  EXPECT_EQ(found[3].entry.fileType, kFileTypeAlarm);
  EXPECT_EQ(found[3].letter, 'D');
  EXPECT_EQ(found[4].letter, 'E');

  const auto front = std::find_if(found.begin(), found.end(), [](const FoundRecord& r) {
    // Size 10 picks the Front door file written with "0123456789".
    return r.entry.channel == 1 && r.entry.fileType == kFileTypeNormal && r.entry.size == 10;
  });
  ASSERT_NE(front, found.end());
  const std::string name = RecordName("Front door", "10.1.1.20", 554, 1, 2012, 5, 1, 10, 20, 30);
  EXPECT_EQ(front->localPath, d_ + "/Record/Normal/2012-05-01/" + name);
  // The drive path rebuilds the record's place as the letter of its root with backslashes, while
  // localPath is the folder on disk.
  EXPECT_EQ(front->drivePath, "D:\\Record\\Normal\\2012-05-01\\" + name);
  // The start comes from the time in the name, the end from the file's modification time.
  EXPECT_EQ(WallSeconds(LocalFromEpoch(front->entry.start)), WallSeconds({2012, 5, 1, 10, 20, 30}));
  struct stat st {};
  ASSERT_EQ(stat(front->localPath.c_str(), &st), 0);
  EXPECT_EQ(front->entry.end, st.st_mtime);
  EXPECT_EQ(front->entry.remote, 0u);
}

TEST_F(RecordSearch, FileTypeChannelAndDevicesFilters) {
  struct Case {
    uint32_t fileType, channel, mode;
    const char* text;
    bool exact;
    size_t count;
  } cases[] = {
      {kFileTypeAlarm, 0, kSearchByName, "", false, 1},
      {kFileTypeNormal, 0, kSearchByName, "", false, 4},
      {kFileTypeAll, 2, kSearchByName, "", false, 1},
      {kFileTypeAll, 0, kSearchByName, "front", false, 3},  // name ignores case
      {kFileTypeAll, 0, kSearchByName, "front", true, 0},
      {kFileTypeAll, 0, kSearchByName, "FRONT DOOR", true, 3},
      {kFileTypeAll, 0, kSearchByAddress, "10.1", false, 4},
      {kFileTypeAll, 0, kSearchByAddress, "10.1", true, 0},
      {kFileTypeAll, 0, kSearchByAddress, "host.example", false, 0},  // address keeps case
      {kFileTypeAll, 0, kSearchByAddress, "Host.Example", true, 1},
      {7, 0, kSearchByName, "", false, 0},  // no such file type
  };
  for (const Case& c : cases) {
    RecordSearchFilter f = AllOf(1, 31);
    f.fileType = c.fileType;
    f.channel = c.channel;
    f.mode = c.mode;
    f.text = c.text;
    f.exactMatch = c.exact;
    EXPECT_EQ(Search(f).size(), c.count) << c.text << " type " << c.fileType << " channel " << c.channel;
  }
}

TEST_F(RecordSearch, TimeRangeIsOneContinuousSpan) {
  RecordSearchFilter f;
  f.startValid = f.endValid = true;
  // 10:30 to 12:00 holds 10:45, 11:00 and 12:00 (a field-by-field test of
  // hours, minutes and seconds would find none of them).
  f.start = OleDateFromFields({2012, 5, 1, 10, 30, 0});
  f.end = OleDateFromFields({2012, 5, 1, 12, 0, 0});
  EXPECT_EQ(Names(Search(f)),
            (std::vector<std::string>{RecordName("Back", "10.1.1.21", 554, 2, 2012, 5, 1, 11, 0, 0),
                                      RecordName("Front door", "10.1.1.20", 554, 1, 2012, 5, 1, 10, 45, 0),
                                      RecordName("Front door", "10.1.1.20", 554, 3, 2012, 5, 1, 12, 0, 0)}));
  // Across midnight.
  f.start = OleDateFromFields({2012, 5, 1, 23, 0, 0});
  f.end = OleDateFromFields({2012, 5, 2, 10, 0, 0});
  EXPECT_EQ(Names(Search(f)),
            std::vector<std::string>{RecordName("Gate", "Host.Example", 554, 1, 2012, 5, 2, 9, 0, 0)});
  // An end that cannot be read lets nothing pass; a start that cannot be
  // read bounds nothing.
  f.endValid = false;
  EXPECT_TRUE(Search(f).empty());
  f.endValid = true;
  f.startValid = false;
  // The end is still May 2 10:00, and all five records start by May 2 9:00.
  EXPECT_EQ(Search(f).size(), 5u);
}

TEST_F(RecordSearch, ANameWithoutStartTimeFallsBackToTheFileTimes) {
  // The name has no time fields, so the start falls back to the file times, which are now; channel
  // 4 singles this file out.
  WriteRecord(d_, "Normal", "2012-05-01", "Odd(1.2.3.4_554)_4_later.h264");
  RecordSearchFilter f;
  f.channel = 4;
  f.startValid = f.endValid = true;
  f.start = OleDateFromFields({2012, 5, 1, 0, 0, 0});
  f.end = OleDateFromFields({2012, 5, 1, 23, 59, 59});
  EXPECT_TRUE(Search(f).empty());  // written today, not in 2012
  const vimra::records::DateTimeFields now = LocalFromEpoch(time(nullptr));
  // The start stays at May 1 2012, and the end moves past now, so the new file falls inside.
  f.end = OleDateFromFields({now.year + 1, 1, 1, 0, 0, 0});
  EXPECT_EQ(Search(f).size(), 1u);
}

TEST_F(RecordSearch, StopCheckAndSinkEndTheWalk) {
  int looks = 0;
  std::vector<FoundRecord> found;
  // The stop check says go on at its first call and stop at its second, so the walk returns false
  // after two looks with at most one record delivered.
  EXPECT_FALSE(SearchRecordRoots(
      AllOf(1, 31), vimra::ListRecordRoots(), [&] { return ++looks > 1; },
      [&](FoundRecord& r) {
        found.push_back(r);
        return true;
      }));
  EXPECT_EQ(looks, 2);
  EXPECT_LE(found.size(), 1u);
  size_t calls = 0;
  // A sink that returns false ends the walk after the first record it is given.
  EXPECT_FALSE(SearchRecordRoots(AllOf(1, 31), vimra::ListRecordRoots(), nullptr, [&](FoundRecord&) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1u);
}

TEST_F(RecordSearch, LettersWithoutRootsAreLeftOut) {
  // Lowercase bounds are accepted; C has no root and is left out, so D and E remain.
  const auto roots = RootsOfLetters('c', 'e');
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].letter, 'D');
  EXPECT_TRUE(RootsOfLetters('F', 'Z').empty());
  // A range whose first letter comes after its last is empty.
  EXPECT_TRUE(RootsOfLetters('E', 'D').empty());
}

}  // namespace

namespace {

using namespace vimra::records;

// Halfway through the year 2^31 + 52: its year no longer fits an int once
// 1900 is added to the broken-down year.
constexpr int64_t kNearYear2To31 = 67767977890166400;

// A record server's reply carried this time; showing it overflowed the year.
TEST(RecordProtocol, TimesOutsideTheYears1970To9999MakeABadEntry) {
  struct Case {
    int64_t start, end;
    bool valid;
  } cases[] = {
      {1335867630, 1335867690, true},      {0, kRecLatestTime, true}, {kNearYear2To31, 1335867690, false},
      {1335867630, kNearYear2To31, false}, {-1, 1335867690, false},   {1335867630, kRecLatestTime + 1, false},
      {INT64_MIN, INT64_MAX, false},
  };
  for (const Case& c : cases) {
    RecFileEntry e{"x.h264", 1, 1, 1, c.start, c.end, 10};
    // The check is made on the decoded entry, so the 64-bit times pass through the codec first.
    EXPECT_EQ(HasValidRecordTimes(DecodeRecFileEntry(EncodeRecFileEntry(e).data())), c.valid)
        << c.start << " " << c.end;
  }
  // Such a time converts to no date at all.
  for (int64_t t : {kNearYear2To31, -kNearYear2To31, INT64_MAX, INT64_MIN})
    EXPECT_FALSE(IsValidDateTime(LocalFromEpoch(t))) << t;
  EXPECT_TRUE(IsValidDateTime(LocalFromEpoch(1335867630)));
}

// A local file written "before 1970" is no record to list either.
TEST_F(RecordSearch, FileTimesOutsideTheYears1970To9999AreLeftOut) {
  const std::string path =
      WriteRecord(d_, "Normal", "2012-05-01", RecordName("Clock", "10.1.1.30", 554, 4, 2012, 5, 1, 8, 0, 0));
  RecordSearchFilter f = AllOf(1, 31);
  f.channel = 4;
  ASSERT_EQ(Search(f).size(), 1u);
  // Both access and modification time go 100 seconds before 1970; the name still holds a 2012
  // start, yet the record is dropped.
  const timespec times[2] = {{-100, 0}, {-100, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_TRUE(Search(f).empty());
}

}  // namespace
