/*
 * Builds and reads what the player gets from outside. It writes and splits the quoted command line
 * and finds the "-Soft" switch outside quoted text. It reads and writes fixed-size blocks whose
 * texts are UTF-16 fields and whose numbers are little-endian. The shared block is read only when
 * it is the user's own regular file of full size.
 */
#include "PlayerInputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "Ipc.h"
#include "Profile.h"
#include "RecordText.h"

namespace vimra::replayer {

namespace {

// The layout of the 2068-byte block: four 256-unit (512-byte) text fields and five 32-bit numbers,
// the last ending at byte 2068.
constexpr size_t kNameOffset = 0;
constexpr size_t kAddressOffset = 512;
constexpr size_t kChannelOffset = 1024;
constexpr size_t kServerOffset = 1028;
constexpr size_t kMappedOffset = 1540;
constexpr size_t kPortOffset = 2052;
constexpr size_t kSelectOffset = 2056;
constexpr size_t kKindOffset = 2060;
constexpr size_t kWholeOffset = 2064;
constexpr size_t kTextUnits = 256;

bool EndsWithH264(const std::string& token) {
  if (token.size() < 4) return false;
  std::string tail = token.substr(token.size() - 4);
  // The comparison ignores case, so "clip.H264" counts.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == "h264";
}

}  // namespace

std::string BuildCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument with a double quote would break the quoting, so it is skipped; this applies to
    // the program name too.
    if (arg.find('"') != std::string::npos) continue;
    if (i == 0) {
      // A program folder with a blank would run into the options.
      line = arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
    } else if (!arg.empty() && arg[0] == '-') {
      line += " " + arg;
    } else {
      // Example: {"/opt/my player", "a.h264", "-Soft"} gives "\"/opt/my player\" \"a.h264\"
      // -Soft".
      line += " \"" + arg + "\"";
    }
  }
  return line;
}

std::vector<std::string> TokenizeCommandLine(const std::string& line) {
  std::vector<std::string> tokens;
  size_t quote = line.find('"');
  // When there is no quote at all, find returns npos and the whole line becomes token 0; with a
  // leading quote no token 0 is added. For `prog "a.h264"` token 0 is "prog " with its blank.
  if (quote != 0) tokens.push_back(line.substr(0, quote));
  while (quote != std::string::npos) {
    const size_t close = line.find('"', quote + 1);
    // A final quote without a partner is dropped with the text after it.
    if (close == std::string::npos) break;
    tokens.push_back(line.substr(quote + 1, close - quote - 1));
    quote = line.find('"', close + 1);
  }
  return tokens;
}

std::vector<std::string> FilesToPlay(const std::vector<std::string>& tokens) {
  std::vector<std::string> files;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!EndsWithH264(tokens[i])) continue;
    files.push_back(tokens[i]);
    // The break is reached only when the token at index 3 itself ends in h264; a token there that
    // does not leaves the walk going.
    if (i == 3) break;
  }
  return files;
}

namespace {

constexpr char kSoft[] = "-Soft";
constexpr size_t kSoftLength = sizeof kSoft - 1;

// Where the options begin: behind the program, which is quoted when it
// holds a blank and otherwise ends at the first blank.
size_t OptionsStart(const std::string& line) {
  if (!line.empty() && line[0] == '"') {
    const size_t close = line.find('"', 1);
    // An unclosed program quote leaves no room for options.
    return close == std::string::npos ? line.size() : close + 1;
  }
  return std::min(line.find(' '), line.size());
}

// The start of the argument "-Soft" or "-Soft-<device name>": after a blank
// outside the program and the quoted files, and followed by the end, a
// blank or "-". "Soft" elsewhere (a folder, a file name) is no switch.
size_t SoftArgument(const std::string& line) {
  bool quoted = false;
  for (size_t i = OptionsStart(line); i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    // Blanks inside quoted files are skipped, so "C:/x/ -Soft.h264" in quotes is no switch.
    if (quoted || line[i] != ' ' || line.compare(i + 1, kSoftLength, kSoft) != 0) continue;
    const size_t after = i + 1 + kSoftLength;
    // The returned index is that of the '-'.
    if (after == line.size() || line[after] == ' ' || line[after] == '-') return i + 1;
  }
  return std::string::npos;
}

}  // namespace

bool HasSoft(const std::string& line) { return SoftArgument(line) != std::string::npos; }

std::string SoftDeviceName(const std::string& line) {
  const size_t at = SoftArgument(line);
  if (at == std::string::npos) return {};
  const size_t name = at + kSoftLength + 1;
  // The name must follow "-Soft-": a bare "-Soft" at the end runs past the line, and "-Soft " has
  // a blank in place of the '-'. For "... -Soft-Cam1" the name is "Cam1"; any text after it,
  // options included, is part of the name.
  if (name > line.size() || line[name - 1] != '-') return {};
  std::string text = line.substr(name);
  return text == "Soft" ? std::string() : text;
}

RecServerInfo DecodeRecServerInfo(const std::string& bytes) {
  // Zero-filling before a short copy gives missing fields empty texts and zero numbers.
  uint8_t block[kRecServerInfoSize] = {};
  std::memcpy(block, bytes.data(), std::min(bytes.size(), sizeof block));
  RecServerInfo info;
  info.deviceName = records::GetWideField(block + kNameOffset, kTextUnits);
  info.deviceAddress = records::GetWideField(block + kAddressOffset, kTextUnits);
  info.channel = GetLe32(block + kChannelOffset);
  info.serverAddress = records::GetWideField(block + kServerOffset, kTextUnits);
  info.mappedAddress = records::GetWideField(block + kMappedOffset, kTextUnits);
  info.port = GetLe32(block + kPortOffset);
  info.select = GetLe32(block + kSelectOffset);
  info.kind = GetLe32(block + kKindOffset);
  info.wholeDevice = GetLe32(block + kWholeOffset);
  return info;
}

std::string EncodeRecServerInfo(const RecServerInfo& info) {
  uint8_t block[kRecServerInfoSize] = {};
  records::PutWideField(block + kNameOffset, kTextUnits, info.deviceName);
  records::PutWideField(block + kAddressOffset, kTextUnits, info.deviceAddress);
  PutLe32(block + kChannelOffset, info.channel);
  records::PutWideField(block + kServerOffset, kTextUnits, info.serverAddress);
  records::PutWideField(block + kMappedOffset, kTextUnits, info.mappedAddress);
  PutLe32(block + kPortOffset, info.port);
  PutLe32(block + kSelectOffset, info.select);
  PutLe32(block + kKindOffset, info.kind);
  PutLe32(block + kWholeOffset, info.wholeDevice);
  return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

std::optional<uint32_t> DecodeClientTag(const std::string& bytes) {
  if (bytes.empty()) return std::nullopt;
  // Missing bytes read as 0xFF; two bytes 01 02 give 0xFFFF0201.
  uint8_t tag[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(tag, bytes.data(), std::min<size_t>(bytes.size(), 4));
  return GetLe32(tag);
}

std::string SharedBlockPath() {
  const std::string dir = ipc::RuntimeDir();
  return dir.empty() ? std::string() : dir + "/OVPLAYER";
}

std::optional<std::string> ReadSharedBlock(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO,
  // which the regular-file check below then rejects.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  uint8_t block[kSharedBlockSize];
  // The file must be a regular file, belong to the effective user and hold at least the whole
  // block.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            static_cast<size_t>(st.st_size) >= sizeof block;
  size_t got = 0;
  while (ok && got < sizeof block) {
    const ssize_t n = ::read(fd, block + got, sizeof block - got);
    // The loop handles short reads; an end of file or error before the whole block is read gives
    // no path.
    if (n <= 0)
      ok = false;
    else
      got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return records::GetWideField(block + kSharedPathOffset, kSharedPathUnits);
}

bool WriteSharedBlock(const std::string& path, const std::string& file) {
  uint8_t block[kSharedBlockSize] = {};
  records::PutWideField(block + kSharedPathOffset, kSharedPathUnits, file);
  // The block is written with mode 0600, owner only, the same rule ReadSharedBlock checks.
  return SaveFileAtomically(path, std::string_view(reinterpret_cast<const char*>(block), sizeof block), 0600, false);
}

}  // namespace vimra::replayer
