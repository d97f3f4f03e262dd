// The digests of the browser build, without libcrypto: random bytes from the
// page's crypto.getRandomValues (through getentropy), SHA-256 in plain code
// (Sha256.h), and the same hex codec as the desktop build.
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

std::optional<std::string> random_bytes(size_t size) {
  std::string out(size, '\0');
  if (size > 0 && !random_fill(out.data(), size)) return std::nullopt;
  return out;
}

std::string sha256(std::string_view data) { return web_crypto::sha256(data); }

std::string sha256_hex(std::string_view data) { return hex_encode(sha256(data)); }

std::string hex_encode(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace engine::crypto
