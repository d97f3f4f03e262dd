// Writing and reading the wildlife snapshot a crew host sends its players.
// A row from the wire is trusted for nothing: kinds, names and body measures
// come from the catalogue, numbers are clamped to what a host could send, and
// a row that cannot be read is dropped rather than guessed at.
#include <algorithm>
#include <utility>

#include "engine/data/JsonRecord.h"
#include "game/model/WildLife.h"
#include "game/model/WildLifeInternal.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;
using wildlife_internal::shot_radius;
using wildlife_internal::species_row;

namespace {

// Turns the wildlife state into Json and rebuilds it on the receiving side. snapshot collects the
// to_json rows; apply_snapshot reads them back through the from_json functions and hands the
// finished lists to apply_replica, which replaces the current state. An actor passes through a
// Received record on the way, so from_received applies the catalogue and the limits in one place,
// whatever filled the record. Keys and state texts must stay the same on the writing and the
// reading side.
std::optional<AttackKind> shot_kind_from_text(std::string_view text) {
  if (text == "harpoon") return AttackKind::Harpoon;
  if (text == "ink") return AttackKind::Ink;
  if (text == "orb") return AttackKind::Orb;
  return std::nullopt;
}

// A vector from the wire: a list of exactly two finite numbers.
std::optional<Vec2> read_vector(const Json& obj, std::string_view key) {
  const Json* v = engine::find_key(obj, key);
  if (!v) return std::nullopt;
  return engine::as_point(*v);
}

double read_number(const Json& obj, std::string_view key, double fallback) {
  return engine::number_or(obj, key, fallback);
}

// A text member, read in place; null when missing or not text.
const std::string* text_at(const Json& obj, std::string_view key) {
  const Json* v = engine::find_key(obj, key);
  // The pointer refers to the string inside `obj`, so it is valid only while that Json lives and
  // is not changed.
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

// Returns a string of its own, unlike text_at, so the result does not depend on the Json.
std::optional<std::string> read_text(const Json& obj, std::string_view key) {
  const Json* v = engine::find_key(obj, key);
  if (!v) return std::nullopt;
  return engine::as_text(*v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

std::string_view actor_state_text(ActorState state) {
  switch (state) {
    case ActorState::Cruise:
      return "cruise";
    case ActorState::Windup:
      return "windup";
    case ActorState::Charge:
      return "charge";
    case ActorState::Recover:
      return "recover";
  }
  // Reached only by a value outside the four states; it still gives a text that
  // actor_state_from_text can read.
  return "cruise";
}

// The inverse of actor_state_text: a new state needs its text in both. An unknown text gives no
// value, and from_received then settles on Cruise.
std::optional<ActorState> actor_state_from_text(std::string_view text) {
  if (text == "cruise") return ActorState::Cruise;
  if (text == "windup") return ActorState::Windup;
  if (text == "charge") return ActorState::Charge;
  if (text == "recover") return ActorState::Recover;
  return std::nullopt;
}

// The reader takes name, radius, max_health, hostile and color from the catalogue and sets scale
// to 1, so changing how those are written here does not change a replica's actors.
Json WildlifeActor::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["kind"] = std::string(kind);
  out["name"] = std::string(name);
  out["pos"] = engine::point_json(pos);
  out["home"] = engine::point_json(home);
  out["velocity"] = engine::point_json(velocity);
  out["heading"] = heading;
  out["radius"] = radius;
  out["scale"] = scale;
  out["health"] = health;
  out["max_health"] = max_health;
  out["state"] = std::string(actor_state_text(state));
  out["hostile"] = hostile;
  out["phase"] = phase;
  out["timer"] = timer;
  out["cooldown"] = cooldown;
  out["target"] = target;
  out["telegraph"] = telegraph;
  out["attack_from"] = engine::point_json(attack_from);
  out["attack_end"] = engine::point_json(attack_end);
  out["color"] = std::string(color);
  // Optional members are left out rather than written empty; from_json accepts a row without them.
  if (!tow_id.empty()) out["tow_id"] = tow_id;
  if (tow_direction) out["tow_direction"] = *tow_direction;
  if (tow_from) out["tow_from"] = engine::point_json(*tow_from);
  if (!tow_partner.empty()) out["tow_partner"] = tow_partner;
  return out;
}

Json WildlifeShot::to_json() const {
  return engine::record_json([this](engine::JsonRecord& out) { put_fields(out); });
}

Json WildlifeEvent::to_json() const {
  Json out = Json::object();
  out["type"] = std::string(type);
  out["owner"] = owner;
  out["damage"] = damage;
  out["cause"] = cause;
  out["pos"] = engine::point_json(pos);
  return out;
}

Json WildlifeReward::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["kind"] = kind;
  out["name"] = name;
  out["food"] = food;
  out["points"] = points;
  out["owner"] = owner;
  out["pos"] = engine::point_json(pos);
  out["hostile"] = hostile;
  return out;
}

// ---------------------------------------------------------------------------
// Snapshot and replica

Json WildLife::snapshot() const {
  // Both lists are written even when empty, which tells the receiver to clear its own. Events are
  // not part of the snapshot.
  Json out = Json::object();
  Json rows = Json::array();
  for (const WildlifeActor& a : actors) rows.push_back(a.to_json());
  Json shots = Json::array();
  for (const WildlifeShot& s : projectiles) shots.push_back(s.to_json());
  out["actors"] = std::move(rows);
  out["projectiles"] = std::move(shots);
  out["elapsed"] = elapsed;
  return out;
}

std::optional<WildlifeActor> WildlifeActor::from_json(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const std::string* kind = text_at(item, "kind");
  const std::string* id = text_at(item, "id");
  const auto pos = read_vector(item, "pos");
  const auto home = read_vector(item, "home");
  const auto velocity = read_vector(item, "velocity");
  const auto attack_from = read_vector(item, "attack_from");
  const auto attack_end = read_vector(item, "attack_end");
  // Identity and the five vectors are required: one missing or malformed vector drops the whole
  // row. Plain numbers are more lenient and fall back to 0.
  if (!kind || !id || !pos || !home || !velocity || !attack_from || !attack_end) return std::nullopt;
  Received r;
  r.id = *id;
  r.kind = *kind;
  r.pos = *pos;
  r.home = *home;
  r.velocity = *velocity;
  r.attack_from = *attack_from;
  r.attack_end = *attack_end;
  // Unlike the vectors above, this one may be absent or unreadable without costing the row.
  r.tow_from = read_vector(item, "tow_from");
  r.health = read_number(item, "health", 0.0);
  r.heading = read_number(item, "heading", 0.0);
  r.phase = read_number(item, "phase", 0.0);
  r.telegraph = read_number(item, "telegraph", 0.0);
  r.timer = read_number(item, "timer", 0.0);
  r.cooldown = read_number(item, "cooldown", 0.0);
  // Text members that are missing or not text leave the record's own defaults in place.
  if (const std::string* state = text_at(item, "state")) r.state = *state;
  if (const std::string* target = text_at(item, "target")) r.target = *target;
  if (const std::string* tow_id = text_at(item, "tow_id")) r.tow_id = *tow_id;
  if (const std::string* partner = text_at(item, "tow_partner")) r.tow_partner = *partner;
  if (const Json* dir = engine::find_key(item, "tow_direction")) r.tow_direction = engine::as_number(*dir);
  return from_received(r);
}

std::optional<WildlifeActor> WildlifeActor::from_received(const Received& r) {
  const int64_t index = WildLifeContent::species_index(r.kind);
  // An unknown kind has index -1 and must be turned away before species_row, which uses the index
  // unchecked. An empty id could not tell this actor from another.
  if (index < 0 || r.id.empty()) return std::nullopt;
  // Texts that name the kind, and the body measures, come from the catalogue,
  // never from the wire.
  const SpeciesRow& row = species_row(index);
  WildlifeActor a;
  a.id = r.id;
  // Taken from the row although r.kind reads the same: the table's text lasts for the whole
  // program, the record's only as long as the record.
  a.kind = row.id;
  a.name = row.name;
  a.species = index;
  a.color = row.color;
  a.pos = r.pos;
  a.home = r.home;
  a.velocity = r.velocity;
  a.attack_from = r.attack_from;
  a.attack_end = r.attack_end;
  a.tow_from = r.tow_from;
  a.radius = row.radius;
  // A kind with health 1 that arrives with 5 gets 1, and a negative value gets 0, so health never
  // exceeds the max_health set below.
  a.health = engine::clampd(r.health, 0.0, row.health);
  a.max_health = row.health;
  a.heading = r.heading;
  a.phase = r.phase;
  a.telegraph = engine::clampd(r.telegraph, 0.0, 1.0);
  a.hostile = row.hostile();
  a.scale = 1.0;
  // An unreadable state does not drop the actor; it simply cruises.
  a.state = actor_state_from_text(r.state).value_or(ActorState::Cruise);
  // No state runs longer than a shot's recovery; no cooldown is longer than a new actor's first.
  a.timer = engine::clampd(r.timer, 0.0, WildLife::RECOVER_SHOT);
  a.cooldown = engine::clampd(r.cooldown, 0.0, 4.0);
  a.target = r.target;
  a.tow_id = r.tow_id;
  a.tow_partner = r.tow_partner;
  // Only the sign is kept: -0.3 becomes -1, while 0 and 2.5 become 1.
  if (r.tow_direction) a.tow_direction = *r.tow_direction < 0.0 ? -1.0 : 1.0;
  return a;
}

std::optional<WildlifeShot> WildlifeShot::from_json(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto kind_text = read_text(item, "kind");
  // Only the three kinds that fly have a text here, so a row naming a lunge, or no kind at all, is
  // dropped.
  const auto kind = kind_text ? shot_kind_from_text(*kind_text) : std::nullopt;
  if (!kind) return std::nullopt;
  const Json* id_value = engine::find_key(item, "id");
  const auto id = id_value ? engine::as_whole(*id_value, 0) : std::nullopt;
  if (!id) return std::nullopt;
  const auto pos = read_vector(item, "pos");
  const auto velocity = read_vector(item, "velocity");
  if (!pos || !velocity) return std::nullopt;
  WildlifeShot s;
  s.id = *id;
  s.kind = *kind;
  s.pos = *pos;
  s.velocity = *velocity;
  // Derived from the velocity, as fire derives it from the shot's direction, so the drawn heading
  // cannot disagree with the flight.
  s.heading = velocity->angle();
  s.radius = shot_radius(*kind);
  s.life = engine::clampd(read_number(item, "life", 0.0), 0.0, WildLife::SHOT_LIFE);
  // Life and damage fall back to 0 when missing and are held to the host's own limits, so a row
  // cannot bring a longer-lived or stronger shot.
  s.damage = engine::clampd(read_number(item, "damage", 0.0), 0.0, WildLife::DAMAGE_CAP);
  // Cause and source are only labels, so a missing one becomes empty text instead of costing the
  // shot.
  s.cause = read_text(item, "cause").value_or("");
  s.source = read_text(item, "source").value_or("");
  // The same rule as in fire. It picks the line test in move_projectiles, so the two places must
  // change together.
  s.water = *kind == AttackKind::Ink;
  return s;
}

// Reads both lists completely before apply_replica clears anything. A missing list, or one that is
// not an array, counts as empty and therefore empties that part of the replica.
void WildLife::apply_snapshot(const Json& state) {
  std::vector<WildlifeActor> received_actors;
  const Json* rows = engine::find_key(state, "actors");
  if (rows && rows->is_array()) {
    size_t taken = 0;
    for (const Json& item : *rows) {
      // Counts the rows looked at, not the rows accepted, so an overlong list costs a bounded
      // amount of reading. Ten unreadable rows at the front leave room for ten fewer actors.
      if (taken++ >= ACTOR_LIMIT) break;
      if (auto actor = WildlifeActor::from_json(item)) received_actors.push_back(std::move(*actor));
    }
  }
  std::vector<WildlifeShot> received_shots;
  const Json* shots = engine::find_key(state, "projectiles");
  if (shots && shots->is_array()) {
    size_t taken = 0;
    for (const Json& item : *shots) {
      // The same bound for shots: unreadable rows use up places here too.
      if (taken++ >= PROJECTILE_LIMIT) break;
      if (auto shot = WildlifeShot::from_json(item)) received_shots.push_back(std::move(*shot));
    }
  }
  apply_replica(std::move(received_actors), std::move(received_shots), read_number(state, "elapsed", 0.0));
}

void WildLife::apply_replica(std::vector<WildlifeActor> received_actors, std::vector<WildlifeShot> received_shots,
                             double received_elapsed) {
  // From here on this object is a replica; nothing in this function sets the flag back.
  read_only = true;
  actors.clear();
  projectiles.clear();
  // Events still waiting belong to the state being replaced, so they go with it.
  events_.clear();
  for (WildlifeActor& actor : received_actors) {
    // The limit is checked again because the lists may not have come through apply_snapshot. Here
    // it counts accepted actors, so repeated ids take up no place.
    if (actors.size() >= ACTOR_LIMIT) break;
    // An id names one actor: bite clocks, cooldowns and the art key on it.
    if (find_actor(actor.id)) continue;
    // Moved only after the id check, which needs the actor intact. The first actor with an id wins
    // and later ones are skipped.
    actors.push_back(std::move(actor));
  }
  for (WildlifeShot& shot : received_shots) {
    if (projectiles.size() >= PROJECTILE_LIMIT) break;
    bool repeated = false;
    // Compares with the shots accepted so far, again keeping the first of each id. The plain scan
    // stays small because the list never grows past PROJECTILE_LIMIT.
    for (const WildlifeShot& other : projectiles) repeated = repeated || other.id == shot.id;
    if (repeated) continue;
    projectiles.push_back(std::move(shot));
  }
  // Negative times become 0. The order of the arguments matters: with 0.0 first, std::max also
  // returns 0.0 for a NaN.
  elapsed = std::max(0.0, received_elapsed);
}

}  // namespace tavrik
