/*
 * Passes byte strings to libcrypto as pointer and length, for a keyed hash and an equal-time
 * comparison.
 */
#include "engine/net/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <cstdint>

namespace engine::crypto {

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const unsigned char empty = 0;
  // An empty view may hold a null pointer, so a real address goes in its place, still with length
  // 0.
  const void* key_ptr = key.empty() ? static_cast<const void*>(&empty) : key.data();
  const unsigned char* data_ptr = data.empty() ? &empty : reinterpret_cast<const unsigned char*>(data.data());
  // On failure the result is empty, which no real 32-byte code can be.
  if (!HMAC(EVP_sha256(), key_ptr, static_cast<int>(key.size()), data_ptr, data.size(), mac, &length)) return {};
  return std::string(reinterpret_cast<const char*>(mac), length);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace engine::crypto
