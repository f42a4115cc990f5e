// Texts that devices send: UTF-8 when the bytes are valid UTF-8, else GBK
// (the code page of the devices' Chinese firmware), always UTF-8 inside.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vimra::search {

bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text: unchanged when valid UTF-8, else decoded as GBK;
// a byte that is not GBK either becomes U+FFFD.
std::string DeviceTextToUtf8(std::string_view bytes);

// The text of a fixed field: up to its first NUL, never past `size` bytes.
std::string FieldText(const uint8_t* field, size_t size);

// The longest start of a UTF-8 text that fits `maxBytes` without cutting a
// character in two.
std::string Utf8Prefix(std::string_view text, size_t maxBytes);

}  // namespace vimra::search
