/*
 * Walks UTF-8 by byte offset, one code point at a time. The bounds and validity of a sequence are
 * judged in one place, sequence_length, whose 0 makes the counting, cutting, decoding and
 * repairing loops step a single byte, so they agree on where characters begin. Case mapping and
 * trimming change ASCII bytes only, which never occur inside a multi-byte sequence.
 */
#include "engine/data/Text.h"

namespace engine::text {

namespace {
// Length of the valid sequence starting at s[i], or 0 when invalid.
size_t sequence_length(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t n;
  char32_t cp;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so leaving them out here spares
  // two-byte sequences a range check below.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
  } else return 0;
  // A sequence cut off by the end of the text is invalid; testing first keeps the loop from
  // reading past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 80 gives 0, below 0x800 and so overlong; ED A0 80 gives 0xD800, a surrogate.
  if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return n;
}
}  // namespace

char32_t decode(std::string_view s, size_t& i) {
  // At the end i does not advance, so a caller's loop must test i against the size itself.
  if (i >= s.size()) {
    i = s.size();
    return 0xFFFD;
  }
  const size_t n = sequence_length(s, i);
  if (n == 0) {
    ++i;
    return 0xFFFD;
  }
  const auto b0 = static_cast<unsigned char>(s[i]);
  char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) out.push_back(static_cast<char>(cp));
  else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For U+20AC the three bytes come out as E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t length(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = sequence_length(s, i);
    i += n == 0 ? 1 : n;
    ++count;
  }
  return count;
}

std::string substr(std::string_view s, size_t from, size_t n) {
  // Both offsets default to the end: a from past the last character gives an empty string, and an
  // n reaching too far gives the whole tail. With "aéb", from 1 and n 1, start is byte 1 and end
  // is byte 3.
  size_t i = 0, index = 0, start = s.size(), end = s.size();
  while (i < s.size()) {
    if (index == from) start = i;
    if (n != std::string_view::npos && index == from + n) {
      end = i;
      break;
    }
    const size_t len = sequence_length(s, i);
    i += len == 0 ? 1 : len;
    ++index;
  }
  if (start > end) return {};
  return std::string(s.substr(start, end - start));
}

std::string left(std::string_view s, size_t n) { return substr(s, 0, n); }

bool is_valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string sanitize(std::string_view s) {
  std::string out;
  // A bad byte grows to three, so damaged text can still outgrow this.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = sequence_length(s, i);
    if (n == 0) {
      append_utf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string strip(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t a = 0, b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  // The size test must come first: the subtraction would wrap for a shorter s, and substr would
  // throw.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace engine::text
