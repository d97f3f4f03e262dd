#pragma once
// Cryptographic helpers on OpenSSL's libcrypto. Byte strings are std::string
// (raw bytes); nothing here throws.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::crypto {

// Cryptographically strong random bytes; false (buffer unspecified) when the
// generator could not deliver.
bool random_fill(void* out, size_t size);
std::optional<std::string> random_bytes(size_t size);

// SHA-256: 32 raw bytes, or 64 lower-case hex digits.
std::string sha256(std::string_view data);
std::string sha256_hex(std::string_view data);
// HMAC-SHA256: 32 raw bytes.
std::string hmac_sha256(std::string_view key, std::string_view data);

// Lower-case hex of raw bytes.
std::string hex_encode(std::string_view bytes);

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
