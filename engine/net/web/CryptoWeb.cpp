// The cryptographic helpers of the browser build, without libcrypto: the
// HMAC-SHA256 in plain code (Sha256.h); the base64 codecs are shared
// (engine/net/Base64.cpp) and random bytes, SHA-256 and hex are in engine/data/web.
#include <cstdint>

#include "engine/net/Crypto.h"
#include "engine/data/web/Sha256.h"

namespace engine::crypto {

std::string hmac_sha256(std::string_view key, std::string_view data) { return web_crypto::hmac_sha256(key, data); }

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  // The volatile read keeps the compiler from ending the loop early.
  volatile unsigned char result = diff;
  return result == 0;
}

}  // namespace engine::crypto
