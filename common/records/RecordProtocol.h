// The record-server protocol: the messages between a record player and a
// record file server, over TCP, all little-endian.
//
//   every message:  RecMsgHeader {u32 payload length, u32 command} + payload
//   99  query       player -> server, RecQueryRequest (812 bytes)
//   100 download    player -> server, RecDownloadRequest (516 bytes); answered
//                   without a header: u32 file size, then exactly that many
//                   bytes (size 0: refused or missing)
//   102 result      server -> player, one RecFileEntry (552 bytes)
//   103 end         server -> player, no payload: the query's results are done
//   87  cancel      player -> server, no payload: stop the running query
//
// Texts travel as UTF-16 in fixed fields, NUL-terminated inside the field;
// in memory they are UTF-8. A received field without a NUL is cut one unit
// before its end. Every payload length a peer announces is checked against
// kRecMaxPayload before anything is read or skipped.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vimra::records {

inline constexpr uint32_t REC_CMD_QUERY = 99;
inline constexpr uint32_t REC_CMD_DOWNLOAD = 100;
inline constexpr uint32_t REC_CMD_RESULT = 102;
inline constexpr uint32_t REC_CMD_END = 103;
inline constexpr uint32_t REC_CMD_CANCEL = 87;

inline constexpr size_t kRecMsgHeaderSize = 8;
inline constexpr size_t kRecQueryRequestSize = 812;
inline constexpr size_t kRecFileEntrySize = 552;
inline constexpr size_t kRecDownloadRequestSize = 516;

// Text field sizes in UTF-16 code units, terminator included.
inline constexpr size_t kRecQueryTextUnits = 128;
inline constexpr size_t kRecEntryPathUnits = 260;
inline constexpr size_t kRecDownloadPathUnits = 256;

// No message of the protocol is longer; a larger announced payload means
// the stream is out of step, and the connection is given up.
inline constexpr uint32_t kRecMaxPayload = 64 * 1024;

struct RecMsgHeader {
  uint32_t length = 0;  // payload bytes, the header not counted
  uint32_t command = 0;
};
std::array<uint8_t, kRecMsgHeaderSize> EncodeRecMsgHeader(const RecMsgHeader& header);
RecMsgHeader DecodeRecMsgHeader(const uint8_t* bytes);

// Search modes and file types of a query.
inline constexpr uint32_t kSearchByName = 0;
inline constexpr uint32_t kSearchByAddress = 1;
inline constexpr uint32_t kFileTypeAll = 0;
inline constexpr uint32_t kFileTypeNormal = 1;
inline constexpr uint32_t kFileTypeAlarm = 2;

struct RecQueryRequest {
  uint32_t mode = kSearchByName;
  uint32_t fileType = kFileTypeAll;
  uint32_t channel = 0;      // 0 all, else the channel a file must carry
  double start = 0;          // OLE automation date, local time
  uint32_t startStatus = 0;  // 0 valid
  double end = 0;
  uint32_t endStatus = 0;
  uint32_t clientTag = 0;
  uint32_t exactMatch = 0;  // 1 equal, 0 contained
  std::string text;         // device name or address; empty for all (at most 127 UTF-16 units go out)
};
std::array<uint8_t, kRecQueryRequestSize> EncodeRecQueryRequest(const RecQueryRequest& request);
RecQueryRequest DecodeRecQueryRequest(const uint8_t* bytes);
// Header {812, 99} and the request: the 820 bytes that go out in one send.
std::vector<uint8_t> BuildQueryMessage(const RecQueryRequest& request);

// One record file. Also the form in which searches hand rows to the player.
struct RecFileEntry {
  std::string path;       // at most 259 UTF-16 units go out
  uint32_t fileType = 0;  // 1 normal, any other value alarm
  uint32_t remote = 0;    // 0 a local file, 1 a file on a server
  uint32_t channel = 0;
  int64_t start = 0;  // seconds since 1970 UTC
  int64_t end = 0;
  uint32_t size = 0;  // bytes (low 32 bits)
};
std::array<uint8_t, kRecFileEntrySize> EncodeRecFileEntry(const RecFileEntry& entry);
RecFileEntry DecodeRecFileEntry(const uint8_t* bytes);

// Record times lie in the years 1970 to 9999 (UTC). An entry whose start or
// end lies outside them is a bad entry: lists and calendars leave it out.
inline constexpr int64_t kRecLatestTime = 253402300799;  // 9999-12-31 23:59:59 UTC
bool IsValidRecordTime(int64_t secondsSince1970);
bool HasValidRecordTimes(const RecFileEntry& entry);

struct RecDownloadRequest {
  uint32_t clientTag = 0;
  std::string path;  // the server's path from an entry (at most 255 UTF-16 units go out)
};
std::array<uint8_t, kRecDownloadRequestSize> EncodeRecDownloadRequest(const RecDownloadRequest& request);
RecDownloadRequest DecodeRecDownloadRequest(const uint8_t* bytes);

}  // namespace vimra::records
