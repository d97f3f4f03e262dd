/*
 * Moves a cursor, next_, along the object's ordered fields: those before it belong to this
 * rewrite, those after it are left from the last. A key matching at the cursor advances it; a new
 * key cuts the tail and appends. The destructor cuts what remains, so the object is final only
 * once the record is destroyed.
 */
#include "engine/data/JsonRecord.h"

#include <cstddef>
#include <string>

namespace engine {

namespace {
Json::object_t& object_of(Json& into, size_t keys) {
  if (!into.is_object()) {
    into = Json::object();
    into.get_ref<Json::object_t&>().reserve(keys);
  }
  return into.get_ref<Json::object_t&>();
}
}  // namespace

JsonRecord::JsonRecord(Json& into, size_t keys) : fields_(object_of(into, keys)) {}

JsonRecord::~JsonRecord() {
  while (fields_.size() > next_) fields_.pop_back();
}

Json& JsonRecord::operator[](std::string_view key) {
  if (next_ < fields_.size()) {
    auto field = fields_.begin() + static_cast<std::ptrdiff_t>(next_);
    if (field->first == key) {
      ++next_;
      return field->second;
    }
  }
  // A key written again keeps its first place, as obj[key] = value would.
  if (Json* again = written(key)) return *again;
  while (fields_.size() > next_) fields_.pop_back();
  ++next_;
  // Appending may move the fields, so references to earlier slots must not be used afterwards.
  fields_.emplace_back(std::string(key), Json());
  return fields_.back().second;
}

Json* JsonRecord::written(std::string_view key) {
  for (size_t i = 0; i < next_ && i < fields_.size(); ++i) {
    auto field = fields_.begin() + static_cast<std::ptrdiff_t>(i);
    if (field->first == key) return &field->second;
  }
  return nullptr;
}

}  // namespace engine
