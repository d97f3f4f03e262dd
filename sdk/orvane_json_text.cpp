/*
 * Rebuilds a value recursively, adding each object's members in sorted key order, and dumps that
 * copy. Arrays keep their element order, because position carries meaning there, though objects
 * inside them are sorted; scalars return unchanged.
 */
#include "sdk/orvane_json_text.h"

#include <algorithm>
#include <vector>

engine::Json orvane_sorted_json(const engine::Json& value) {
  if (value.is_object()) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : value.items()) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    engine::Json out = engine::Json::object();
    for (const auto& k : keys) out[k] = orvane_sorted_json(value[k]);
    return out;
  }
  if (value.is_array()) {
    engine::Json out = engine::Json::array();
    for (const auto& v : value) out.push_back(orvane_sorted_json(v));
    return out;
  }
  return value;
}

std::string orvane_json_text(const engine::Json& value) { return engine::dump_json(orvane_sorted_json(value)); }
