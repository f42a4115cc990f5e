/*
 * Turns the query form into either a remote query request or a local disk search, or a refusal
 * that names a message and the control to focus. The checks run in a fixed order and the first
 * failure wins.
 */
#include "QueryForm.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ReplayerStrings.h"

namespace vimra::replayer {

namespace {

// The other fields keep their defaults, so a refusal carries no request.
QueryCheck Refuse(uint32_t message, int focus) {
  QueryCheck check;
  check.message = message;
  check.focus = focus;
  return check;
}

}  // namespace

long ParseSignedNumber(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Text with no leading number reads as 0; trailing text is ignored, so "8080x" gives 8080.
  if (end == text.c_str()) return 0;
  // Out-of-range numbers saturate, so a huge port is refused by the range check.
  if (errno == ERANGE) return value < 0 ? LONG_MIN : LONG_MAX;
  return value;
}

std::string TruncateUnits(const std::string& text, size_t units) {
  std::u16string wide = records::Utf8ToUtf16(text);
  if (wide.size() <= units) return text;
  wide.resize(units);
  // A cut that would leave half of a surrogate pair drops it. Two emoji (four units) cut to three
  // units become one emoji.
  if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
  return records::Utf16ToUtf8(wide);
}

QueryCheck CheckQueryForm(const QueryForm& form, const std::string& allText, bool busy) {
  std::string text;
  if (form.mode == records::kSearchByName) {
    text = form.nameText;
    if (text.empty()) return Refuse(IDS_ENTER_DEVICE_NAME, IDC_DEVICE_NAME);
  } else {
    text = form.addressText;
    if (text.empty()) return Refuse(IDS_ENTER_DEVICE_ADDRESS, IDC_DEVICE_ADDRESS);
  }
  // The "all" text means no text filter, sent as empty.
  if (text == allText) text.clear();

  const bool startValid = records::IsValidDateTime(form.start);
  const bool endValid = records::IsValidDateTime(form.end);
  // Two valid dates must run forward; equal times are refused too. An invalid date is no refusal
  // but an open bound with value 0.
  if (startValid && endValid && records::WallSeconds(form.end) <= records::WallSeconds(form.start))
    return Refuse(IDS_END_NOT_AFTER_START, IDC_START_DATE);
  const double start = startValid ? records::OleDateFromFields(form.start) : 0;
  const double end = endValid ? records::OleDateFromFields(form.end) : 0;

  QueryCheck check;
  if (form.remote) {
    // A running query blocks only remote queries; focus 0 names no control.
    if (busy) return Refuse(IDS_QUERY_RUNNING, 0);
    if (form.serverAddress.empty()) return Refuse(IDS_ENTER_SERVER_ADDRESS, IDC_SERVER_ADDRESS);
    const long port = ParseSignedNumber(form.portText);
    // Non-numeric text reads as 0 and is refused like any port outside 1025..65535.
    if (port < 1025 || port > 65535) return Refuse(IDS_PORT_RANGE, IDC_SERVER_PORT);
    check.remote = true;
    check.address = form.serverAddress;
    check.port = static_cast<uint16_t>(port);
    records::RecQueryRequest& q = check.query;
    q.mode = form.mode;
    q.fileType = form.fileType;
    q.channel = form.channel;
    // The text is kept one unit below the request's field size.
    q.text = TruncateUnits(text, records::kRecQueryTextUnits - 1);
    q.exactMatch = form.exact ? 1 : 0;
    q.start = start;
    q.startStatus = startValid ? 0 : 1;
    q.end = end;
    q.endStatus = endValid ? 0 : 1;
    return check;
  }

  if (form.endDrive < form.startDrive) return Refuse(IDS_END_DISK_BEFORE_START, IDC_START_DRIVE);
  const auto letter = [&](int i) {
    // A drive index outside the list falls back to 'C'.
    return i >= 0 && static_cast<size_t>(i) < form.driveLetters.size() ? form.driveLetters[static_cast<size_t>(i)]
                                                                       : 'C';
  };
  records::LocalSearchRequest& s = check.search;
  s.filter.mode = form.mode;
  s.filter.fileType = form.fileType;
  s.filter.channel = form.channel;
  s.filter.text = TruncateUnits(text, 255);
  s.filter.exactMatch = form.exact;
  s.filter.start = start;
  s.filter.startValid = startValid;
  s.filter.end = end;
  s.filter.endValid = endValid;
  s.firstLetter = letter(form.startDrive);
  s.lastLetter = letter(form.endDrive);
  return check;
}

}  // namespace vimra::replayer
