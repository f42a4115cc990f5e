/*
 * Splits an in-memory text into lines and picks "@"-prefixed integers out of a line. A LineReader
 * is set up by LineReaderInit and may be counted with LineReaderCount, which rewinds it. It is
 * then walked line by line with LineReaderNext, which advances the position only after a line has
 * been copied. ScanAtNumbers and FindMessageEnd work on plain buffers and share no state with the
 * reader.
 */
#include "LineReader.h"

#include <cstring>
#include <string_view>

namespace vimra {

void LineReaderInit(LineReader* reader, const char* text) {
  reader->text = text;
  reader->position = 0;
  reader->length = text ? std::strlen(text) : 0;
}

int LineReaderCount(LineReader* reader) {
  reader->position = 0;
  if (!reader->text || reader->length == 0) return 0;
  int lines = 0;
  for (size_t i = 0; i < reader->length; ++i)
    if (reader->text[i] == '\n') ++lines;
  // A last piece without a line feed still counts: "a\nb" has one feed and gives 2.
  if (reader->text[reader->length - 1] != '\n') ++lines;
  return lines;
}

int LineReaderNext(LineReader* reader, char* buffer, size_t bufferSize) {
  if (!reader->text || reader->position >= reader->length) return 0;
  const char* start = reader->text + reader->position;
  const size_t left = reader->length - reader->position;
  const void* feed = std::memchr(start, '\n', left);
  // The length includes the line feed when there is one.
  const size_t lineLength = feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) + 1 : left;
  // The NUL needs one more byte: "OK\n" is 3 bytes and needs bufferSize 4.
  if (!buffer || lineLength >= bufferSize) return 0;
  std::memcpy(buffer, start, lineLength);
  buffer[lineLength] = '\0';
  reader->position += lineLength;
  return 1;
}

int ScanAtNumbers(const char* line, int32_t* values, int count) {
  if (!line) return 0;
  const char* p = line;
  int read = 0;
  while (read < count) {
    if (*p != '@') break;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // A bare "@" or "@-" ends the scan: "@1@2@\n" gives 2.
    if (*p < '0' || *p > '9') break;
    // One more than INT32_MAX is the magnitude of INT32_MIN.
    const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX};
    int64_t magnitude = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
      magnitude = magnitude * 10 + (*p - '0');
      // Checked after each digit, so the magnitude stays well within int64_t; "-2147483648"
      // passes, while "2147483648" stops the scan.
      if (magnitude > limit) {
        overflow = true;
        break;
      }
    }
    if (overflow) break;
    values[read++] = static_cast<int32_t>(negative ? -magnitude : magnitude);
  }
  return read;
}

size_t FindMessageEnd(const char* text, size_t length) {
  const std::string_view view(text, length);
  constexpr std::string_view kEnd = "END\n";
  for (size_t pos = view.find(kEnd); pos != std::string_view::npos; pos = view.find(kEnd, pos + 1)) {
    // Only an END at the start of the text or right after a line feed counts, so "XEND\n" does
    // not; "OK\nEND\n" gives 7.
    if (pos == 0 || view[pos - 1] == '\n') return pos + kEnd.size();
  }
  return 0;
}

}  // namespace vimra
