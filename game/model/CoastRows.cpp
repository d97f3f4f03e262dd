/*
 * Writes coast rows back to JSON, using the engine's point form for vectors and plain arrays for
 * id lists.
 */
#include "game/model/CoastRows.h"

namespace tavrik {

using engine::Json;

namespace {
Json text_list(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const std::string& s : items) out.push_back(s);
  return out;
}
}  // namespace

Json RegionRow::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["start"] = start;
  out["end"] = end;
  out["threat_level"] = threat_level;
  out["difficulty"] = difficulty;
  out["accent"] = accent;
  out["relic"] = engine::point_json(relic);
  out["food_density"] = food_density;
  out["species"] = text_list(species);
  out["predators"] = text_list(predators);
  out["predator_density"] = predator_density;
  return out;
}

// The row's `id` is not written, because it is the key under which the caller has to store this
// object.
Json CoastSpeciesRow::to_json() const {
  Json out = Json::object();
  out["name"] = name;
  out["length"] = length;
  out["mesh_length"] = mesh_length;
  out["required"] = required;
  out["food"] = food;
  out["points"] = points;
  // Presence of `damage` is what makes a row a hunter in `is_hunter()`, so an absent value must
  // stay absent; writing 0 would turn prey into a hunter.
  if (damage) out["damage"] = *damage;
  out["speed"] = speed;
  out["hint"] = hint;
  return out;
}

Json LandformRow::to_json() const {
  Json pts = Json::array();
  for (const engine::Vec2& p : points) pts.push_back(engine::point_json(p));
  Json out = Json::object();
  out["kind"] = kind;
  out["points"] = std::move(pts);
  return out;
}

Json ObstacleRow::to_json() const {
  Json out = Json::object();
  // The order is left, bottom, width, height, so the last two numbers are sizes and not the
  // opposite corner.
  out["rect"] = Json::array({rect.left, rect.bottom, rect.width, rect.height});
  return out;
}

Json LaunchCurrentRow::to_json() const {
  Json out = Json::object();
  out["position"] = engine::point_json(position);
  out["radius"] = radius;
  out["impulse"] = engine::point_json(impulse);
  return out;
}

}  // namespace tavrik
