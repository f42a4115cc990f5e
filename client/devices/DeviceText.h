// Character counts and cuts of UTF-8 texts, for the limits that the device
// code and its stores put on texts (characters, not bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vimra {

// Characters of a UTF-8 text: every byte but the continuation bytes starts one.
inline size_t Utf8Chars(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `maxChars` characters, never cutting one in two.
inline std::string Utf8Prefix(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == maxChars) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

}  // namespace vimra
