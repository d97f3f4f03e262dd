// The digests of the browser build, without libcrypto: random bytes from the
// page's crypto.getRandomValues (through getentropy), SHA-256 in plain code
// (Sha256.h); the hex codec is the desktop build's (DigestHex.cpp).
#include <unistd.h>

#include "engine/data/Digest.h"
#include "engine/data/web/Sha256.h"

namespace engine::crypto {

bool random_fill(void* out, size_t size) {
  // getentropy is the page's crypto.getRandomValues, at most 256 bytes a call.
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const size_t chunk = size < 256 ? size : 256;
    if (getentropy(p, chunk) != 0) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

std::string sha256(std::string_view data) { return web_crypto::sha256(data); }

}  // namespace engine::crypto
