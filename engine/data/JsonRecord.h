#pragma once
// Rewrites a JSON object in place, key by key in a fixed order: the record
// ends exactly as a fresh object written in the same order would (the same
// keys, the same order), but a key found where the last rewrite left it
// keeps its slot, and with it its string's buffer or its array. A record
// rebuilt many times a second with the same keys allocates nothing.
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/data/Json.h"

namespace engine {

class JsonRecord {
 public:
  // `into` becomes an object if it is not one, with room for `keys` keys.
  explicit JsonRecord(Json& into, size_t keys = 0);
  // Drops the keys the last rewrite had past this one's end.
  ~JsonRecord();
  JsonRecord(const JsonRecord&) = delete;
  JsonRecord& operator=(const JsonRecord&) = delete;

  // The slot of the next key; the keys from here on are dropped when the
  // record held another key at this place. A key this rewrite already wrote
  // keeps its place and slot (a later writer overriding an earlier one).
  Json& operator[](std::string_view key);

  void put(std::string_view key, std::string_view text) { assign_text((*this)[key], text); }
  void put(std::string_view key, const char* text) { assign_text((*this)[key], text); }
  void put(std::string_view key, const std::string& text) { assign_text((*this)[key], text); }
  void put(std::string_view key, const std::vector<std::string>& texts) { assign_texts((*this)[key], texts); }
  void put(std::string_view key, const Json& value) { assign_json((*this)[key], value); }
  void put_point(std::string_view key, Vec2 p) { assign_point((*this)[key], p); }
  template <typename T>
  requires std::is_arithmetic_v<T>
  void put(std::string_view key, T value) { (*this)[key] = value; }

 private:
  // A key this rewrite already wrote; null when it has not.
  Json* written(std::string_view key);

  Json::object_t& fields_;
  size_t next_ = 0;
};

// A fresh object of the keys `put` writes into the record it is handed.
template <typename Put>
Json record_json(Put&& put) {
  Json out = Json::object();
  {
    JsonRecord record(out);
    put(record);
  }
  return out;
}

}  // namespace engine
