// Readers of the names that the recorder gives record files and folders:
//
//   <root>/Record/{Normal,Alarm}/<year>-<month>-<day>/
//       <device name>(<host>_<rtsp port>)_<channel>_<YYYY>_<MM>_<DD>_<hh>_<mm>_<ss>.h264
//
// for example "Front door(10.1.1.20_554)_12_2012_05_01_10_20_30.h264" in
// "2012-05-01". Names that do not follow the pattern fail to read; the
// searches skip them. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "RecordText.h"

namespace vimra::records {

// The text before the last "(". Fails without "(".
bool ReadDeviceName(std::string_view fileName, std::string* name);
// The text after the last "(" up to the first "_" that lies at least four
// characters after that "(". Fails without "(" or such a "_".
bool ReadDeviceAddress(std::string_view fileName, std::string* address);
// The number between the first "_" after the last ")" and the next "_"
// (its leading digits; none give 0). Fails without ")" or with fewer than
// two "_" after it.
bool ReadChannel(std::string_view fileName, uint32_t* channel);
// Year, month and day of a day folder: the number before the first "-", the
// number between the first and the second "-" (0 when there is no second),
// the number after the last "-". Fails without "-", with a part longer than
// nine characters, or when the three make no calendar date ("2012-05" gives
// month 0 and fails).
bool ReadDayFolder(std::string_view folderName, int* year, int* month, int* day);
// The start time that the recorder writes as the name's last nineteen
// characters before the extension. Fails when they are not a valid time.
bool ReadStartTime(std::string_view fileName, DateTimeFields* start);

// True when the name ends in ".h264", in any case.
bool HasRecordExtension(std::string_view fileName);

}  // namespace vimra::records
