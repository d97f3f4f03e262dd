#include "engine/data/Json.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace engine {

int json_text_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

std::optional<Json> parse_json(std::string_view text, std::string* error, int max_depth) {
  // The nesting is checked on the text first so that a hostile document never
  // reaches the parser (or the recursive destructor of a huge tree).
  if (json_text_depth(text) > max_depth) {
    if (error) *error = "The JSON text is nested too deeply.";
    return std::nullopt;
  }
  // The parser takes a NUL byte for the end of the text and would accept
  // whatever follows one. JSON has no place for a raw NUL, in a string or
  // outside: such a text is refused whole.
  if (text.find('\0') != std::string_view::npos) {
    if (error) *error = "The JSON text is not valid.";
    return std::nullopt;
  }
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    if (error) *error = "The JSON text is not valid.";
    return std::nullopt;
  }
  return value;
}

int json_depth(const Json& root) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [v, d] = stack.back();
    stack.pop_back();
    if (v->is_array() || v->is_object()) {
      const int inner = d + 1;
      if (inner > deepest) deepest = inner;
      for (const auto& child : *v) stack.emplace_back(&child, inner);
    }
  }
  return deepest;
}

std::string dump_json(const Json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

bool is_number(const Json& v) {
  if (v.is_number_integer()) return true;
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  return false;
}

std::optional<double> as_number(const Json& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<int64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d)) return d;
  }
  return std::nullopt;
}

std::optional<int64_t> as_whole(const Json& v, int64_t lo, int64_t hi) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    const auto i = static_cast<int64_t>(u);
    if (i < lo || i > hi) return std::nullopt;
    return i;
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) return std::nullopt;
    return i;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // 2^63 is exactly representable; anything at or beyond it cannot convert.
    if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
    const auto i = static_cast<int64_t>(d);
    if (i < lo || i > hi) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

std::optional<std::string> as_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

std::optional<bool> as_bool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return std::nullopt;
}

std::optional<Vec2> as_point(const Json& v) {
  if (!v.is_array() || v.size() != 2) return std::nullopt;
  auto x = as_number(v[0]);
  auto y = as_number(v[1]);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

Json point_json(Vec2 p) { return Json::array({p.x, p.y}); }

const Json* find_key(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end()) return nullptr;
  return &*it;
}

double number_or(const Json& obj, std::string_view key, double fallback) {
  if (const Json* v = find_key(obj, key)) {
    if (auto n = as_number(*v)) return *n;
  }
  return fallback;
}

int64_t whole_or(const Json& obj, std::string_view key, int64_t fallback, int64_t lo, int64_t hi) {
  if (const Json* v = find_key(obj, key)) {
    if (auto n = as_whole(*v, lo, hi)) return *n;
  }
  return fallback;
}

std::string text_or(const Json& obj, std::string_view key, std::string_view fallback) {
  if (const Json* v = find_key(obj, key)) {
    if (v->is_string()) return v->get<std::string>();
  }
  return std::string(fallback);
}

bool bool_or(const Json& obj, std::string_view key, bool fallback) {
  if (const Json* v = find_key(obj, key)) {
    if (v->is_boolean()) return v->get<bool>();
  }
  return fallback;
}

Vec2 point_or(const Json& obj, std::string_view key, Vec2 fallback) {
  if (const Json* v = find_key(obj, key)) {
    if (auto p = as_point(*v)) return *p;
  }
  return fallback;
}

}  // namespace engine

namespace engine {

void assign_text(Json& into, std::string_view text) {
  if (into.is_string()) {
    std::string& held = into.get_ref<std::string&>();
    if (held != text) held.assign(text);
  } else {
    into = std::string(text);
  }
}

void assign_text(Json& into, std::initializer_list<std::string_view> parts) {
  if (!into.is_string()) into = std::string();
  std::string& held = into.get_ref<std::string&>();
  held.clear();
  for (std::string_view part : parts) held.append(part);
}

void assign_point(Json& into, Vec2 p) {
  if (into.is_array() && into.size() == 2) {
    into[0] = p.x;
    into[1] = p.y;
  } else {
    into = point_json(p);
  }
}

void assign_texts(Json& into, const std::vector<std::string>& texts) {
  if (!into.is_array()) into = Json::array();
  Json::array_t& items = into.get_ref<Json::array_t&>();
  items.resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) assign_text(items[i], texts[i]);
}

namespace {
// Both objects, with the same keys in the same order.
bool same_key_order(const Json& into, const Json& from) {
  if (!from.is_object() || !into.is_object() || into.size() != from.size()) return false;
  auto at = into.begin();
  for (auto it = from.begin(); it != from.end(); ++it, ++at) {
    if (at.key() != it.key()) return false;
  }
  return true;
}
}  // namespace

void resize_kept(Json::array_t& items, size_t size, JsonSpares& spares) {
  while (items.size() > size) {
    spares.push_back(std::move(items.back()));
    items.pop_back();
  }
  while (items.size() < size) {
    if (spares.empty()) {
      items.emplace_back();
    } else {
      items.push_back(std::move(spares.back()));
      spares.pop_back();
    }
  }
}

namespace {
// Whether a spare can be rewritten as `like` in place: the same kind, and for
// an object the same keys in the same order.
bool fits(const Json& spare, const Json& like) {
  if (spare.type() != like.type()) return false;
  return !like.is_object() || same_key_order(spare, like);
}

// A spare shaped like `like`, the last set aside first; a new element when
// none is. The spares of every depth share one list, so a viewer row must
// not take the place of a point (it would be thrown away and made again).
Json take_spare(JsonSpares& spares, const Json& like) {
  for (size_t i = spares.size(); i-- > 0;) {
    if (!fits(spares[i], like)) continue;
    Json taken = std::move(spares[i]);
    spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(i));
    return taken;
  }
  return Json();
}
}  // namespace

void assign_json(Json& into, const Json& from, JsonSpares& spares) {
  if (&into == &from) return;
  if (from.is_array() && into.is_array()) {
    Json::array_t& items = into.get_ref<Json::array_t&>();
    const Json::array_t& source = from.get_ref<const Json::array_t&>();
    resize_kept(items, std::min(items.size(), source.size()), spares);
    for (size_t i = 0; i < source.size(); ++i) {
      if (i == items.size()) items.push_back(take_spare(spares, source[i]));
      assign_json(items[i], source[i], spares);
    }
    return;
  }
  if (same_key_order(into, from)) {
    auto at = into.begin();
    for (auto it = from.begin(); it != from.end(); ++it, ++at) assign_json(*at, *it, spares);
    return;
  }
  assign_json(into, from);
}

void assign_json(Json& into, const Json& from) {
  if (&into == &from) return;
  if (from.is_string()) {
    assign_text(into, from.get_ref<const std::string&>());
    return;
  }
  if (from.is_array() && into.is_array()) {
    Json::array_t& items = into.get_ref<Json::array_t&>();
    const Json::array_t& source = from.get_ref<const Json::array_t&>();
    items.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i) assign_json(items[i], source[i]);
    return;
  }
  if (same_key_order(into, from)) {
    // Same keys in the same order: value by value. Any other shape is copied
    // whole, so the order of the keys always follows `from`.
    auto at = into.begin();
    for (auto it = from.begin(); it != from.end(); ++it, ++at) assign_json(*at, *it);
    return;
  }
  into = from;
}

}  // namespace engine
