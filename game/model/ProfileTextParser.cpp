/*
 * Turns JSON text into a value by recursive descent over a single cursor, `pos_`, that moves
 * forward only. `parse` sets up the cursor and calls `value`, which picks a reader from the next
 * character; `object` and `array` call `value` again for what they hold. Each reader starts with
 * the cursor on the first character of its token and leaves it just past the last one. A false
 * from one reader goes straight up through all its callers and ends as nullopt, so a half-filled
 * result is never handed out.
 */
#include "game/model/ProfileTextParser.h"

#include <algorithm>
#include <charconv>
#include <vector>
#include <cmath>

#include "engine/data/Text.h"

namespace tavrik {

using engine::Json;

namespace {

// Gives -1 for a character that is not a hex digit, which `read4` below turns into a refused
// escape.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The outermost value is read at depth 0 and a container adds one, so a `max_depth` of 1 takes [1]
// but refuses [[1]]. The second `at_end` test refuses text that goes on after the value, such as
// "1 2".
std::optional<Json> ProfileTextParser::parse(std::string_view text, int max_depth) {
  ProfileTextParser parser(text, max_depth);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") parser.pos_ = 3;
  Json out;
  parser.skip_space();
  if (!parser.value(out, 0)) return std::nullopt;
  parser.skip_space();
  if (!parser.at_end()) return std::nullopt;
  return out;
}

// Only the four blanks JSON allows: std::isspace would also let vertical tabs and form feeds
// through.
void ProfileTextParser::skip_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

// Near the end of the text `substr` gives a shorter piece, which cannot equal `word`, so a cut-off
// "tru" fails without reading past the end.
bool ProfileTextParser::literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

// `depth` counts the containers already open around this value; only objects and arrays raise it.
bool ProfileTextParser::value(Json& out, int depth) {
  if (at_end()) return false;
  switch (text_[pos_]) {
    case '{':
      return object(out, depth + 1);
    case '[':
      return array(out, depth + 1);
    case '"': {
      std::string s;
      if (!string(s)) return false;
      out = std::move(s);
      return true;
    }
    case 't':
      // Set before the word is checked, so `out` has meaning only when the result is true.
      out = true;
      return literal("true");
    case 'f':
      out = false;
      return literal("false");
    case 'n':
      out = nullptr;
      return literal("null");
    default:
      return number(out);
  }
}

// The depth is checked before anything is read, which bounds the recursion, and so the stack,
// whatever the text holds.
bool ProfileTextParser::object(Json& out, int depth) {
  if (depth > max_depth_) return false;
  ++pos_;  // '{'
  out = Json::object();
  skip_space();
  if (!at_end() && text_[pos_] == '}') {
    ++pos_;
    return true;
  }
  // Gathered first and moved in once: the object's own vector holds const
  // keys, so each of its reallocations would copy every member made so far.
  std::vector<std::pair<std::string, Json>> gathered;
  for (;;) {
    skip_space();
    // Reached after a comma as well, so {"a":1,} fails here: a '}' is not the start of a key.
    if (at_end() || text_[pos_] != '"') return false;
    std::string key;
    if (!string(key)) return false;
    skip_space();
    if (at_end() || text_[pos_] != ':') return false;
    ++pos_;
    skip_space();
    Json item;
    if (!value(item, depth)) return false;
    // A repeated key keeps its first place and takes the later value.
    auto found = std::find_if(gathered.begin(), gathered.end(), [&](const auto& m) { return m.first == key; });
    if (found != gathered.end()) found->second = std::move(item);
    else gathered.emplace_back(std::move(key), std::move(item));
    skip_space();
    if (at_end()) return false;
    if (text_[pos_] == ',') {
      ++pos_;
      continue;
    }
    if (text_[pos_] != '}') return false;
    ++pos_;
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(gathered.size());
    for (auto& member : gathered) members.emplace_back(std::move(member.first), std::move(member.second));
    return true;
  }
}

bool ProfileTextParser::array(Json& out, int depth) {
  if (depth > max_depth_) return false;
  ++pos_;  // '['
  out = Json::array();
  skip_space();
  if (!at_end() && text_[pos_] == ']') {
    ++pos_;
    return true;
  }
  // Stays valid while items are read, as nested calls write only into the last item and never into
  // this list.
  auto& items = out.get_ref<Json::array_t&>();
  for (;;) {
    skip_space();
    // The item is made first and then filled in place, so a finished subtree need not be moved in.
    // In [1,] the ']' reaches `number`, which refuses it.
    items.emplace_back();
    if (!value(items.back(), depth)) return false;
    skip_space();
    if (at_end()) return false;
    if (text_[pos_] == ',') {
      ++pos_;
      continue;
    }
    if (text_[pos_] != ']') return false;
    ++pos_;
    return true;
  }
}

// `out` must come in empty, since the UTF-8 check at the end covers all of it. Bytes between
// escapes are copied one run at a time.
bool ProfileTextParser::string(std::string& out) {
  ++pos_;  // opening quote
  bool ascii = true;
  for (;;) {
    const size_t run = pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) ascii = false;
      ++pos_;
    }
    out.append(text_.data() + run, pos_ - run);
    if (at_end()) return false;
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      // `ascii` tracks raw bytes only. Escapes need no check of their own, because surrogates that
      // do not form a pair are refused below.
      return ascii || engine::text::is_valid(out);
    }
    if (c != '\\') return false;  // a raw control character
    if (++pos_ >= text_.size()) return false;
    const char e = text_[pos_++];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto read4 = [&](char32_t& unit) {
          if (pos_ + 4 > text_.size()) return false;
          unit = 0;
          for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(text_[pos_++]);
            if (d < 0) return false;
            unit = unit * 16 + static_cast<char32_t>(d);
          }
          return true;
        };
        char32_t unit = 0;
        if (!read4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a lone low surrogate
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") return false;
          pos_ += 2;
          char32_t low = 0;
          if (!read4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          // Each half carries 10 bits. For D83D DE00: 0x3D << 10 is 0xF400, the low half gives
          // 0x200, and 0x10000 + 0xF400 + 0x200 is 0x1F600.
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        engine::text::append_utf8(out, unit);
        break;
      }
      default:
        return false;
    }
  }
}

// The grammar is walked by hand before any conversion because std::from_chars is laxer than JSON
// and would take "1." or "inf". After a leading 0 no digit is consumed, so in "01" the 1 is left
// for the caller, which refuses it.
bool ProfileTextParser::number(Json& out) {
  const size_t start = pos_;
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  bool real = false;
  bool negative_exponent = false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    real = true;
    ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    real = true;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) negative_exponent = text_[pos_++] == '-';
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  // The sign picks the type: 12 becomes unsigned, -3 signed. 18446744073709551616, one more than
  // uint64_t holds, drops through to the real below.
  if (!real) {
    if (*first == '-') {
      int64_t v = 0;
      auto r = std::from_chars(first, last, v);
      if (r.ec == std::errc() && r.ptr == last) {
        out = v;
        return true;
      }
    } else {
      uint64_t v = 0;
      auto r = std::from_chars(first, last, v);
      if (r.ec == std::errc() && r.ptr == last) {
        out = v;
        return true;
      }
    }
    // Too large for a 64-bit integer: read as a real, as the generic parser does.
  }
  double d = 0.0;
  auto r = std::from_chars(first, last, d);
  if (r.ec == std::errc::result_out_of_range) {
    if (!negative_exponent) return false;  // overflow
    d = *first == '-' ? -0.0 : 0.0;        // underflow reads as zero
  } else if (r.ec != std::errc() || r.ptr != last || !std::isfinite(d)) {
    return false;
  }
  out = d;
  return true;
}

}  // namespace tavrik
