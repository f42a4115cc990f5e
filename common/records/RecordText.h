// Texts and dates as the record-server protocol carries them: UTF-16 text
// fields of fixed size, and OLE automation dates (days since 30 December
// 1899 as a double, the fraction the time of day), next to the UTF-8 texts
// and broken-down local times the rest of the suite uses.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vimra::records {

// Invalid UTF-8 bytes and lone surrogates become U+FFFD; nothing fails.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Writes `text` into a field of `units` UTF-16 code units (little-endian),
// always leaving room for the terminating NUL: at most units - 1 code units
// are kept, never half a surrogate pair. The rest of the field is zero.
void PutWideField(uint8_t* field, size_t units, std::string_view text);
// Reads a field of `units` code units up to its first NUL; a field without
// one ends after units - 1 code units, as if its last unit were the NUL.
std::string GetWideField(const uint8_t* field, size_t units);
// The number of UTF-16 code units of `text`.
size_t Utf16Length(std::string_view text);

// A calendar date and time of day, as a wall clock shows it.
struct DateTimeFields {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

bool IsValidDate(int year, int month, int day);
bool IsValidDateTime(const DateTimeFields& t);

// OLE automation dates cover the years 100 to 9999. Before 30 December 1899
// the integer part counts days back while the fraction still counts the time
// forward (-1.25 is 29 December 1899, 06:00).
double OleDateFromFields(const DateTimeFields& t);
// Rounded to the nearest second. False for a value outside the range or not
// a number.
bool FieldsFromOleDate(double date, DateTimeFields* t);

// Seconds of the fields counted as if they were UTC: a total order of wall
// clock readings that needs no time zone, used to compare local times.
int64_t WallSeconds(const DateTimeFields& t);
// Local time of the process time zone to seconds since 1970 (UTC) and back.
// A time whose local year falls outside 1 to 9999 gives all-zero fields,
// which are no valid date.
int64_t EpochFromLocal(const DateTimeFields& t);
DateTimeFields LocalFromEpoch(int64_t secondsSince1970);

}  // namespace vimra::records
