// The relay host's use of the system database: its settings ([Castline],
// one row, the last row read wins), the engine's look-ups between source
// ids and devices ([Device]), and the device text of the source list.
//
// Threads: the engine calls the look-up on its own threads while the
// window reads and writes on the user-interface thread; every use of the
// system connection goes through DatabaseLock, held for the whole query.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "Castline.h"
#include "HostSettings.h"

namespace vimra::relay {

std::mutex& DatabaseLock();

// Opens the system database, up to 12 attempts; when they all fail, `show`
// gets "connect database failed" and why.
bool OpenRelayDatabase(const std::function<void(const std::string& text)>& show);

struct RelaySettings {
  std::string listenIp;
  int rtspPort = 554;
  int transPerChannel = 10;
};
using hosts::SettingsRead;
SettingsRead ReadRelaySettings(RelaySettings* settings);
// Updates every row. False when the database refuses.
bool WriteRelaySettings(const RelaySettings& settings);

// The engine's look-up (a TransmitQueryCallback); always 1.
//  - mode 0: the device row of the source (ID = source / 10 * 10): host,
//    RTSP port, user, password, and the channel: ChannelNum, plus 4 when
//    the source is the device's second stream;
//  - mode 1: the source of the device with that host, RTSP port and
//    ChannelNum = channel % 4, not a video server itself: its ID plus
//    channel - channel % 4. A host holding a quote, CR or LF matches
//    nothing;
//  - other modes: the found flag is left alone.
int32_t QueryDevice(int32_t sourceId, castline::TransmitQueryInfo* info, int32_t mode, int32_t* found);

// "Name  (Host)" of the source's device; false when it has no row.
bool SourceDeviceText(int32_t sourceId, std::string* text);

}  // namespace vimra::relay
