#pragma once
// The digests and random bytes the voyage model needs (save identities,
// retired receipt tokens), apart from the network's cryptography so that the
// model's layer holds them. Byte strings are std::string (raw bytes); nothing
// here throws. engine/net/Crypto.h declares the rest of the set in the same
// namespace.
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

// Lower-case hex of raw bytes.
std::string hex_encode(std::string_view bytes);

}  // namespace engine::crypto
