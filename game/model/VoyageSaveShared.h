#pragma once
// What the parts of VoyageSave share: the profile's limits and key lists, and
// the small readers and writers of its JSON records. Every VoyageSave*.cpp
// file uses these; nothing outside the profile should.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"

namespace tavrik::voyage_save {

using engine::Json;

inline constexpr int64_t MAXV = VoyageSave::MAX_VALUE;

inline constexpr std::string_view METRIC_WHOLE_KEYS[] = {"score", "meals", "predators", "combo_peak", "frenzies"};
inline constexpr std::string_view METRIC_REAL_KEYS[] = {"elapsed", "distance"};
inline constexpr std::string_view METRIC_LIST_KEYS[] = {"visited", "pearls", "sites", "bosses", "treasures"};
inline constexpr std::string_view SETTING_KEYS[] = {"sound", "auto_bite", "reduced_effects", "hints"};

inline int64_t cap_add(int64_t a, int64_t b) {
  const int64_t sum = a + b;  // both within 0..MAX_VALUE: no overflow
  return sum > MAXV ? MAXV : (sum < 0 ? 0 : sum);
}

inline double cap_real(double v) { return v > static_cast<double>(MAXV) ? static_cast<double>(MAXV) : v; }

inline int64_t whole(const Json& obj, std::string_view key, int64_t fallback = 0) {
  return engine::whole_or(obj, key, fallback);
}

inline double real(const Json& obj, std::string_view key, double fallback = 0.0) {
  return engine::number_or(obj, key, fallback);
}

inline std::string text(const Json& obj, std::string_view key, std::string_view fallback = "") {
  return engine::text_or(obj, key, fallback);
}

inline bool list_has(const Json& list, std::string_view id) {
  if (!list.is_array()) return false;
  for (const Json& entry : list) {
    if (entry.is_string() && entry.get_ref<const std::string&>() == id) return true;
  }
  return false;
}

inline Json& ensure_object(Json& obj, const std::string& key) {
  Json& slot = obj[key];
  if (!slot.is_object()) slot = Json::object();
  return slot;
}

inline Json& ensure_array(Json& obj, const std::string& key) {
  Json& slot = obj[key];
  if (!slot.is_array()) slot = Json::array();
  return slot;
}

inline bool non_empty_object(const Json& v) { return v.is_object() && !v.empty(); }

// A key of a record, or null when it is missing (safe on a const record).
inline const Json& field(const Json& obj, std::string_view key) {
  static const Json none;
  const Json* found = engine::find_key(obj, key);
  return found ? *found : none;
}

inline std::string fill(std::string_view pattern, std::initializer_list<std::string> parts) {
  // Replaces each %d or %s in turn.
  std::string out;
  auto it = parts.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'd' || pattern[i + 1] == 's') &&
        it != parts.end()) {
      out += *it++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

inline std::string num_text(int64_t v) { return std::to_string(v); }

inline std::string bank_message(int64_t earned) {
  if (earned > 0) return fill("+%d %s banked.", {num_text(earned), std::string(VoyageContent::CURRENCY_NAME)});
  return "Voyage progress saved.";
}

}  // namespace tavrik::voyage_save
