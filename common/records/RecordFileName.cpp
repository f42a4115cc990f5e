/*
 * Takes apart record file names and day-folder names by where their separators sit. The device
 * name and address come from the last "(", the channel from the underscores after the last ")",
 * the start time from a fixed nineteen-character block before the extension, and the date from the
 * dashes of a folder name. Each reader finds its own separators, so they can be called in any
 * order. The two digit helpers keep parsing bounded, so a malformed part either fails or reads as
 * 0 instead of overflowing.
 */
#include "RecordFileName.h"

#include <climits>

namespace vimra::records {

namespace {

constexpr std::string_view kExtension = ".h264";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal digits of `text` as a number (0 without digits),
// held at INT_MAX when it would not fit.
int LeadingNumber(std::string_view text) {
  // Kept in 64 bits so one more digit on a value up to INT_MAX cannot overflow before the check
  // below. For example, "12a" gives 12 and "" gives 0.
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// The caller must make sure text holds at + count characters. Both callers slice a fixed-length
// block first. A non-digit fails and leaves a partial value in *value.
bool ReadFixedDigits(std::string_view text, size_t at, size_t count, int* value) {
  *value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool ReadDeviceName(std::string_view fileName, std::string* name) {
  const size_t paren = fileName.rfind('(');
  if (paren == std::string_view::npos) return false;
  name->assign(fileName.substr(0, paren));
  return true;
}

bool ReadDeviceAddress(std::string_view fileName, std::string* address) {
  const size_t paren = fileName.rfind('(');
  if (paren == std::string_view::npos) return false;
  const size_t underscore = fileName.find('_', paren + 4);
  if (underscore == std::string_view::npos) return false;
  address->assign(fileName.substr(paren + 1, underscore - paren - 1));
  return true;
}

bool ReadChannel(std::string_view fileName, uint32_t* channel) {
  const size_t paren = fileName.rfind(')');
  if (paren == std::string_view::npos) return false;
  // In the header's example, ")" is followed by "_12_2012", so the text between the first two
  // underscores is "12" and the channel is 12.
  const size_t first = fileName.find('_', paren + 1);
  if (first == std::string_view::npos) return false;
  const size_t second = fileName.find('_', first + 1);
  if (second == std::string_view::npos) return false;
  *channel = static_cast<uint32_t>(LeadingNumber(fileName.substr(first + 1, second - first - 1)));
  return true;
}

bool ReadDayFolder(std::string_view folderName, int* year, int* month, int* day) {
  const size_t first = folderName.find('-');
  if (first == std::string_view::npos) return false;
  const size_t last = folderName.rfind('-');
  // For "2012-05-01": first is 4, and second and last are both 7, so the month text is "05". For
  // "2012-5-1" the result is 2012, 5 and 1.
  const size_t second = folderName.find('-', first + 1);
  const std::string_view yearText = folderName.substr(0, first);
  const std::string_view monthText =
      second == std::string_view::npos ? std::string_view() : folderName.substr(first + 1, second - first - 1);
  const std::string_view dayText = folderName.substr(last + 1);
  // Nine digits stay below 10^9, which always fits in int.
  constexpr size_t kLongestPart = 9;
  if (yearText.size() > kLongestPart || monthText.size() > kLongestPart || dayText.size() > kLongestPart) return false;
  *year = LeadingNumber(yearText);
  *month = LeadingNumber(monthText);
  *day = LeadingNumber(dayText);
  return IsValidDate(*year, *month, *day);
}

bool ReadStartTime(std::string_view fileName, DateTimeFields* start) {
  // "YYYY_MM_DD_hh_mm_ss" right before the extension.
  constexpr size_t kTimeChars = 19;
  // This length check must come first, because the substr below assumes nineteen characters stand
  // before the extension.
  if (!HasRecordExtension(fileName) || fileName.size() < kTimeChars + kExtension.size()) return false;
  // "..._2012_05_01_10_20_30.h264" gives t = "2012_05_01_10_20_30", which has its separators at 4,
  // 7, 10, 13 and 16.
  const std::string_view t = fileName.substr(fileName.size() - kExtension.size() - kTimeChars, kTimeChars);
  for (size_t at : {4u, 7u, 10u, 13u, 16u})
    if (t[at] != '_') return false;
  DateTimeFields f;
  if (!ReadFixedDigits(t, 0, 4, &f.year) || !ReadFixedDigits(t, 5, 2, &f.month) || !ReadFixedDigits(t, 8, 2, &f.day) ||
      !ReadFixedDigits(t, 11, 2, &f.hour) || !ReadFixedDigits(t, 14, 2, &f.minute) ||
      !ReadFixedDigits(t, 17, 2, &f.second) || !IsValidDateTime(f)) {
    return false;
  }
  *start = f;
  return true;
}

bool HasRecordExtension(std::string_view fileName) {
  if (fileName.size() < kExtension.size()) return false;
  const std::string_view tail = fileName.substr(fileName.size() - kExtension.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    // Only A to Z are lowered, so ".H264" matches and every other byte must match exactly.
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != kExtension[i]) return false;
  }
  return true;
}

}  // namespace vimra::records
