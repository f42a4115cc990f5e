// Validity of UTF-8 text from files, peers and devices, before it becomes a
// name or a path; character counts and cuts for the limits that stores put
// on texts (characters, not bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vimra {

// The length in bytes of the longest prefix of `text` that is well-formed
// UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
inline size_t Utf8ValidLength(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (i + len > text.size()) return i;
    for (size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return i;
    }
    i += len;
  }
  return i;
}

inline bool IsValidUtf8(std::string_view text) { return Utf8ValidLength(text) == text.size(); }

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
