#include "PlayerInputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "ByteOrder.h"
#include "Ipc.h"
#include "Profile.h"
#include "RecordText.h"

namespace vimra::replayer {

namespace {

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
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == "h264";
}

}  // namespace

std::string BuildCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.find('"') != std::string::npos) continue;
    if (i == 0) {
      line = arg;
    } else if (!arg.empty() && arg[0] == '-') {
      line += " " + arg;
    } else {
      line += " \"" + arg + "\"";
    }
  }
  return line;
}

std::vector<std::string> TokenizeCommandLine(const std::string& line) {
  std::vector<std::string> tokens;
  size_t quote = line.find('"');
  if (quote != 0) tokens.push_back(line.substr(0, quote));
  while (quote != std::string::npos) {
    const size_t close = line.find('"', quote + 1);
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
    if (i == 3) break;
  }
  return files;
}

bool HasSoft(const std::string& line) { return line.find("Soft") != std::string::npos; }

std::string SoftDeviceName(const std::string& line) {
  const size_t at = line.find("Soft");
  if (at == std::string::npos || at + 5 > line.size()) return {};
  std::string name = line.substr(at + 5);
  return name == "Soft" ? std::string() : name;
}

RecServerInfo DecodeRecServerInfo(const std::string& bytes) {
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  uint8_t block[kSharedBlockSize];
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            static_cast<size_t>(st.st_size) >= sizeof block;
  size_t got = 0;
  while (ok && got < sizeof block) {
    const ssize_t n = ::read(fd, block + got, sizeof block - got);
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
  return SaveFileAtomically(path, std::string_view(reinterpret_cast<const char*>(block), sizeof block), 0600, false);
}

}  // namespace vimra::replayer
