#include "sdk/orvane_room_packet_scan.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "sdk/orvane_room_protocol.h"

using P = OrvaneRoomProtocol;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at p (the caller made sure they are there).
bool hex4(const char* p, unsigned& out) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(p[i]);
    if (h < 0) return false;
    v = (v << 4) | static_cast<unsigned>(h);
  }
  out = v;
  return true;
}

// Length of the valid UTF-8 sequence of two to four bytes at p, or 0: no
// overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8_sequence(const char* p, const char* end) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  size_t n;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < n) return 0;
  const auto b1 = static_cast<unsigned char>(p[1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

const OrvaneRoomPacketScan::Result& OrvaneRoomPacketScan::scan(std::string_view text) {
  result_ = Result{};
  names_.clear();
  payload_ = nullptr;
  p_ = text.data();
  end_ = p_ + text.size();
  // A reader skips one byte order mark at the very start.
  if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xEF) {
    if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF) {
      return result_;
    }
    p_ += 3;
  }
  skip_space();
  bool ok = p_ < end_ && *p_ == '{' && top_object();
  if (ok) {
    skip_space();
    ok = p_ == end_;
  }
  if (!ok) {
    result_ = Result{};
    names_.clear();
    payload_ = nullptr;
    return result_;
  }
  result_.valid = true;
  return result_;
}

void OrvaneRoomPacketScan::skip_space() {
  // Every whitespace byte is at most ' ': most positions leave at once.
  while (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ' &&
         (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
    ++p_;
  }
}

bool OrvaneRoomPacketScan::top_object() {
  ++p_;  // '{'
  skip_space();
  bool type_escaped = false;
  if (p_ < end_ && *p_ == '}') {
    ++p_;
    return true;
  }
  for (;;) {
    if (p_ >= end_ || *p_ != '"') return false;
    const char* name_start = p_ + 1;
    size_t chars = 0;
    bool escaped = false;
    if (!string(chars, escaped)) return false;
    const std::string_view name(name_start, static_cast<size_t>(p_ - 1 - name_start));
    // An escaped name may spell one of the names below: leave it to the tree.
    if (escaped) result_.needs_tree = true;
    skip_space();
    if (p_ >= end_ || *p_ != ':') return false;
    ++p_;
    skip_space();
    if (p_ >= end_) return false;
    // A repeated name counts with its last value, as the tree keeps it.
    if (!escaped && name == "type") {
      if (*p_ == '"') {
        const char* start = p_ + 1;
        size_t n = 0;
        bool e = false;
        if (!string(n, e)) return false;
        result_.type_is_text = true;
        result_.type = std::string_view(start, static_cast<size_t>(p_ - 1 - start));
        type_escaped = e;
      } else {
        result_.type_is_text = false;
        result_.type = {};
        type_escaped = false;
        if (!value(1, -1)) return false;
      }
    } else if (!escaped && (name == "state" || name == "action")) {
      Payload found;
      found.present = true;
      found.object = *p_ == '{';
      found.within_limits = found.object;
      const char* start = p_;
      payload_ = &found;
      const bool ok = value(1, 0);
      payload_ = nullptr;
      if (!ok) return false;
      found.text = std::string_view(start, static_cast<size_t>(p_ - start));
      (name == "state" ? result_.state : result_.action) = found;
    } else if (!value(1, -1)) {
      return false;
    }
    skip_space();
    if (p_ >= end_) return false;
    if (*p_ == ',') {
      ++p_;
      skip_space();
      continue;
    }
    if (*p_ == '}') {
      ++p_;
      break;
    }
    return false;
  }
  if (type_escaped) result_.needs_tree = true;
  return true;
}

// `depth` is the nesting of the container that holds the value (the packet
// is 1); `level` is its level below the payload, -1 outside one.
bool OrvaneRoomPacketScan::value(int depth, int level) {
  if (p_ >= end_) return false;
  if (payload_ && level > P::MAX_PAYLOAD_LEVEL) break_limit();
  switch (*p_) {
    case '{':
      return object(depth + 1, level);
    case '[':
      return array(depth + 1, level);
    case '"': {
      size_t chars = 0;
      bool escaped = false;
      if (!string(chars, escaped)) return false;
      if (payload_ && chars > P::MAX_TEXT_CHARS) break_limit();
      return true;
    }
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    default:
      if (*p_ == '-' || is_digit(*p_)) return number();
      return false;
  }
}

bool OrvaneRoomPacketScan::object(int depth, int level) {
  if (depth > P::PARSE_DEPTH_LIMIT) return false;
  ++p_;  // '{'
  skip_space();
  const size_t first = names_.size();
  const int inner = level < 0 ? -1 : level + 1;
  size_t count = 0;
  if (p_ < end_ && *p_ == '}') {
    ++p_;
  } else {
    for (;;) {
      if (p_ >= end_ || *p_ != '"') return false;
      const char* name_start = p_ + 1;
      size_t chars = 0;
      bool escaped = false;
      if (!string(chars, escaped)) return false;
      if (payload_) {
        if (escaped) payload_->needs_tree = true;
        if (chars > P::MAX_MEMBER_NAME_CHARS) break_limit();
        names_.emplace_back(name_start, static_cast<size_t>(p_ - 1 - name_start));
      }
      ++count;
      skip_space();
      if (p_ >= end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      if (!value(depth, inner)) return false;
      skip_space();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        skip_space();
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        break;
      }
      return false;
    }
  }
  if (payload_) {
    if (count > P::MAX_OBJECT_MEMBERS) break_limit();
    if (level == 0) payload_->members = count;
    if (!payload_->needs_tree && has_repeated_names(first)) payload_->needs_tree = true;
    names_.resize(first);
  }
  return true;
}

bool OrvaneRoomPacketScan::array(int depth, int level) {
  if (depth > P::PARSE_DEPTH_LIMIT) return false;
  ++p_;  // '['
  skip_space();
  const int inner = level < 0 ? -1 : level + 1;
  size_t count = 0;
  if (p_ < end_ && *p_ == ']') {
    ++p_;
  } else {
    for (;;) {
      // Lists of numbers are the bulk of a snapshot: take them directly.
      if (p_ < end_ && (is_digit(*p_) || *p_ == '-')) {
        if (payload_ && inner > P::MAX_PAYLOAD_LEVEL) break_limit();
        if (!number()) return false;
      } else if (!value(depth, inner)) {
        return false;
      }
      ++count;
      skip_space();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        skip_space();
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        break;
      }
      return false;
    }
  }
  if (payload_ && count > P::MAX_LIST_ITEMS) break_limit();
  return true;
}

// A string from its opening quote; `chars` counts the code points of its
// decoded text. Control characters must be escaped, escapes must be known,
// surrogate escapes must pair up and raw bytes must be valid UTF-8.
bool OrvaneRoomPacketScan::string(size_t& chars, bool& escaped) {
  const char* p = p_ + 1;  // past '"'
  const char* const end = end_;
  size_t n = 0;
  bool any_escape = false;
  for (;;) {
    if (p >= end) return false;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      ++p;
      break;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      any_escape = true;
      if (end - p < 2) return false;
      const char e = p[1];
      if (e == 'u') {
        unsigned cp = 0;
        if (end - p < 6 || !hex4(p + 2, cp)) return false;
        p += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          unsigned low = 0;
          if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || !hex4(p + 2, low) || low < 0xDC00 || low > 0xDFFF) {
            return false;
          }
          p += 6;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return false;
        }
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        p += 2;
      } else {
        return false;
      }
    } else if (c < 0x80) {
      ++p;
    } else {
      const size_t len = utf8_sequence(p, end);
      if (len == 0) return false;
      p += len;
    }
    ++n;
  }
  p_ = p;
  chars = n;
  escaped = any_escape;
  return true;
}

bool OrvaneRoomPacketScan::literal(std::string_view word) {
  if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
  p_ += word.size();
  return true;
}

// A number in the JSON grammar that a reader turns into a finite value: one
// that overflows a double is refused by the reader, and so here.
bool OrvaneRoomPacketScan::number() {
  // Locals rather than members in the loops: the compiler keeps them in
  // registers.
  const char* p = p_;
  const char* const end = end_;
  const char* start = p;
  if (*p == '-') ++p;
  if (p >= end) return false;
  const char* int_start = p;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    ++p;
    while (p < end && is_digit(*p)) ++p;
  } else {
    return false;
  }
  const int64_t int_digits = p - int_start;
  const char* fraction = nullptr;
  if (p < end && *p == '.') {
    ++p;
    if (p >= end || !is_digit(*p)) return false;
    fraction = p;
    while (p < end && is_digit(*p)) ++p;
  }
  const char* fraction_end = p;
  int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    if (p >= end || !is_digit(*p)) return false;
    while (p < end && is_digit(*p)) {
      if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (negative) exponent = -exponent;
  }
  p_ = p;
  // Below 10^308 nothing can overflow; only beyond does the conversion decide.
  if (int_digits + exponent <= 308) return true;
  double v = 0;
  const auto r = std::from_chars(start, p, v);
  if (r.ec == std::errc()) return true;  // from_chars reports infinity as out of range
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range is an overflow or an underflow (which reads as zero): tell
  // them apart by where the first significant digit stands.
  int64_t lead = 0;
  if (*int_start != '0') {
    lead = int_digits - 1;
  } else {
    const char* f = fraction;
    while (f && f < fraction_end && *f == '0') ++f;
    if (!f || f == fraction_end) return true;  // zero
    lead = -(f - fraction) - 1;
  }
  return lead + exponent < 0;
}

bool OrvaneRoomPacketScan::has_repeated_names(size_t first) {
  const size_t n = names_.size() - first;
  if (n < 2) return false;
  if (n <= 16) {
    for (size_t i = first; i < names_.size(); ++i) {
      for (size_t j = i + 1; j < names_.size(); ++j) {
        if (names_[i] == names_[j]) return true;
      }
    }
    return false;
  }
  sorted_.assign(names_.begin() + static_cast<std::ptrdiff_t>(first), names_.end());
  std::sort(sorted_.begin(), sorted_.end());
  return std::adjacent_find(sorted_.begin(), sorted_.end()) != sorted_.end();
}
