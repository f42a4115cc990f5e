// The broadcast tool's files in the program folder: "Broadcast.dat" (the
// broadcast list kept between runs), "custom.ini" (each device's broadcast
// flag, for outside readers) and its settings in "config.ini".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vimra::herald {

// "Broadcast.dat": 500 little-endian 32-bit device ids, 2000 bytes; the
// list ends at the first 0 or after 500 ids.
inline constexpr size_t kBroadcastIds = 500;

std::string BroadcastDatPath();
std::string CustomIniPath();
std::string ConfigIniPath();

// The ids of the file: always 500 entries, those the file does not hold
// (missing, shorter) are 0.
std::vector<uint32_t> ReadBroadcastIds(const std::string& path);
// True when `id` stands in the table before its first 0.
bool IsListedId(const std::vector<uint32_t>& table, uint32_t id);
// Writes the first 500 ids, then zeros, 2000 bytes in all; the file is
// replaced in one step. False when it cannot be written.
bool WriteBroadcastIds(const std::string& path, const std::vector<uint32_t>& ids);

// custom.ini [key] "audiocast" = "1" (in the list) or "0" (removed).
bool WriteAudiocast(const std::string& path, const std::string& key, bool inList);

// config.ini [STRING] "broadcast" (at most 255 characters): the window
// title; nothing when the key is missing or empty.
std::optional<std::string> TitleFromIni(const std::string& configIni);

// The thread locale that config.ini [LANG] "plang" and "slang" ask for:
// slang x 1024 + plang when both are there and name a valid locale
// (primary language and sub-language not 0), 1033 when they do not;
// nothing without them.
std::optional<int> ThreadLocaleFromIni(const std::string& configIni);

}  // namespace vimra::herald
