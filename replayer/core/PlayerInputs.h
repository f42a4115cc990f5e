// What reaches the record player from outside: its command line, the copied
// data blocks of an outside controller (record server settings, the client
// tag) and the shared block "OVPLAYER" with a file to play.
//
// The command line keeps the form the player has always parsed: the
// program, then quoted file names and unquoted options ("-Soft",
// "-Soft-<device name>"). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vimra::replayer {

// The command line text of the program's arguments: the program name (in
// double quotes when it holds a blank), then each argument after a blank,
// options (starting with "-") as they are and the others (files) in double
// quotes. An argument holding a double quote cannot be written so and is
// left out.
std::string BuildCommandLine(const std::vector<std::string>& args);

// Token 0 is the text before the first double quote when that quote is not
// the first character (the whole text when there is none); then every text
// between a pair of quotes (first and second, third and fourth, ...). Text
// between quoted parts is ignored.
std::vector<std::string> TokenizeCommandLine(const std::string& line);

// The tokens to play, in order: those whose last four characters are
// "h264" in any case; the walk stops after such a token at position 3.
std::vector<std::string> FilesToPlay(const std::vector<std::string>& tokens);

// The argument "-Soft" or "-Soft-<device name>": started by the client.
// "Soft" in the program's path or in a file's is no switch.
bool HasSoft(const std::string& line);
// The device name of "-Soft-<name>": the text after "-Soft-" up to the
// end; empty when there is none or it is "Soft".
std::string SoftDeviceName(const std::string& line);

// ---- Copied data ---------------------------------------------------------------

inline constexpr size_t kRecServerInfoSize = 2068;

// The record server settings an outside controller hands over (2068 bytes,
// little-endian, UTF-16 texts).
struct RecServerInfo {
  std::string deviceName;
  std::string deviceAddress;
  uint32_t channel = 0;  // 0-based; the channel count with wholeDevice
  std::string serverAddress;
  std::string mappedAddress;  // empty when there is none
  uint32_t port = 0;
  uint32_t select = 0;       // 1: make it the current server and device
  uint32_t kind = 0;         // 2: the device has no channel choice
  uint32_t wholeDevice = 0;  // 1: the block names the whole device
};

// At most 2068 bytes are taken, a shorter block reads as zero-filled; every
// text ends at its field's end even without a terminator.
RecServerInfo DecodeRecServerInfo(const std::string& bytes);
std::string EncodeRecServerInfo(const RecServerInfo& info);

// The first four bytes, little-endian; the bytes a shorter block lacks read
// as 0xFF. Nothing for an empty block.
std::optional<uint32_t> DecodeClientTag(const std::string& bytes);

// ---- The shared block "OVPLAYER" -------------------------------------------------

inline constexpr size_t kSharedBlockSize = 528;
inline constexpr size_t kSharedPathOffset = 8;
inline constexpr size_t kSharedPathUnits = 260;

// The block: a file only this user can reach in the user's runtime folder
// (platform/ipc). Empty when the folder cannot be used.
std::string SharedBlockPath();
// The record file path of the block: UTF-16 at byte 8 in a field of 260
// units, ending at the first NUL or, without one, at the field's end. Nothing when the block does
// not exist, is not this user's plain file or is shorter than 528 bytes.
std::optional<std::string> ReadSharedBlock(const std::string& path);
// Writes a block naming `file` (the controller's side; tests).
bool WriteSharedBlock(const std::string& path, const std::string& file);

}  // namespace vimra::replayer
