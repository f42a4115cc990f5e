// The search of record folders, shared by the record player (its local
// search over a range of drive letters) and the record file server (a query
// over every configured record root).
//
// Per root, in this order: Record/Normal, then Record/Alarm (as the file type
// asks), their day folders and the day folders' "*.h264" files in the order
// the file system lists them. Links are never followed inside a root: a day
// folder or a record that is a symbolic link is skipped.
//
// A file is found when its name gives a channel, the channel, the device
// name or address and the file type match the filter, and its start time
// lies in the filter's range. The range is one continuous span from the
// start date and time to the end date and time, both included, compared as
// local wall-clock readings; a day folder outside the range's days is not
// opened. The record's start time is the one its name carries (the recorder
// writes it there when it opens the file); a name without one falls back to
// the file's birth time where the file system keeps it, else to its last
// write time.
//
// The walk runs on the caller's thread; the stop check and the sink are
// called on it, the stop check before each folder entry is looked at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RecordProtocol.h"
#include "RecordRoots.h"

namespace vimra::records {

struct RecordSearchFilter {
  uint32_t mode = kSearchByName;  // by name; any other value by address
  uint32_t fileType = kFileTypeAll;
  uint32_t channel = 0;  // 0 all
  std::string text;      // empty for all devices
  bool exactMatch = false;
  // OLE automation dates, local time. An invalid start bounds nothing; an
  // invalid end lets nothing pass.
  double start = 0;
  bool startValid = false;
  double end = 0;
  bool endValid = false;
};

// The filter a server applies to a received query (status 0 is valid).
RecordSearchFilter FilterFromQuery(const RecQueryRequest& query);

// The record player's local search: the drives first..last, inclusive.
struct LocalSearchRequest {
  RecordSearchFilter filter;
  char firstLetter = 'C';
  char lastLetter = 'C';
};

// The mapped roots of the letters first..last, in letter order (either
// case); letters without a root are left out.
std::vector<RecordRoot> RootsOfLetters(char first, char last);

struct FoundRecord {
  char letter = 0;
  std::string localPath;  // <root>/Record/Normal/2012-05-01/<file>
  std::string drivePath;  // D:\Record\Normal\2012-05-01\<file>
  RecFileEntry entry;     // everything but the path; remote 0
};

using StopCheck = std::function<bool()>;
// Returns false to end the walk.
using FoundSink = std::function<bool(FoundRecord& found)>;

// True when the walk went through every folder; false when the stop check
// or the sink ended it.
bool SearchRecordRoots(const RecordSearchFilter& filter, const std::vector<RecordRoot>& roots, const StopCheck& stop,
                       const FoundSink& found);

}  // namespace vimra::records
