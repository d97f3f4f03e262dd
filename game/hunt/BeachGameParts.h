#pragma once
// Small helpers shared by the files that define BeachGame's members (its
// step, eating, dialogs, save, depths and crew sides); nothing else includes it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"

namespace tavrik::beach_game {

// The owner name the solo shark hunts under.
inline constexpr std::string_view SOLO = "solo";

inline double fin(double v, double fallback = 0.0) { return std::isfinite(v) ? v : fallback; }

// Every non-finite real in the value (at any depth) becomes 0.
inline void sanitize_json(engine::Json& value) {
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) value = 0.0;
  } else if (value.is_array() || value.is_object()) {
    for (engine::Json& item : value) sanitize_json(item);
  }
}

inline bool contains(const std::vector<std::string>& list, std::string_view id) {
  for (const std::string& item : list) {
    if (item == id) return true;
  }
  return false;
}

inline uint32_t rgb(double r, double g, double b) {
  return uint32_t(std::lround(r * 255.0)) << 16 | uint32_t(std::lround(g * 255.0)) << 8 |
         uint32_t(std::lround(b * 255.0));
}

inline double min_distance(engine::Vec2 a, engine::Vec2 b, engine::Vec2 point) {
  return std::min(a.distance_to(point), b.distance_to(point));
}

}  // namespace tavrik::beach_game
