// The query page's rules without its controls: the values the user gave,
// checked in the page's order, become a remote query or a local search, or
// the message that refuses them and the control that gets the focus.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LocalRecordSearch.h"
#include "RecordProtocol.h"
#include "RecordText.h"

namespace vimra::replayer {

// Control ids of the query page.
enum : int {
  IDC_QUERY_MODE = 1008,
  IDC_QUERY_MODE_LABEL = 1,
  IDC_DEVICE_NAME = 1011,
  IDC_DEVICE_ADDRESS = 1012,
  IDC_EXACT = 1013,
  IDC_CHANNEL = 1009,
  IDC_FILE_TYPE = 1016,
  IDC_START_DATE = 1003,
  IDC_START_TIME = 1006,
  IDC_END_DATE = 1004,
  IDC_END_TIME = 1007,
  IDC_REMOTE = 1031,
  IDC_START_DRIVE = 1014,
  IDC_END_DRIVE = 1015,
  IDC_START_DRIVE_LABEL = 1033,
  IDC_END_DRIVE_LABEL = 1034,
  IDC_SERVER_ADDRESS = 1036,
  IDC_SERVER_ADDRESS_LABEL = 1035,
  IDC_SERVER_PORT = 1038,
  IDC_SERVER_PORT_LABEL = 1037,
  IDC_MAPPED = 1042,
  IDC_SEARCH = 1005,
  IDC_OPEN = 1000,
  // The labels of the mode, channel, file type, start and end fields.
  IDC_QUERY_MODE_TITLE = 1043,
  IDC_CHANNEL_LABEL = 1044,
  IDC_FILE_TYPE_LABEL = 1045,
  IDC_START_LABEL = 1046,
  IDC_END_LABEL = 1047,
};

struct QueryForm {
  uint32_t mode = records::kSearchByName;
  std::string nameText;
  std::string addressText;
  bool exact = false;
  records::DateTimeFields start;  // a part that cannot be read is -1
  records::DateTimeFields end;
  uint32_t channel = 0;   // the channel list's index: 0 all, 1 .. 4
  uint32_t fileType = 0;  // the type list's index: 0 all, 1 normal, 2 alarm
  bool remote = false;
  std::string serverAddress;
  std::string portText;
  int startDrive = 0;  // indexes into driveLetters
  int endDrive = 0;
  std::vector<char> driveLetters;
};

struct QueryCheck {
  uint32_t message = 0;  // a language text refusing the form; 0 when it passes
  int focus = 0;         // the control that gets the focus with the message
  bool remote = false;
  std::string address;
  uint16_t port = 0;
  records::RecQueryRequest query;
  records::LocalSearchRequest search;
};

// `allText` is the list entry that means all devices (string 14); `busy`
// tells whether a query or search runs.
QueryCheck CheckQueryForm(const QueryForm& form, const std::string& allText, bool busy);

// The signed number at the start of a text, as an edit box of numbers
// gives it; 0 without one.
long ParseSignedNumber(const std::string& text);

// At most `units` UTF-16 code units of a text, never half a pair.
std::string TruncateUnits(const std::string& text, size_t units);

}  // namespace vimra::replayer
