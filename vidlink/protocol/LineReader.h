// The line splitter of "MCTP/1.0" messages: a message is a first line, lines
// of integers each preceded by "@", and an "END" line, every line ended by a
// line feed. The stream library reads control replies and device events
// with it, and the broadcast tool its door, siren and power replies, so it
// depends on nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vimra {

// Walks a NUL-terminated text it does not own.
struct LineReader {
  const char* text = nullptr;
  size_t position = 0;
  size_t length = 0;
};

// Sets the reader on `text` (nullptr reads as an empty text).
void LineReaderInit(LineReader* reader, const char* text);

// The number of lines of the whole text: a line ends at a line feed, and a
// final piece without one counts as a line too; an empty text has none.
// Sets the position back to the start.
int LineReaderCount(LineReader* reader);

// Copies the next line, with its line feed when it has one, into `buffer`
// and NUL-terminates it; returns 1. Returns 0 at the end of the text, and
// also when the line and its NUL do not fit into `bufferSize` bytes: a cut
// line could read as other numbers, so it is not handed out and the
// position stays where it was.
int LineReaderNext(LineReader* reader, char* buffer, size_t bufferSize);

// Reads up to `count` numbers of the form "@<decimal>" from the start of
// `line`, as the request and event lines carry them ("@1@2@-3@\n"): each
// number is "@", optional blanks, an optional sign and at least one digit.
// Returns how many were read; reading stops at the first piece that does not
// match and at a number outside the 32-bit range, so an over-long number
// never passes as a different one.
int ScanAtNumbers(const char* line, int32_t* values, int count);

// The offset just past the first line "END\n" of the `length` bytes at
// `text` (the end of a whole message), or 0 when there is none yet.
size_t FindMessageEnd(const char* text, size_t length);

}  // namespace vimra
