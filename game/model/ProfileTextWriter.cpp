/*
 * Writes JSON values as compact text with sorted keys, and keeps the pieces of the last profile so
 * that unchanged ones can be copied. `append` is the recursive writer behind both `text` and
 * `profile_text`. `profile_text` holds, for each top-level key, the text and a packed image of the
 * value it came from; a match with the image, or with the retired list's stamp, lets the old text
 * stand. The memo, the sort list and the buffer are members that each call changes, so calls on
 * one writer must not overlap.
 */
#include "game/model/ProfileTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>

#include "engine/data/Text.h"

namespace tavrik {

using engine::Json;

namespace {

// A value's image: its kinds, keys in their order and exact values, packed
// into one buffer. A later value that matches the image is written as the
// same text: 1 and 1.0, or 0.0 and -0.0, are equal to operator== but are
// written differently, and never match each other's image. Matching reads
// the image front to back, so only the value being checked is scattered in
// memory; keys in another order only cost writing the value again.
void put_bytes(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }

// A fixed eight bytes in the machine's own order, which is enough because an image is only
// compared in memory. The length in front keeps neighbouring texts apart: "ab" then "c" packs
// differently from "a" then "bc".
void put_size(std::string& out, size_t size) {
  const uint64_t v = size;
  put_bytes(out, &v, sizeof v);
}

void put_text(std::string& out, const std::string& text) {
  put_size(out, text.size());
  out += text;
}

// The type byte comes first, then the content, and `ImageReader::matches` must read the same
// layout. {"a":1} with an unsigned 1 takes 27 bytes: 1 for the type, 8 for the count, 8 + 1 for
// the key, 1 + 8 for the number.
void put_image(const Json& v, std::string& out) {
  out += static_cast<char>(v.type());
  switch (v.type()) {
    case Json::value_t::object: {
      const auto& members = *v.get_ptr<const Json::object_t*>();
      put_size(out, members.size());
      for (const auto& member : members) {
        put_text(out, member.first);
        put_image(member.second, out);
      }
      return;
    }
    case Json::value_t::array: {
      const auto& items = *v.get_ptr<const Json::array_t*>();
      put_size(out, items.size());
      for (const Json& item : items) put_image(item, out);
      return;
    }
    case Json::value_t::string:
      put_text(out, *v.get_ptr<const std::string*>());
      return;
    case Json::value_t::boolean:
      out += *v.get_ptr<const bool*>() ? '\1' : '\0';
      return;
    case Json::value_t::number_integer:
      put_bytes(out, v.get_ptr<const int64_t*>(), sizeof(int64_t));
      return;
    case Json::value_t::number_unsigned:
      put_bytes(out, v.get_ptr<const uint64_t*>(), sizeof(uint64_t));
      return;
    case Json::value_t::number_float:
      put_bytes(out, v.get_ptr<const double*>(), sizeof(double));  // bit for bit
      return;
    // A null is fully described by its type byte.
    default:
      return;
  }
}

// A cursor over an image that checks a value against it without building anything. After a
// mismatch the cursor may stand midway, so a reader serves for one comparison only.
struct ImageReader {
  const char* at;
  const char* end;

  bool bytes(const void* data, size_t size) {
    // The length is tested first so that memcmp stays inside the image.
    if (static_cast<size_t>(end - at) < size || std::memcmp(at, data, size) != 0) return false;
    at += size;
    return true;
  }
  bool size_is(size_t size) {
    const uint64_t v = size;
    return bytes(&v, sizeof v);
  }
  bool text(const std::string& t) { return size_is(t.size()) && bytes(t.data(), t.size()); }

  // Walks the value in the order `put_image` wrote it and stops at the first difference. An empty
  // image matches nothing, not even null, because the type byte is missing.
  bool matches(const Json& v) {
    if (at == end || *at != static_cast<char>(v.type())) return false;
    ++at;
    switch (v.type()) {
      case Json::value_t::object: {
        const auto& members = *v.get_ptr<const Json::object_t*>();
        if (!size_is(members.size())) return false;
        for (const auto& member : members) {
          if (!text(member.first) || !matches(member.second)) return false;
        }
        return true;
      }
      case Json::value_t::array: {
        const auto& items = *v.get_ptr<const Json::array_t*>();
        if (!size_is(items.size())) return false;
        for (const Json& item : items) {
          if (!matches(item)) return false;
        }
        return true;
      }
      case Json::value_t::string:
        return text(*v.get_ptr<const std::string*>());
      case Json::value_t::boolean: {
        const char b = *v.get_ptr<const bool*>() ? '\1' : '\0';
        return bytes(&b, 1);
      }
      case Json::value_t::number_integer:
        return bytes(v.get_ptr<const int64_t*>(), sizeof(int64_t));
      case Json::value_t::number_unsigned:
        return bytes(v.get_ptr<const uint64_t*>(), sizeof(uint64_t));
      case Json::value_t::number_float:
        // Compared as bits, so a NaN matches the same NaN, which == would never allow.
        return bytes(v.get_ptr<const double*>(), sizeof(double));
      case Json::value_t::null:
        return true;
      default:
        // Of such kinds, binary data for one, the image holds the type byte alone, so a match
        // would say nothing about the content.
        return false;  // never reused
    }
  }
};

bool matches_image(const Json& v, const std::string& image) {
  ImageReader reader{image.data(), image.data() + image.size()};
  return reader.matches(v) && reader.at == reader.end;
}

}  // namespace

std::string ProfileTextWriter::text(const Json& value) {
  std::string out;
  out.reserve(1u << 16);
  append(value, out);
  return out;
}

// `s` must not point into `out`, which may move its storage as it grows.
void ProfileTextWriter::append_string(std::string_view s, std::string& out) {
  static constexpr char HEX[] = "0123456789abcdef";
  // Plain printable ASCII needs no escapes and no UTF-8 check: the usual case.
  bool plain = true;
  bool ascii = true;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) ascii = false;
    else if (c < 0x20 || c == '"' || c == '\\') plain = false;
  }
  out += '"';
  if (plain && ascii) {
    out.append(s);
    out += '"';
    return;
  }
  // Declared outside the block because `s` may view it until the end of the function.
  std::string clean;
  if (!ascii && !engine::text::is_valid(s)) {
    clean = engine::text::sanitize(s);
    s = clean;
  }
  // Start of the bytes not yet copied. For a"b the quote at index 1 first copies "a", then adds
  // its escape and sets the start to 2; the append after the loop adds "b".
  size_t run_start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += HEX[c >> 4];
        out += HEX[c & 0xF];
    }
  }
  out.append(s.data() + run_start, s.size() - run_start);
  out += '"';
}

// `buffer` has room for the longest number: 20 characters for a 64-bit integer and 24 for a
// shortest-form double, so the to_chars results need no error check.
void ProfileTextWriter::append(const Json& v, std::string& out) {
  char buffer[64];
  switch (v.type()) {
    case Json::value_t::object: {
      using Member = Json::object_t::value_type;
      const auto& members = v.get_ref<const Json::object_t&>();
      // Most objects of a profile are small: their order is sorted on the stack.
      const Member* small[16];
      std::vector<const Member*> large;
      // Points at `small` for up to 16 members and at `large` from the 17th on; only pointers are
      // sorted, and the value itself keeps its order.
      const Member** sorted = small;
      if (members.size() > std::size(small)) {
        large.resize(members.size());
        sorted = large.data();
      }
      size_t count = 0;
      for (const auto& member : members) sorted[count++] = &member;
      // std::string compares characters as unsigned bytes, so "Z" sorts before "a" and non-ASCII
      // keys come last.
      std::sort(sorted, sorted + count, [](const Member* a, const Member* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const Member* member : std::span(sorted, count)) {
        if (!first) out += ',';
        first = false;
        append_string(member->first, out);
        out += ':';
        append(member->second, out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : v) {
        if (!first) out += ',';
        first = false;
        append(item, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_string(v.get_ref<const std::string&>(), out);
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer: {
      auto r = std::to_chars(buffer, buffer + sizeof buffer, v.get<int64_t>());
      out.append(buffer, r.ptr);
      return;
    }
    case Json::value_t::number_unsigned: {
      auto r = std::to_chars(buffer, buffer + sizeof buffer, v.get<uint64_t>());
      out.append(buffer, r.ptr);
      return;
    }
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      // Without a precision to_chars gives the fewest digits that read back as the same double.
      // 3.0 comes out as "3" and gets its ".0" below; 1e+05 is left alone.
      auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
      std::string_view written(buffer, static_cast<size_t>(r.ptr - buffer));
      out += written;
      // Keep a real a real when it is read back.
      if (written.find_first_of(".e") == std::string_view::npos) out += ".0";
      return;
    }
    default:
      out += "null";
      return;
  }
}

// The stamp stays invalid for anything but a non-empty array with strings at both ends, and such a
// value is then compared by its image. `items` is kept only as an address to compare and is never
// read through.
ProfileTextWriter::ListStamp ProfileTextWriter::_retired_stamp(const Json& list) const {
  ListStamp stamp;
  const auto* items = list.get_ptr<const Json::array_t*>();
  if (!items || items->empty() || !items->front().is_string() || !items->back().is_string()) return stamp;
  stamp.valid = true;
  stamp.generation = _retired_generation;
  stamp.items = items;
  stamp.size = items->size();
  stamp.first = items->front().get<std::string>();
  stamp.last = items->back().get<std::string>();
  return stamp;
}

// Emptiness is ruled out before `front` and `back` are used. An added token shows in the size, but
// a token replaced in the middle shows only if `retired_changed` was called.
bool ProfileTextWriter::_retired_unchanged(const Json& list, const ListStamp& stamp) const {
  const auto* items = list.get_ptr<const Json::array_t*>();
  if (!stamp.valid || !items || items->empty() || !items->front().is_string() || !items->back().is_string()) {
    return false;
  }
  return stamp.generation == _retired_generation && stamp.items == items && stamp.size == items->size() &&
         stamp.first == items->front().get_ref<const std::string&>() &&
         stamp.last == items->back().get_ref<const std::string&>();
}

// A value that is not an object is written directly and leaves the memo as it was.
std::string ProfileTextWriter::profile_text(const Json& profile) {
  if (!profile.is_object()) return text(profile);
  const auto& members = profile.get_ref<const Json::object_t&>();
  std::vector<const Json::object_t::value_type*>& sorted = _sorted;
  // The pointers left from the last call may be stale by now, so they are dropped before anything
  // reads them.
  sorted.clear();
  for (const auto& member : members) sorted.push_back(&member);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  // Built in the recycled buffer (the text before last), so its pages are reused.
  std::string out = std::move(_buffer);
  out.clear();
  out.reserve(_memo_size + 256);
  out += '{';
  // The memo of this text is built in the list the one before last used; an
  // entry whose value changed is rewritten in its own buffers.
  std::vector<TextMemo>& memo = _memo_next;
  memo.clear();
  for (const auto* member : sorted) {
    // Past the first member `out` is longer than its opening brace, so the size tells whether a
    // comma is due.
    if (out.size() > 1) out += ',';
    append_string(member->first, out);
    out += ':';
    auto found = std::find_if(_memo.begin(), _memo.end(), [&](const TextMemo& m) { return m.key == member->first; });
    const bool retired = member->first == RETIRED_KEY;
    if (found != _memo.end()) {
      const bool stamped = retired && _retired_unchanged(member->second, found->stamp);
      // The stamp is tried first, since it spares reading the whole list.
      if (stamped || matches_image(member->second, found->image)) {
        // The content matched although the stamp did not, as when an equal copy of the list sits
        // at another address. A fresh stamp lets the next call take the short way again.
        if (!stamped) found->stamp = retired ? _retired_stamp(member->second) : ListStamp{};
        out += found->text;
        memo.push_back(std::move(*found));
        continue;
      }
    }
    // Moving the old entry keeps its buffers, and clearing them below keeps their capacity. Image
    // and text are then both made from this one value; if they came from different values, a later
    // match would bring back the wrong text.
    TextMemo entry = found != _memo.end() ? std::move(*found) : TextMemo{};
    entry.key.assign(member->first);
    entry.image.clear();
    entry.text.clear();
    entry.stamp = retired ? _retired_stamp(member->second) : ListStamp{};
    put_image(member->second, entry.image);
    append(member->second, entry.text);
    out += entry.text;
    memo.push_back(std::move(entry));
  }
  out += '}';
  // Only keys seen in this call were put in `memo`, so after the swap the entries of removed keys
  // are no longer looked up.
  _memo.swap(memo);
  _memo_size = out.size();
  return out;
}

}  // namespace tavrik
