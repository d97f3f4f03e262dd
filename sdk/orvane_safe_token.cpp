/*
 * Filters in one pass over the trimmed text.
 */
#include "sdk/orvane_safe_token.h"

#include "engine/data/Text.h"

std::string orvane_safe_token(std::string_view text, size_t limit, bool lower_first) {
  std::string source = engine::text::strip(text);
  if (lower_first) source = engine::text::to_lower(source);
  std::string out;
  for (char c : source) {
    // The limit counts kept characters only: with limit 3, "a b/cd" gives "abc", as the blank and
    // slash take no room.
    if (out.size() >= limit) break;
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const bool keep =
        (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == ':' || c == '-';
    if (keep) out.push_back(c);
  }
  return out;
}
