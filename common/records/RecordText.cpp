/*
 * Converts between UTF-8 and UTF-16, packs text into fixed fields, and does calendar arithmetic.
 * That arithmetic covers day counts, OLE dates, wall-clock seconds and the process's local time.
 * UTF-8 is decoded one code point at a time by NextCodePoint and encoded by AppendUtf8, which both
 * conversions and the field helpers build on. DaysFromCivil and CivilFromDays are inverses on a
 * day count from 1970. The OLE conversions shift that count by the epoch's day number, and
 * WallSeconds uses it directly.
 */
#include "RecordText.h"

#include <cmath>
#include <ctime>

#include "ByteOrder.h"

namespace vimra::records {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Days from 1970-01-01 to the proleptic Gregorian date (negative before).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counting the year from March puts the leap day at its end, so the month offsets before it
  // never change. For example, (1970,1,1) gives 0, (1970,3,1) gives 59, and (1969,12,31) gives -1.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// This is the inverse of DaysFromCivil: 0 gives 1970-01-01 and 59 gives 1970-03-01.
void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (m <= 2));
  *month = m;
  *day = d;
}

// The value is negative because the OLE epoch lies before 1970. Subtracting it turns a day count
// from 1970 into an OLE day number.
const int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);

// Decodes one code point at text[*i], advancing *i; invalid sequences give
// U+FFFD and consume one byte.
char32_t NextCodePoint(std::string_view text, size_t* i) {
  // Bytes are read unsigned so that the lead-byte masks work for bytes of 0x80 and above.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(*i);
  if (b0 < 0x80) {
    ++*i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte sets the sequence length and the smallest value that length may encode. C0 80
  // decodes to 0, which is below 0x80, so this overlong form gives U+FFFD.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    // Only the bad byte is consumed, so the bytes after it are decoded anew.
    ++*i;
    return kReplacement;
  }
  // A sequence cut short by the end of the text gives one U+FFFD, and decoding resumes at the next
  // byte.
  if (*i + extra >= text.size()) {
    ++*i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(*i + k);
    if ((b & 0xC0) != 0x80) {
      ++*i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Surrogate code points and values past U+10FFFF are rejected like overlong forms.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*i;
    return kReplacement;
  }
  *i += extra + 1;
  return cp;
}

void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // One unit per byte is an upper bound, so reserving it avoids any regrowth.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, &i);
    if (cp >= 0x10000) {
      // Characters beyond U+FFFF become a pair: U+1F600 gives D83D DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // Only a high unit directly followed by a low unit forms one code point. Any other surrogate
    // unit becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(&out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(&out, kReplacement);
    } else {
      AppendUtf8(&out, u);
    }
  }
  return out;
}

size_t Utf16Length(std::string_view text) { return Utf8ToUtf16(text).size(); }

void PutWideField(uint8_t* field, size_t units, std::string_view text) {
  std::u16string wide = Utf8ToUtf16(text);
  // keep is at most units - 1, so at least the last unit is written as 0. For example, a text of
  // 200 units in a 128-unit field keeps 127. A field of 0 units writes nothing.
  size_t keep = units > 0 ? std::min(wide.size(), units - 1) : 0;
  // A high surrogate whose partner was cut off would stand alone.
  if (keep > 0 && keep < wide.size() && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
  for (size_t i = 0; i < units; ++i) PutLe16(field + 2 * i, i < keep ? wide[i] : 0);
}

std::string GetWideField(const uint8_t* field, size_t units) {
  std::u16string wide;
  // The loop stops before the last unit, so a field without a NUL yields units - 1 units.
  for (size_t i = 0; i + 1 < units; ++i) {
    const char16_t u = GetLe16(field + 2 * i);
    if (u == 0) break;
    wide.push_back(u);
  }
  return Utf16ToUtf8(wide);
}

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This is the Gregorian rule: 1900-02-29 fails and 2000-02-29 passes.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsValidDateTime(const DateTimeFields& t) {
  return IsValidDate(t.year, t.month, t.day) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
         t.second >= 0 && t.second < 60;
}

double OleDateFromFields(const DateTimeFields& t) {
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) - kOleEpochDays;
  // The time of day becomes a fraction: 06:00 gives 0.25.
  const double fraction = (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
  // Before the epoch the fraction is subtracted, so 29 December 1899 at 06:00 has days = -1 and
  // yields -1.25.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

bool FieldsFromOleDate(double date, DateTimeFields* t) {
  // The bounds are the ends of the year 100 to 9999 range. Non-finite values are turned away
  // before any cast.
  if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0) return false;
  const double whole = std::trunc(date);
  int64_t days = static_cast<int64_t>(whole);
  // fabs is needed because negative dates still carry the time as a positive fraction. Rounding
  // can reach 86400, and that is carried into the next day: 0.9999999 becomes 31 December 1899 at
  // 00:00:00.
  int64_t timeOfDay = std::llround(std::fabs(date - whole) * 86400.0);
  if (timeOfDay >= 86400) {
    timeOfDay -= 86400;
    ++days;
  }
  CivilFromDays(days + kOleEpochDays, &t->year, &t->month, &t->day);
  t->hour = static_cast<int>(timeOfDay / 3600);
  t->minute = static_cast<int>(timeOfDay / 60 % 60);
  t->second = static_cast<int>(timeOfDay % 60);
  return true;
}

int64_t WallSeconds(const DateTimeFields& t) {
  // For example, 1970-01-02 00:00:05 gives 86405.
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

int64_t EpochFromLocal(const DateTimeFields& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // With -1, mktime decides itself whether daylight saving time applies. mktime returns -1 when
  // the time cannot be represented.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

DateTimeFields LocalFromEpoch(int64_t secondsSince1970) {
  const std::time_t when = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  // Far from now the year no longer fits (tm_year + 1900 overflows near
  // year 2^31) or the call gives up: no reading then.
  if (!localtime_r(&when, &tm) || tm.tm_year < 1 - 1900 || tm.tm_year > 9999 - 1900) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace vimra::records
