/*
 * Turns receipt ids into short tokens and reads a saved token list back in. The reading pass
 * parses each text in the window into a 96-bit number, sorts a copy of those numbers to mark
 * repeats, then walks the unsorted numbers so the saved order survives. The texts themselves are
 * touched only in the last loop.
 */
#include "game/model/RetiredTokens.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "engine/data/Digest.h"

namespace tavrik {

using engine::Json;

std::string RetiredTokens::token(std::string_view receipt_id) {
  return engine::crypto::sha256_hex(receipt_id).substr(0, LENGTH);
}

Json RetiredTokens::take(Json& stored, size_t limit) {
  if (!stored.is_array()) return Json::array();
  // Keyed by their 96 bits, sorted once to find repeats, and moved (not
  // copied) into the list kept.
  struct Token {
    uint64_t high;
    uint32_t low;
    uint32_t index;
  };
  std::vector<Token> tokens;
  tokens.reserve(std::min(stored.size(), limit));
  // Only the tail of an overlong list is read: with 10 entries and a limit of 4, start is 6 and
  // entries 6 to 9 are looked at.
  const size_t start = stored.size() > limit ? stored.size() - limit : 0;
  for (size_t i = start; i < stored.size(); ++i) {
    const Json& entry = stored[i];
    if (!entry.is_string()) continue;
    const std::string& token = entry.get_ref<const std::string&>();
    if (token.size() != LENGTH) continue;
    static const std::array<uint8_t, 256> HEX_VALUE = [] {
      std::array<uint8_t, 256> table{};
      table.fill(0xFF);
      for (int d = 0; d < 10; ++d) table[static_cast<size_t>('0') + static_cast<size_t>(d)] = static_cast<uint8_t>(d);
      for (int d = 0; d < 6; ++d) {
        table[static_cast<size_t>('a') + static_cast<size_t>(d)] = static_cast<uint8_t>(10 + d);
        table[static_cast<size_t>('A') + static_cast<size_t>(d)] = static_cast<uint8_t>(10 + d);
      }
      return table;
    }();
    uint64_t high = 0;
    uint64_t low = 0;
    // Valid digits are at most 0xF and other characters map to 0xFF, so one check of the OR of the
    // 24 values after both loops rejects a text with a bad character anywhere.
    uint8_t seen_bits = 0;
    for (size_t c = 0; c < 16; ++c) {
      const uint8_t digit = HEX_VALUE[static_cast<unsigned char>(token[c])];
      seen_bits |= digit;
      high = high << 4 | (digit & 0xF);
    }
    for (size_t c = 16; c < LENGTH; ++c) {
      const uint8_t digit = HEX_VALUE[static_cast<unsigned char>(token[c])];
      seen_bits |= digit;
      low = low << 4 | (digit & 0xF);
    }
    if (seen_bits <= 0xF) tokens.push_back({high, static_cast<uint32_t>(low), static_cast<uint32_t>(i)});
  }
  std::vector<Token> sorted = tokens;
  // The index breaks ties, so equal tokens stand in list order and the loop below marks each one
  // but the earliest.
  std::sort(sorted.begin(), sorted.end(), [](const Token& a, const Token& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.index < b.index;
  });
  // Sized by the whole stored list, not by tokens, because it is addressed by an entry's original
  // index.
  std::vector<char> repeat(stored.size(), 0);
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].high == sorted[i - 1].high && sorted[i].low == sorted[i - 1].low) repeat[sorted[i].index] = 1;
  }
  Json kept = Json::array();
  kept.get_ref<Json::array_t&>().reserve(tokens.size());
  for (const Token& token : tokens) {
    if (repeat[token.index]) continue;
    // Tokens are lower-case digests; an upper-case copy names the same receipt.
    std::string& text_token = stored[token.index].get_ref<std::string&>();
    for (char& ch : text_token) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    kept.push_back(std::move(text_token));
  }
  return kept;
}

}  // namespace tavrik
