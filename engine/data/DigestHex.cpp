// What the digests build on their back end's primitives (random_fill and
// sha256): the same in the desktop and the browser build.
#include "engine/data/Digest.h"

namespace engine::crypto {

std::optional<std::string> random_bytes(size_t size) {
  std::string out(size, '\0');
  if (size > 0 && !random_fill(out.data(), size)) return std::nullopt;
  return out;
}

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
