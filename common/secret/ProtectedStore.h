// The per-user protected store: a secret is sealed (libsodium secretbox,
// XSalsa20-Poly1305) with a key that lives in the user's configuration
// folder, readable by him alone. What it seals can be kept in files that
// others may read (config.ini); only the same user on the same machine
// opens it again, and any change to the sealed bytes is detected.
//
// Key file: $XDG_CONFIG_HOME/vimra/secret.key, else ~/.config/vimra/secret.key;
// 32 random bytes, mode 0600, made on the first Protect. A key file that
// others may read or that another user owns is not used: Protect and
// Unprotect then fail rather than trust a key that may be known.
//
// Any thread may call these; concurrent first uses agree on one key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vimra::secret {

// Where the key lives (whether or not it exists yet).
std::string KeyFilePath();

// Seals `plain`: a version byte, the 24-byte nonce and the box. nullopt when
// no usable key exists and none can be made.
std::optional<std::string> Protect(std::string_view plain);

// Opens what Protect sealed. nullopt for anything else: another key, a
// changed or cut value, a missing or untrusted key file.
std::optional<std::string> Unprotect(std::string_view sealed);

// The same as text for settings files: Protect's bytes in standard Base64
// (Base64Encode of the utilities), and back. UnprotectBase64 takes nothing
// but well-formed padded Base64.
std::optional<std::string> ProtectBase64(std::string_view plain);
std::optional<std::string> UnprotectBase64(std::string_view text);

}  // namespace vimra::secret
