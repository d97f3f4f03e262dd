/*
 * Converts fish and school records to JSON and reads fish back. A fish has a full form and a
 * smaller replicated one; a single reader takes both, because it demands only keys that both carry
 * and leaves the defaults for the rest. The attack state travels as text through two functions
 * that must stay inverses: a name that is written but not recognised makes the reader refuse the
 * whole fish.
 */
#include "game/model/FishRecord.h"

namespace tavrik {

using engine::Json;

std::string_view fish_state_text(FishState state) {
  switch (state) {
    case FishState::Cruise:
      return "cruise";
    case FishState::Windup:
      return "windup";
    case FishState::Rush:
      return "rush";
    case FishState::Recover:
      return "recover";
  }
  // Reached only by a value outside the four enumerators, which then reads as the default state.
  return "cruise";
}

// The match is exact and case-sensitive: "Rush" or an empty text gives nullopt, not a default
// state.
std::optional<FishState> fish_state_from_text(std::string_view text) {
  if (text == "cruise") return FishState::Cruise;
  if (text == "windup") return FishState::Windup;
  if (text == "rush") return FishState::Rush;
  if (text == "recover") return FishState::Recover;
  return std::nullopt;
}

// Leaves out timer, age, slot, windup_seen, attack_cooldown and the two optional fields. A fish
// read back from this form has their defaults, for example a cooldown of 3.0.
Json FishRecord::replicated_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["species"] = species;
  out["pos"] = engine::point_json(pos);
  out["direction"] = engine::point_json(direction);
  out["velocity"] = engine::point_json(velocity);
  out["phase"] = phase;
  out["state"] = std::string(state_text());
  out["school"] = school;
  out["owner"] = owner;
  return out;
}

// `species_index` is not written, so a fish that is read back holds -1 there.
Json FishRecord::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["species"] = species;
  out["pos"] = engine::point_json(pos);
  out["velocity"] = engine::point_json(velocity);
  out["direction"] = engine::point_json(direction);
  out["school"] = school;
  out["owner"] = owner;
  out["phase"] = phase;
  out["state"] = std::string(state_text());
  out["timer"] = timer;
  out["age"] = age;
  out["slot"] = slot;
  out["windup_seen"] = windup_seen;
  out["attack_cooldown"] = attack_cooldown;
  if (rush_direction) out["rush_direction"] = engine::point_json(*rush_direction);
  if (school_completed) out["school_completed"] = *school_completed;
  return out;
}

std::optional<FishRecord> FishRecord::from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  FishRecord f;
  const Json* id = engine::find_key(value, "id");
  const Json* species = engine::find_key(value, "species");
  const Json* pos = engine::find_key(value, "pos");
  if (!id || !species || !pos) return std::nullopt;
  const std::optional<int64_t> id_value = engine::as_whole(*id, 0);
  const std::optional<std::string> species_value = engine::as_text(*species);
  const std::optional<engine::Vec2> pos_value = engine::as_point(*pos);
  if (!id_value || !species_value || !pos_value) return std::nullopt;
  f.id = *id_value;
  f.species = *species_value;
  f.pos = *pos_value;

  // Cleared by a present key of the wrong type. Reading goes on, and the one test at the end
  // refuses the record.
  bool ok = true;
  // These three helpers treat an absent key as fine and leave the field's default in place.
  const auto point = [&](std::string_view key, engine::Vec2& out) {
    if (const Json* v = engine::find_key(value, key)) {
      if (const std::optional<engine::Vec2> p = engine::as_point(*v)) out = *p;
      else ok = false;
    }
  };
  const auto number = [&](std::string_view key, double& out) {
    if (const Json* v = engine::find_key(value, key)) {
      if (const std::optional<double> n = engine::as_number(*v)) out = *n;
      else ok = false;
    }
  };
  const auto whole = [&](std::string_view key, int64_t& out) {
    if (const Json* v = engine::find_key(value, key)) {
      if (const std::optional<int64_t> n = engine::as_whole(*v, 0)) out = *n;
      else ok = false;
    }
  };
  point("velocity", f.velocity);
  point("direction", f.direction);
  whole("school", f.school);
  number("phase", f.phase);
  number("timer", f.timer);
  number("age", f.age);
  whole("slot", f.slot);
  number("attack_cooldown", f.attack_cooldown);
  if (const Json* v = engine::find_key(value, "owner")) {
    if (const std::optional<std::string> t = engine::as_text(*v)) f.owner = *t;
    else ok = false;
  }
  if (const Json* v = engine::find_key(value, "state")) {
    const std::optional<std::string> t = engine::as_text(*v);
    // A state that is not text and a text that names no state both end up empty here, so both
    // refuse the record.
    const std::optional<FishState> s = t ? fish_state_from_text(*t) : std::nullopt;
    if (s) f.state = *s;
    else ok = false;
  }
  if (const Json* v = engine::find_key(value, "windup_seen")) {
    if (const std::optional<bool> b = engine::as_bool(*v)) f.windup_seen = *b;
    else ok = false;
  }
  // When absent, this field and `school_completed` stay unset rather than zero or false, so
  // writing the fish again omits them again.
  if (const Json* v = engine::find_key(value, "rush_direction")) {
    if (const std::optional<engine::Vec2> p = engine::as_point(*v)) f.rush_direction = *p;
    else ok = false;
  }
  if (const Json* v = engine::find_key(value, "school_completed")) {
    if (const std::optional<bool> b = engine::as_bool(*v)) f.school_completed = *b;
    else ok = false;
  }
  // One bad optional key is enough: a text in `timer` loses the fish even when id, species and pos
  // were read well.
  if (!ok) return std::nullopt;
  return f;
}

// The school's `id` and `species_index` are not among the keys, so a reader cannot tell from this
// object which school it is.
Json SchoolRecord::to_json() const {
  Json out = Json::object();
  out["center"] = engine::point_json(center);
  out["direction"] = engine::point_json(direction);
  out["clock"] = clock;
  out["species"] = species;
  out["owner"] = owner;
  out["alive"] = alive;
  return out;
}

}  // namespace tavrik
