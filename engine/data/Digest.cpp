/*
 * Fills buffers with OpenSSL's random bytes and computes raw SHA-256 digests, the two primitives
 * on which the hex and random-string helpers are built.
 */
#include "engine/data/Digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>

namespace engine::crypto {

bool random_fill(void* out, size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    // RAND_bytes takes an int count, so larger requests go in INT_MAX pieces.
    const int chunk = size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    if (RAND_bytes(p, chunk) != 1) return false;
    p += chunk;
    size -= static_cast<size_t>(chunk);
  }
  return true;
}

std::string sha256(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace engine::crypto
