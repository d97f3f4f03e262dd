#pragma once
// Cryptographic helpers on OpenSSL's libcrypto. Byte strings are std::string
// (raw bytes); nothing here throws. Random bytes, SHA-256 and hex come from
// engine/data/Digest.h, where the voyage model can reach them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/Digest.h"

namespace engine::crypto {

// HMAC-SHA256: 32 raw bytes.
std::string hmac_sha256(std::string_view key, std::string_view data);

// Standard base64 with padding; decode refuses anything that is not
// canonical base64 (wrong alphabet, bad padding, white space).
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);
// URL-safe base64 ("-" and "_") without padding; decode refuses padding.
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

// Compares in time that depends only on the lengths, never on where the
// texts differ (for secrets, signatures and token digests).
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace engine::crypto
