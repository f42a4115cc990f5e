/*
 * Searches local record files: for each root it walks Record/Normal and Record/Alarm as the
 * filter's file type picks, keeps day folders whose day key lies between the filter's start and
 * end days, and in them keeps record files that pass the channel, device text and start-time
 * checks. Each file that passes goes to the sink as a FoundRecord carrying both its local path and
 * its letter path. The stop check is polled at every directory entry; a true stop or a false sink
 * ends the walk, and every level returns false up to SearchRecordRoots.
 */
#include "LocalRecordSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>

#include "RecordFileName.h"

namespace vimra::records {

namespace {

// fdopendir hands the descriptor to the DIR, so closing the DIR closes the descriptor too.
struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

std::string AsciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Day keys year * 10000 + month * 100 + day; a date that cannot be read
// counts each part as -1.
int64_t DayKey(int year, int month, int day) { return int64_t{year} * 10000 + month * 100 + day; }
// An unreadable date gives -10000 - 100 - 1 = -10101, below the key of any day from year 1 on: as
// the first day it sets no lower bound, as the last day it lets no folder through.
int64_t DayKeyOf(bool valid, double oleDate) {
  DateTimeFields f;
  if (!valid || !FieldsFromOleDate(oleDate, &f)) return DayKey(-1, -1, -1);
  return DayKey(f.year, f.month, f.day);
}

// The span of local wall-clock seconds a record's start must lie in.
struct TimeSpan {
  bool any = false;  // nothing passes when false
  bool hasLower = false;
  int64_t lower = 0;
  int64_t upper = 0;
};
// Without a readable end nothing passes; the start only adds a lower bound, and InSpan treats both
// bounds as inclusive.
TimeSpan SpanOf(const RecordSearchFilter& f) {
  TimeSpan span;
  DateTimeFields end;
  if (!f.endValid || !FieldsFromOleDate(f.end, &end)) return span;
  span.any = true;
  span.upper = WallSeconds(end);
  DateTimeFields start;
  if (f.startValid && FieldsFromOleDate(f.start, &start)) {
    span.hasLower = true;
    span.lower = WallSeconds(start);
  }
  return span;
}

bool InSpan(const TimeSpan& span, int64_t wall) {
  return span.any && wall <= span.upper && (!span.hasLower || wall >= span.lower);
}

struct Kind {
  const char* folder;
  uint32_t fileType;
};
constexpr Kind kNormal{"Normal", kFileTypeNormal};
constexpr Kind kAlarm{"Alarm", kFileTypeAlarm};

// Any other file type gives no kinds, so a root is walked with nothing found.
std::vector<Kind> KindsOf(uint32_t fileType) {
  switch (fileType) {
    case kFileTypeAll: return {kNormal, kAlarm};
    case kFileTypeNormal: return {kNormal};
    case kFileTypeAlarm: return {kAlarm};
    default: return {};
  }
}

// Entry type without following a link; DT_UNKNOWN asks the file system.
bool IsType(int dirFd, const dirent* e, unsigned char wanted, mode_t wantedMode) {
  // d_type is used when the file system fills it; otherwise fstatat without following links
  // decides, so a link to a folder does not count as a folder.
  if (e->d_type != DT_UNKNOWN) return e->d_type == wanted;
  struct stat st {};
  return fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == wantedMode;
}

bool IsDots(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

class Walker {
 public:
  Walker(const RecordSearchFilter& filter, const StopCheck& stop, const FoundSink& found)
      : filter_(filter),
        lowerText_(AsciiLower(filter.text)),
        stop_(stop),
        found_(found),
        firstDay_(DayKeyOf(filter.startValid, filter.start)),
        lastDay_(DayKeyOf(filter.endValid, filter.end)),
        span_(SpanOf(filter)) {}

  // False when the walk was ended.
  bool Root(const RecordRoot& root) {
    for (const Kind& kind : KindsOf(filter_.fileType))
      if (!KindFolder(root, kind)) return false;
    return true;
  }

  bool NameMatches(const std::string& fileName) const {
    // Empty text lets every file through, even one whose device fields cannot be read; by name
    // compares case-insensitively, while by address, and any other mode, compares the text as
    // given.
    if (filter_.text.empty()) return true;
    std::string device;
    if (filter_.mode == kSearchByName) {
      if (!ReadDeviceName(fileName, &device)) return false;
      device = AsciiLower(device);
      return filter_.exactMatch ? device == lowerText_ : device.find(lowerText_) != std::string::npos;
    }
    if (!ReadDeviceAddress(fileName, &device)) return false;
    return filter_.exactMatch ? device == filter_.text : device.find(filter_.text) != std::string::npos;
  }

 private:
  bool Stopped() const { return stop_ && stop_(); }

  // Local time to epoch seconds. The time zone library looks at the zone
  // file on every conversion, which would cost a system call per record;
  // offsets change only at whole hours, so one conversion per hour serves.
  int64_t EpochOfLocal(const DateTimeFields& t) {
    // For 10:37:20 the key is that day's 10:00:00, whose epoch second E is converted once and
    // cached; the result is E + 37*60 + 20 = E + 2240.
    DateTimeFields hour = t;
    hour.minute = hour.second = 0;
    const int64_t key = WallSeconds(hour);
    auto it = hourStarts_.find(key);
    if (it == hourStarts_.end()) it = hourStarts_.emplace(key, EpochFromLocal(hour)).first;
    return it->second + t.minute * 60 + t.second;
  }

  bool KindFolder(const RecordRoot& root, const Kind& kind) {
    const std::string folder = root.mountPoint + "/Record/" + kind.folder;
    DirPtr dir(opendir(folder.c_str()));
    // An unopenable kind folder skips only this kind, not the walk.
    if (!dir) return true;  // no such folder: nothing to find there
    while (const dirent* e = readdir(dir.get())) {
      if (Stopped()) return false;
      if (IsDots(e->d_name) || !IsType(dirfd(dir.get()), e, DT_DIR, S_IFDIR)) continue;
      int y = 0, m = 0, d = 0;
      if (!ReadDayFolder(e->d_name, &y, &m, &d)) continue;
      const int64_t day = DayKey(y, m, d);
      if (day < firstDay_ || day > lastDay_) continue;
      if (!DayFolder(root, kind, folder, dirfd(dir.get()), e->d_name)) return false;
    }
    return true;
  }

  bool DayFolder(const RecordRoot& root, const Kind& kind, const std::string& kindFolder, int kindFd,
                 const char* dayName) {
    // Opened relative to the kind folder's descriptor and without following links, so a day folder
    // replaced by a link after readdir is not entered.
    const int fd = openat(kindFd, dayName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;
    DirPtr dir(fdopendir(fd));
    if (!dir) {
      close(fd);
      return true;
    }
    const std::string dayPath = kindFolder + "/" + dayName;
    while (const dirent* e = readdir(dir.get())) {
      if (Stopped()) return false;
      const std::string name = e->d_name;
      if (IsDots(e->d_name) || !HasRecordExtension(name)) continue;
      uint32_t channel = 0;
      if (!ReadChannel(name, &channel)) continue;
      if (filter_.channel != 0 && channel != filter_.channel) continue;
      if (!NameMatches(name)) continue;
      struct statx sx {};
      // Asked of the day folder's descriptor without following links; links and other entries that
      // are not regular files are skipped.
      if (statx(fd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0 ||
          !S_ISREG(sx.stx_mode)) {
        continue;
      }
      int64_t startEpoch = 0;
      int64_t startWall = 0;
      DateTimeFields named;
      if (ReadStartTime(name, &named)) {
        startWall = WallSeconds(named);
        if (!InSpan(span_, startWall)) continue;
        startEpoch = EpochOfLocal(named);
      } else {
        // No start time in the name: birth time when the file system reports it, else modification
        // time, checked as a record time before its local wall-clock value meets the span.
        startEpoch = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
        if (!IsValidRecordTime(startEpoch)) continue;
        startWall = WallSeconds(LocalFromEpoch(startEpoch));
        if (!InSpan(span_, startWall)) continue;
      }
      FoundRecord found;
      found.letter = root.letter;
      found.localPath = dayPath + "/" + name;
      found.drivePath = std::string(1, root.letter) + ":\\Record\\" + kind.folder + "\\" + dayName + "\\" + name;
      found.entry.fileType = kind.fileType;
      found.entry.remote = 0;
      found.entry.channel = channel;
      found.entry.start = startEpoch;
      // The end is the file's modification time, whichever source gave the start.
      found.entry.end = sx.stx_mtime.tv_sec;
      found.entry.size = static_cast<uint32_t>(sx.stx_size);
      if (!HasValidRecordTimes(found.entry)) continue;
      // A false from the sink ends the whole search, not just this folder.
      if (!found_(found)) return false;
    }
    return true;
  }

  // Held by reference: the filter, stop check and sink must outlive the walker, as they do inside
  // SearchRecordRoots.
  const RecordSearchFilter& filter_;
  const std::string lowerText_;
  const StopCheck& stop_;
  const FoundSink& found_;
  const int64_t firstDay_;
  const int64_t lastDay_;
  const TimeSpan span_;
  std::unordered_map<int64_t, int64_t> hourStarts_;  // wall-clock hour -> its epoch second
};

}  // namespace

RecordSearchFilter FilterFromQuery(const RecQueryRequest& q) {
  RecordSearchFilter f;
  f.mode = q.mode;
  f.fileType = q.fileType;
  f.channel = q.channel;
  f.text = q.text;
  f.exactMatch = q.exactMatch != 0;
  f.start = q.start;
  // A status of 0 marks a valid date; any other marks it not given, which for the end lets nothing
  // pass.
  f.startValid = q.startStatus == 0;
  f.end = q.end;
  f.endValid = q.endStatus == 0;
  return f;
}

std::vector<RecordRoot> RootsOfLetters(char first, char last) {
  const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  first = upper(first);
  // Both letter bounds are inclusive after case folding; a first letter after the last gives no
  // roots.
  last = upper(last);
  std::vector<RecordRoot> roots;
  for (const RecordRoot& r : ListRecordRoots())
    if (r.letter >= first && r.letter <= last) roots.push_back(r);
  return roots;
}

bool SearchRecordRoots(const RecordSearchFilter& filter, const std::vector<RecordRoot>& roots, const StopCheck& stop,
                       const FoundSink& found) {
  // One walker serves every root, so the hour cache is shared; roots are searched in the order
  // given.
  Walker walker(filter, stop, found);
  for (const RecordRoot& root : roots)
    if (!walker.Root(root)) return false;
  return true;
}

}  // namespace vimra::records
