#pragma once
// JSON on nlohmann::json: parsing never throws and refuses deep nesting;
// readers check numbers before any conversion to an integer.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data/Math.h"

namespace engine {

using Json = nlohmann::ordered_json;

inline constexpr int JSON_DEFAULT_MAX_DEPTH = 256;

// Parses text; nullopt (and a sentence in *error) on a syntax error, on
// nesting deeper than max_depth, or on trailing garbage.
std::optional<Json> parse_json(std::string_view text, std::string* error = nullptr,
                               int max_depth = JSON_DEFAULT_MAX_DEPTH);
// Nesting depth of a JSON text (arrays and objects), counted without parsing.
int json_text_depth(std::string_view text);
// Nesting depth of a value (a scalar is 0, [] is 1).
int json_depth(const Json& value);

// Compact (indent < 0) or indented text; invalid UTF-8 in strings is replaced,
// never thrown; reals are written in shortest round-trip form.
std::string dump_json(const Json& value, int indent = -1);

// Readers. A "number" is an integer or a finite real.
bool is_number(const Json& v);
std::optional<double> as_number(const Json& v);
// A whole number: integers, or reals with no fraction (3.0 counts, 3.5 does
// not), within [lo, hi]; anything out of range never converts.
std::optional<int64_t> as_whole(const Json& v, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX);
std::optional<std::string> as_text(const Json& v);
std::optional<bool> as_bool(const Json& v);
// A point [x, y] of two finite numbers.
std::optional<Vec2> as_point(const Json& v);
Json point_json(Vec2 p);

// Keyed lookups on an object; the fallback when the key is missing, the value
// has the wrong type, or obj is not an object.
const Json* find_key(const Json& obj, std::string_view key);
double number_or(const Json& obj, std::string_view key, double fallback);
int64_t whole_or(const Json& obj, std::string_view key, int64_t fallback, int64_t lo = INT64_MIN,
                 int64_t hi = INT64_MAX);
std::string text_or(const Json& obj, std::string_view key, std::string_view fallback);
bool bool_or(const Json& obj, std::string_view key, bool fallback);
Vec2 point_or(const Json& obj, std::string_view key, Vec2 fallback);

}  // namespace engine

namespace engine {

// In-place writers, for a value rebuilt many times a second (a readout, a
// card): each reuses a string's buffer and an array's elements, so that
// rewriting a value of the same shape allocates nothing. A longer text or a
// longer array still allocates. See also JsonRecord.h.
//
// `into` becomes equal to `from`, reusing what `into` holds where the shapes
// agree (same keys in the same order, arrays element by element).
void assign_json(Json& into, const Json& from);
// Elements set aside by in-place writers, reused before a new one is made:
// a list that shrinks and grows back between rewrites keeps its elements'
// storage. Keep one per kind of element where the kinds differ.
using JsonSpares = std::vector<Json>;
// `items` resized to `size`: dropped elements go to `spares`, added ones
// come from there (the last set aside first) before any is made.
void resize_kept(Json::array_t& items, size_t size, JsonSpares& spares);
// As assign_json, arrays at every depth resized through `spares`: an added
// element takes the last spare of its own shape (kind, and an object's keys
// in order), so one list serves elements of several kinds.
void assign_json(Json& into, const Json& from, JsonSpares& spares);
// A text value, written into the string `into` already holds.
void assign_text(Json& into, std::string_view text);
// A text of several parts joined, written the same way.
void assign_text(Json& into, std::initializer_list<std::string_view> parts);
// A list of texts as a JSON array, element by element.
void assign_texts(Json& into, const std::vector<std::string>& texts);
// The point [x, y], as point_json writes it.
void assign_point(Json& into, Vec2 p);

}  // namespace engine
