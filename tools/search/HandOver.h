// The hand-over of chosen devices to the running client: one TCP connection
// to 127.0.0.1:5150 carrying up to 300 SearchDeviceRecords back to back and
// nothing else (no header, no count, no reply).
//
// SearchDeviceRecord, 112 bytes, little-endian: 0 IPv4 address (first octet
// in the most significant byte of the 32-bit value), 4 RTSP port, 8 kind,
// 9 channel count, 10 name (UTF-8, at most 99 bytes, NUL-terminated in 100),
// 110 1 when the name was made from the MAC address, 111 zero.
//
// Free functions; the hand-over blocks the calling thread for at most its
// time-outs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "WebRequest.h"

namespace vimra::search {

inline constexpr size_t kSearchRecordSize = 112;
inline constexpr size_t kMaxHandOverRecords = 300;
inline constexpr size_t kSearchRecordNameBytes = 99;
inline constexpr uint16_t kClientHandOverPort = 5150;

struct SearchDeviceRecord {
  uint32_t address = 0;
  uint32_t rtspPort = 0;
  uint8_t kind = 0;
  uint8_t channels = 0;
  std::string name;  // UTF-8
  bool nameFromMac = false;
};

// The record of a device-list row: the address from its address text, the
// port, kind and channels from its row value, its name, or, when it has
// none, the last 8 characters of its MAC text with "-" for ":" ("33-44-55").
SearchDeviceRecord RecordFromRow(const DeviceRow& row);
// The 112 bytes of a record; the name is cut to 99 bytes at a character
// boundary.
std::string EncodeSearchDeviceRecord(const SearchDeviceRecord& record);
// The records of the rows in order, at most 300 (later rows are left out).
std::string EncodeHandOver(const std::vector<const DeviceRow*>& rows);

enum class HandOverResult {
  kSent,
  kNotRunning,  // nothing, or another user's program, listens: "Client is not running!"
  kSendFailed,  // the send failed or timed out: "Client is  busying or not runing!"
};

// Connects to the client on the local host, checks that a program of this
// user listens there (another user's gets nothing: kNotRunning), sends the
// bytes in one go, ends the sending side and waits (at most the receive
// time-out) for the client to close the connection; nothing it sends is
// read as an answer. With no bytes the connection is made and closed the
// same way.
HandOverResult HandOverToClient(const std::string& bytes, uint16_t port = kClientHandOverPort,
                                const web::Timeouts& timeouts = {3000, 3000, 3000});
// The fixed English message of a result; null for kSent.
const char* HandOverMessage(HandOverResult result);

}  // namespace vimra::search
