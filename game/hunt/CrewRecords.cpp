#include "game/hunt/CrewRecords.h"

#include <cmath>

namespace tavrik {

using engine::Json;

namespace crew {

double held_number(const Json& object, std::string_view key, double fallback, double lo, double hi) {
  const Json* v = engine::find_key(object, key);
  const std::optional<double> n = v ? engine::as_number(*v) : std::nullopt;
  return engine::clampd(n ? *n : fallback, lo, hi);
}

int64_t held_whole(const Json& object, std::string_view key, int64_t fallback, int64_t lo, int64_t hi) {
  const Json* v = engine::find_key(object, key);
  const std::optional<double> n = v ? engine::as_number(*v) : std::nullopt;
  if (!n) return engine::clampi(fallback, lo, hi);
  // Held as a real first, so the conversion never leaves the integer range.
  return int64_t(std::trunc(engine::clampd(*n, double(lo), double(hi))));
}

bool flag(const Json& object, std::string_view key, bool fallback) {
  const Json* v = engine::find_key(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::vector<std::string> known_ids(const Json* value, const std::vector<std::string>& known, size_t limit) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const Json& item : *value) {
    if (out.size() >= limit || out.size() >= known.size()) break;
    if (!item.is_string()) continue;
    const std::string& id = item.get_ref<const std::string&>();
    bool is_known = false;
    for (const std::string& k : known) {
      if (k == id) {
        is_known = true;
        break;
      }
    }
    if (!is_known) continue;
    bool twice = false;
    for (const std::string& kept : out) {
      if (kept == id) {
        twice = true;
        break;
      }
    }
    if (!twice) out.push_back(id);
  }
  return out;
}

bool player_id_text(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void replace_non_finite(Json& value) {
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) value = 0.0;
  } else if (value.is_array() || value.is_object()) {
    for (Json& item : value) replace_non_finite(item);
  }
}

}  // namespace crew

namespace {

constexpr int64_t MAX_VALUE = 2000000000;
constexpr double MAX_REAL = 10000000.0;

Json list_json(const std::vector<std::string>& ids) {
  Json out = Json::array();
  for (const std::string& id : ids) out.push_back(id);
  return out;
}

}  // namespace

Json CrewCombo::to_json() const {
  Json out = Json::object();
  out["chain"] = chain;
  out["multiplier"] = multiplier;
  out["time"] = std::isfinite(time) ? time : 0.0;
  return out;
}

std::optional<CrewCombo> CrewCombo::from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  CrewCombo c;
  c.chain = crew::held_whole(value, "chain", 0, 0, MAX_VALUE);
  c.multiplier = int(crew::held_whole(value, "multiplier", 1, 1, 5));
  c.time = crew::held_number(value, "time", 0.0, 0.0, 5.0);
  return c;
}

Json CrewMetrics::to_json() const {
  Json out = Json::object();
  out["score"] = score;
  out["meals"] = meals;
  out["predators"] = predators;
  out["elapsed"] = std::isfinite(elapsed) ? elapsed : 0.0;
  out["distance"] = std::isfinite(distance) ? distance : 0.0;
  out["frenzies"] = frenzies;
  out["combo_peak"] = combo_peak;
  out["visited"] = list_json(visited);
  out["pearls"] = list_json(pearls);
  out["sites"] = list_json(sites);
  out["bosses"] = list_json(bosses);
  out["treasures"] = list_json(treasures);
  out["difficulty"] = std::string(DIFFICULTY);
  return out;
}

std::optional<CrewMetrics> CrewMetrics::from_json(const Json& value, const CrewKnownIds& known) {
  if (!value.is_object()) return std::nullopt;
  CrewMetrics m;
  m.score = crew::held_whole(value, "score", 0, 0, MAX_VALUE);
  m.meals = crew::held_whole(value, "meals", 0, 0, int64_t(MAX_REAL));
  m.predators = crew::held_whole(value, "predators", 0, 0, int64_t(MAX_REAL));
  m.elapsed = crew::held_number(value, "elapsed", 0.0, 0.0, MAX_REAL);
  m.distance = crew::held_number(value, "distance", 0.0, 0.0, MAX_REAL);
  m.frenzies = crew::held_whole(value, "frenzies", 0, 0, 100000);
  m.combo_peak = crew::held_whole(value, "combo_peak", 1, 1, 5);
  m.visited = crew::known_ids(engine::find_key(value, "visited"), known.regions);
  m.pearls = crew::known_ids(engine::find_key(value, "pearls"), known.regions);
  m.sites = crew::known_ids(engine::find_key(value, "sites"), known.sites);
  m.bosses = crew::known_ids(engine::find_key(value, "bosses"), known.bosses);
  m.treasures = crew::known_ids(engine::find_key(value, "treasures"), known.treasures);
  return m;
}

Json CatchEvent::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["at"] = Json::array({std::isfinite(at.x) ? at.x : 0.0, std::isfinite(at.y) ? at.y : 0.0});
  out["points"] = points;
  out["school"] = school;
  out["rush"] = rush;
  return out;
}

std::optional<CatchEvent> CatchEvent::from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* id = engine::find_key(value, "id");
  const std::optional<double> n = id ? engine::as_number(*id) : std::nullopt;
  if (!n || *n < 1.0 || *n > 9.0e15) return std::nullopt;
  const Json* at = engine::find_key(value, "at");
  const std::optional<engine::Vec2> point = at ? engine::as_point(*at) : std::nullopt;
  if (!point) return std::nullopt;
  CatchEvent c;
  c.id = int64_t(std::trunc(*n));
  c.at = *point;
  c.points = crew::held_whole(value, "points", 0, 0, 1000000);
  c.school = crew::flag(value, "school", false);
  c.rush = crew::flag(value, "rush", false);
  return c;
}

}  // namespace tavrik
