// The "MCTP/1.0" line reader and number scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineReader.h"

using vimra::FindMessageEnd;
using vimra::LineReader;
using vimra::LineReaderCount;
using vimra::LineReaderInit;
using vimra::LineReaderNext;
using vimra::ScanAtNumbers;

namespace {
// Calls LineReaderNext until it returns 0 and collects each line it wrote as a NUL-terminated
// string; the reading goes on from wherever the reader stands.
std::vector<std::string> AllLines(LineReader* r, size_t bufferSize = 64) {
  std::vector<std::string> out;
  std::vector<char> buf(bufferSize);
  while (LineReaderNext(r, buf.data(), buf.size())) out.emplace_back(buf.data());
  return out;
}
}  // namespace

TEST(LineReader, CountsAndSplitsLines) {
  const struct {
    const char* text;
    int count;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nbb\nccc\n", 3, {"a\n", "bb\n", "ccc\n"}},
      {"a\nbb\nccc", 3, {"a\n", "bb\n", "ccc"}},  // a last piece without a line feed is a line
      {"\n\n", 2, {"\n", "\n"}},
      {"", 0, {}},
      {nullptr, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    LineReader r;
    LineReaderInit(&r, c.text);
    // This first pass reads from the position LineReaderInit set, so it checks only how many lines
    // come out; their text is checked after the count.
    EXPECT_EQ(AllLines(&r).size(), c.lines.size());
    // Counting starts the reading over.
    EXPECT_EQ(LineReaderCount(&r), c.count);
    EXPECT_EQ(AllLines(&r), c.lines);
    char buf[8];
    // Once the last line has been read, a further read yields 0 rather than starting over.
    EXPECT_EQ(LineReaderNext(&r, buf, sizeof buf), 0);
  }
}

TEST(LineReader, RefusesALineThatDoesNotFitTheBuffer) {
  LineReader r;
  LineReaderInit(&r, "@12345\n@1\n");
  char buf[8] = "unused";
  // "@12345\n" and its NUL take 8 bytes; 7 would cut it into another number.
  EXPECT_EQ(LineReaderNext(&r, buf, 7), 0);
  // The refused call neither writes to the buffer nor moves past the line, so the next call with 8
  // bytes gets that same line.
  EXPECT_STREQ(buf, "unused");
  EXPECT_EQ(LineReaderNext(&r, buf, 8), 1);
  EXPECT_STREQ(buf, "@12345\n");
  EXPECT_EQ(LineReaderNext(&r, buf, 8), 1);
  EXPECT_STREQ(buf, "@1\n");
}

TEST(LineReader, ScansAtNumbers) {
  const struct {
    const char* line;
    int want;
    int read;
    std::vector<int32_t> values;
  } cases[] = {
      {"@2@1@1@\n", 3, 3, {2, 1, 1}},
      {"@1@1@128@64@200@\n", 5, 5, {1, 1, 128, 64, 200}},
      {"@-5@+7@ 9\n", 3, 3, {-5, 7, 9}},
      {"@1@2@3@4@5@6@7@8@9\n", 8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},  // more than asked for
      {"@2147483647@-2147483648", 2, 2, {INT32_MAX, INT32_MIN}},
      {"@1@2147483648@3", 3, 1, {1}},  // out of range: not read as another number
      {"@-2147483649", 1, 0, {}},
      {"@1@99999999999999999999999@1", 3, 1, {1}},
      {"@1@x@3\n", 3, 1, {1}},
      {"@1@@3\n", 3, 1, {1}},
      {"@-@3\n", 2, 0, {}},
      {"1@2\n", 2, 0, {}},
      {"@1", 3, 1, {1}},
      {"", 1, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Eight slots hold the largest `want` in the cases.
    int32_t v[8] = {};
    // The count read is asserted first, so the value check below runs only on that many slots. For
    // "@1@x@3", 1 is read, then "x" stops the scan and 1 is returned.
    ASSERT_EQ(ScanAtNumbers(c.line, v, c.want), c.read);
    EXPECT_EQ(std::vector<int32_t>(v, v + c.read), c.values);
  }
}

TEST(LineReader, FindsTheEndOfAMessage) {
  const struct {
    std::string text;
    size_t end;
  } cases[] = {
      {"CMD:MD MCTP/1.0 CS\n@3@1\nEND\n", 28},
      {"CMD:MD MCTP/1.0 CS\n@3@1\nEND\nCMD:ALARM", 28},
      {"CMD:MD MCTP/1.0 CS\n@3@1\nEND", 0},
      {"CMD:X\n@1END\nEND\n", 16},  // only a line of its own ends the message
      {"END\n", 4},
  };
  // The result is the offset just past a line that is exactly "END\n", or 0 when none is complete:
  // 19 + 5 + 4 = 28 for the first case.
  for (const auto& c : cases) EXPECT_EQ(FindMessageEnd(c.text.data(), c.text.size()), c.end) << c.text;
}
