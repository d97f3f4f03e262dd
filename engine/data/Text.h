#pragma once
// UTF-8 helpers. "Characters" are code points; invalid sequences count one
// character per bad byte and never throw.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::text {

// Length in code points.
size_t length(std::string_view s);
// The first n code points (cut on a code-point boundary).
std::string left(std::string_view s, size_t n);
// Code points [from, from + n).
std::string substr(std::string_view s, size_t from, size_t n = std::string_view::npos);
// True when the text is well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid(std::string_view s);
// Replaces every invalid sequence with U+FFFD.
std::string sanitize(std::string_view s);
// ASCII lower/upper case; other bytes are left alone.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// Trims ASCII white space at both ends.
std::string strip(std::string_view s);
// Decodes the code point at byte offset i; advances i. Invalid bytes give
// U+FFFD and advance one byte.
char32_t decode(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t cp);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace engine::text
