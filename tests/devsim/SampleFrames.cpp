#include "SampleFrames.h"

#include <cstdint>

namespace vimra::devsim {

namespace {

// Offsets of every 00 00 01 start code (the byte after the 01 is the
// header), each moved back over one leading zero byte when there is one, so
// that 4-byte start codes stay whole.
struct StartCode {
  size_t begin;   // first byte of the start code
  size_t header;  // first byte after it
};

std::vector<StartCode> FindStartCodes(const std::string& s) {
  std::vector<StartCode> out;
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      const size_t begin = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      out.push_back({begin, i + 3});
      i += 2;
    }
  }
  return out;
}

// Cuts `s` before the start codes for which `startsFrame(code, hasContent)`
// says so; `hasContent` tells whether the frame so far holds a picture.
template <typename StartsFrame, typename IsPicture>
std::vector<std::string> Cut(const std::string& s, StartsFrame startsFrame, IsPicture isPicture) {
  std::vector<std::string> frames;
  const std::vector<StartCode> codes = FindStartCodes(s);
  size_t frameBegin = codes.empty() ? s.size() : codes.front().begin;
  bool hasPicture = false;
  for (const StartCode& c : codes) {
    if (c.header >= s.size()) break;
    const auto header = static_cast<uint8_t>(s[c.header]);
    const uint8_t next = c.header + 1 < s.size() ? static_cast<uint8_t>(s[c.header + 1]) : 0;
    if (hasPicture && startsFrame(header, next)) {
      frames.push_back(s.substr(frameBegin, c.begin - frameBegin));
      frameBegin = c.begin;
      hasPicture = false;
    }
    if (isPicture(header)) hasPicture = true;
  }
  if (frameBegin < s.size()) frames.push_back(s.substr(frameBegin));
  return frames;
}

}  // namespace

std::vector<std::string> SplitH264Frames(const std::string& stream) {
  return Cut(
      stream,
      [](uint8_t header, uint8_t next) {
        const int type = header & 0x1F;
        if (type == 6 || type == 7 || type == 8 || type == 9) return true;
        // A slice whose first_mb_in_slice is 0 (exp-Golomb "1") begins a picture.
        return (type == 1 || type == 5) && (next & 0x80) != 0;
      },
      [](uint8_t header) {
        const int type = header & 0x1F;
        return type == 1 || type == 5;
      });
}

std::vector<std::string> SplitJpegFrames(const std::string& stream) {
  std::vector<std::string> frames;
  size_t begin = stream.find("\xFF\xD8\xFF");
  while (begin != std::string::npos) {
    const size_t next = stream.find("\xFF\xD8\xFF", begin + 3);
    frames.push_back(stream.substr(begin, next == std::string::npos ? std::string::npos : next - begin));
    begin = next;
  }
  return frames;
}

std::vector<std::string> SplitMpeg4Frames(const std::string& stream) {
  return Cut(
      stream, [](uint8_t, uint8_t) { return true; },
      [](uint8_t header) { return header == 0xB6; });
}

}  // namespace vimra::devsim
