// The base64 codecs, shared by the desktop and the browser builds (the
// digests and the HMAC differ: libcrypto on the desktop, plain code in the page).
#include <cstdint>

#include "engine/net/Crypto.h"

namespace engine::crypto {

namespace {

constexpr char STANDARD[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char URL_SAFE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Reads three bytes as one 24-bit number and writes it as four 6-bit symbols. One or two bytes
// left over give two or three symbols, with the missing low bits zero: "A" (0x41) splits into
// 010000 and 010000, so it becomes "QQ==", or "QQ" without padding.
std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the casts, a byte from 0x80 up would be sign-extended where char is signed and would
    // spoil its neighbours' bits.
    const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// The symbol's 6-bit value, or -1 for anything outside the chosen alphabet, '=' included.
int value_of(char c, bool url) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (url ? '-' : '+')) return 62;
  if (c == (url ? '_' : '/')) return 63;
  return -1;
}

// Decodes unpadded symbols; refuses a dangling symbol and non-zero spare
// bits, so every byte string has exactly one accepted text.
std::optional<std::string> decode(std::string_view text, bool url) {
  // One symbol over a group of four holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value_of(c, url);
    if (v < 0) return std::nullopt;
    // Old bits may fall off the top of acc: only the lowest `bits`, at most 12 here, are still to
    // be read.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // "QQ" leaves four zero bits and gives "A"; "QR" would give the same byte, but its spare bits
  // are 0001, so it is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return encode(bytes, STANDARD, true); }

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // At most two '=' are cut off; a third stays in the text and fails in value_of().
  return decode(text.substr(0, text.size() - pad), false);
}

std::string base64url_encode(std::string_view bytes) { return encode(bytes, URL_SAFE, false); }

std::optional<std::string> base64url_decode(std::string_view text) { return decode(text, true); }

}  // namespace engine::crypto
