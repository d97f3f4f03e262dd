/*
 * Keeps the shared fight state that the host advances and replicas copy. On the host, tick moves
 * the clock and the countdowns, bite turns a mouth path into damage and remembers who bit last,
 * and resolve_deaths turns zero health into a death, a possible kill credit and a countdown that
 * later ticks run down to a respawn. Cooldowns and credit windows are times on that one clock, in
 * tables keyed by member id or by attacker and victim. Events get rising ids and go into a ring
 * that snapshots carry whole; apply_snapshot uses those ids to hand out only what is new. Call
 * configure first, since tick and bite do nothing without a world.
 */
#include "game/hunt/CrewCombat.h"

#include <cmath>

#include "engine/data/JsonRecord.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;

namespace {

// Projects p onto the line through a and b and clamps to the ends. With a (0,0), b (4,0) and p
// (6,3), t is 24/16 = 1.5, held to 1, so the answer is (4,0). A segment of zero or NaN length
// gives a, which avoids dividing by zero.
Vec2 nearest_on_segment(Vec2 a, Vec2 b, Vec2 p) {
  const Vec2 ab = b - a;
  const double len2 = ab.length_squared();
  if (!(len2 > 0.0)) return a;
  const double t = engine::clampd((p - a).dot(ab) / len2, 0.0, 1.0);
  return a + ab * t;
}

// Each coordinate is handled alone: a NaN x becomes 0 while a finite y is kept.
Vec2 finite_point(Vec2 p) { return {std::isfinite(p.x) ? p.x : 0.0, std::isfinite(p.y) ? p.y : 0.0}; }

// Entries with a null shark are passed over, so a non-null result can be dereferenced through
// shark. The pointer leads into the caller's span and lives only as long as that span.
const CrewShark* find_shark(std::span<const CrewShark> sharks, std::string_view id) {
  for (const CrewShark& s : sharks) {
    if (s.id == id && s.shark) return &s;
  }
  return nullptr;
}

// A received member or event id: text of at most 40 bytes, else "".
std::string short_text(const Json& object, std::string_view key) {
  const Json* v = engine::find_key(object, key);
  if (!v || !v->is_string()) return {};
  const std::string& text = v->get_ref<const std::string&>();
  return text.size() <= 40 ? text : std::string();
}

}  // namespace

Json CrewCombatState::to_json() const {
  Json out = Json::object();
  out["kills"] = kills;
  out["deaths"] = deaths;
  // JSON has no NaN or infinity, so a non-finite countdown is sent as 0; write gets the same
  // result from JsonText::real.
  out["respawn"] = std::isfinite(respawn) ? respawn : 0.0;
  out["protection"] = std::isfinite(protection) ? protection : 0.0;
  return out;
}

void CrewCombatState::write(crew::JsonText& out) const {
  out.begin_object();
  out.key("kills").whole(kills);
  out.key("deaths").whole(deaths);
  out.key("respawn").real(respawn);
  out.key("protection").real(protection);
  out.end_object();
}

Json CrewCombatEvent::to_json() const {
  return engine::record_json([this](engine::JsonRecord& out) { put_fields(out); });
}

void CrewCombatEvent::write(crew::JsonText& out) const {
  crew::write_record(out, [this](crew::JsonTextRecord& fields) { put_fields(fields); });
}

// Starts a fresh room and also turns a replica back into a host copy. Any mode text other than
// "pvp" means "pve". Only the address of the coast is kept, so the coast must outlive this object
// or the next configure.
void CrewCombat::configure(const CoastData& coast, std::string_view room_mode) {
  world = &coast;
  mode = room_mode == "pvp" ? "pvp" : "pve";
  clock = 0.0;
  members.clear();
  events.clear();
  serial = 0;
  read_only = false;
  // -1 means that no snapshot has been applied yet, which apply_snapshot tells apart from a host
  // whose serial is still 0.
  last_remote_serial = -1;
  _next_bite.clear();
  _last_attacker.clear();
  _kill_pairs.clear();
}

// 32-bit FNV-1a over the bytes, reduced to four slots. The unsigned type makes the multiplication
// wrap in a defined way, and reading bytes as unsigned char gives the same slot whether or not
// char is signed. Different ids can share a slot; the empty id gets slot 1.
int CrewCombat::spawn_slot(std::string_view id) {
  uint32_t h = 2166136261u;
  for (unsigned char c : id) {
    h ^= c;
    h *= 16777619u;
  }
  return int(h % 4u);
}

Vec2 CrewCombat::spawn_point(std::string_view id) const {
  const Vec2 line{24.0 + 4.0 * spawn_slot(id), -9.0};
  return world ? world->character_position(line, 1.0) : line;
}

CrewCombatEvent CrewCombat::_event(std::string_view kind, std::string_view owner, std::string_view other, Vec2 at,
                                   double damage) {
  // Counted up before use, so the first id is 1; apply_snapshot refuses ids below that. The event
  // is not in the ring until _keep, which lets effect fill in more fields first.
  serial += 1;
  CrewCombatEvent e;
  e.id = serial;
  e.kind = kind;
  e.owner = owner;
  e.other = other;
  e.at = finite_point(at);
  e.damage = std::isfinite(damage) ? damage : 0.0;
  return e;
}

Json CrewCombat::_keep(CrewCombatEvent event) {
  events.push_back(std::move(event));
  // One event is added per call, so dropping one from the front is enough to hold the limit. The
  // new event is still the last one when it is read below.
  if (events.size() > MAX_EVENTS) events.erase(events.begin());
  return events.back().to_json();
}

void CrewCombat::respawn(const CrewShark& member, CrewCombatState& state) {
  SharkController& s = *member.shark;
  // Distance and growth are read before s.reset and put back after it. Growth falls to 85 percent
  // but not below the loadout's start: 200 with a start of 50 gives 170, while 50 gives 42.5 and
  // is raised to 50.
  const double distance = s.distance_swum;
  const double start = std::max(0.0, engine::number_or(s.loadout, "starting_growth", 0.0));
  const double growth = std::max(start, (std::isfinite(s.growth) ? s.growth : 0.0) * 0.85);
  s.reset(spawn_point(member.id));
  s.growth = growth;
  s.distance_swum = distance;
  s.health = 100.0;
  s.energy = 100.0;
  state.protection = PROTECTION_SECONDS;
  // A new life starts without the old bite cooldown, and a bite from the previous life can no
  // longer earn a kill.
  _next_bite.erase(member.id);
  _last_attacker.erase(member.id);
}

std::vector<Json> CrewCombat::tick(double dt, std::span<const CrewShark> sharks) {
  std::vector<Json> out;
  if (read_only || !world || !std::isfinite(dt) || !(dt > 0.0)) return out;
  // A long frame counts as at most 0.25 seconds, so the clock and countdowns lag behind real time
  // after a stall: a 3 second respawn takes at least 12 ticks.
  dt = std::min(dt, MAX_STEP);
  clock += dt;
  for (const CrewShark& member : sharks) {
    if (!member.shark) continue;
    CrewCombatState* state = members.find(member.id);
    if (!state) {
      state = &members.at(member.id);
      // A member seen for the first time is protected too. The else branch below already takes
      // this step off, so a first tick of 0.25 leaves 3.75 seconds, whereas a respawn keeps the
      // full 4 until the next tick.
      state->protection = PROTECTION_SECONDS;
    }
    SharkController& s = *member.shark;
    if (state->respawn > 0.0) {
      state->respawn = std::max(0.0, state->respawn - dt);
      s.stop_input();
      if (state->respawn <= 0.0) {
        respawn(member, *state);
        out.push_back(_keep(_event("respawn", member.id, "", s.position, 0.0)));
      }
    } else {
      state->protection = std::max(0.0, state->protection - dt);
    }
    // Raises hurt_time to the protection that is left, and the max keeps a longer hurt_time that
    // is already running.
    if (s.health > 0.0 && state->protection > 0.0) s.hurt_time = std::max(s.hurt_time, state->protection);
  }
  auto present = [&](std::string_view id) { return find_shark(sharks, id) != nullptr; };
  // Members no longer in the span, or present with a null shark, lose their row. Someone who comes
  // back later starts with zero kills and deaths and new protection.
  members.erase_unless(present);
  _next_bite.erase_unless(present);
  _last_attacker.erase_unless(present);
  // Pairs are dropped by age, not by presence, so leaving and rejoining does not clear a pair's
  // cooldown. PAIR_MEMORY (45) must stay above PAIR_COOLDOWN (30), or a pair would be forgotten
  // while it still blocks credit.
  _kill_pairs.erase_unless([&](std::string_view pair) {
    const double* t = _kill_pairs.find(pair);
    return t && *t + PAIR_MEMORY >= clock;
  });
  return out;
}

CrewCombatState CrewCombat::state_for(std::string_view id) const {
  const CrewCombatState* s = members.find(id);
  return s ? *s : CrewCombatState{};
}

// An id without a row counts as available, and asking does not create one.
bool CrewCombat::available(std::string_view id) const {
  const CrewCombatState* s = members.find(id);
  return !s || s->respawn <= 0.0;
}

bool CrewCombat::ready(std::string_view owner, std::span<const CrewShark> sharks) const {
  const CrewShark* own = find_shark(sharks, owner);
  if (!own || own->shark->health <= 0.0) return false;
  // Protection works both ways: a protected shark cannot be bitten and cannot bite either.
  if (const CrewCombatState* s = members.find(owner); s && (s->respawn > 0.0 || s->protection > 0.0)) return false;
  const double* next = _next_bite.find(owner);
  return clock >= (next ? *next : 0.0);
}

// Picks the closest shark the mouth path reaches. Callers must have checked world, which is
// dereferenced here. The result points into the span.
const CrewShark* CrewCombat::find_victim(std::string_view owner, std::span<const CrewShark> sharks, Vec2 mouth,
                                         double radius, Vec2 previous) const {
  if (!mouth.is_finite() || !std::isfinite(radius) || !(radius > 0.0)) return nullptr;
  // The mouth sweeps from its previous place only if that lies within 6 units (36 squared); a
  // larger jump, or NO_POINT with its infinities, tests the current mouth alone.
  const Vec2 start = previous.is_finite() && previous.distance_squared_to(mouth) <= 36.0 ? previous : mouth;
  const CrewShark* victim = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const CrewShark& other : sharks) {
    if (other.id == owner || !other.shark) continue;
    const SharkController& s = *other.shark;
    if (s.health <= 0.0) continue;
    if (const CrewCombatState* st = members.find(other.id); st && (st->respawn > 0.0 || st->protection > 0.0)) continue;
    const double scale = s.visual_scale();
    const Vec2 tail = s.position - s.forward * (scale * 2.0);
    const Vec2 nose = s.position + s.forward * (scale * 2.2);
    // The body is a line from tail to nose. First comes the body point nearest the current mouth,
    // then the point of the mouth path nearest that body point. With scale 1 and radius 1 the
    // reach is 1.58, so d2 may be at most 2.4964.
    const Vec2 body_point = nearest_on_segment(tail, nose, mouth);
    const Vec2 bite_point = nearest_on_segment(start, mouth, body_point);
    const double d2 = bite_point.distance_squared_to(body_point);
    const double reach = radius + scale * 0.58;
    // Written with negations so that a NaN distance is dropped. The strict comparison lets the
    // earlier shark in the span win a tie.
    if (!(d2 <= reach * reach) || !(d2 < best)) continue;
    // Tested before best is updated, so a blocked shark does not hide a farther one with a clear
    // line.
    if (!world->clear_actor_line(bite_point, body_point)) continue;
    best = d2;
    victim = &other;
  }
  return victim;
}

// Applies the same checks as bite without changing state. A true result means a victim is in
// reach, but bite can still return nothing if the target's damage call refuses the hit.
bool CrewCombat::can_bite(std::string_view owner, std::span<const CrewShark> sharks, Vec2 mouth, double radius,
                          Vec2 previous) const {
  if (read_only || mode != "pvp" || !world || !ready(owner, sharks)) return false;
  return find_victim(owner, sharks, mouth, radius, previous) != nullptr;
}

std::vector<Json> CrewCombat::bite(std::string_view owner, std::span<const CrewShark> sharks, Vec2 mouth, double radius,
                                   Vec2 previous) {
  std::vector<Json> out;
  if (read_only || mode != "pvp" || !world || !ready(owner, sharks)) return out;
  const CrewShark* victim = find_victim(owner, sharks, mouth, radius, previous);
  if (!victim) return out;
  // The cooldown starts once a victim is found, even if the hit is refused below; a bite at
  // nothing costs no time.
  _next_bite.set(owner, clock + ATTACK_COOLDOWN);
  const SharkController& attacker = *find_shark(sharks, owner)->shark;
  SharkController& target = *victim->shark;
  // Adding 12 to both roots dampens the effect of size. Growth 144 against 0 gives 24/12 = 2 and
  // about 28.9 damage; equal sharks give 24. The boost bonus comes after the clamp, so the most is
  // 39.
  const double ratio =
      (std::sqrt(std::max(0.0, attacker.growth)) + 12.0) / (std::sqrt(std::max(0.0, target.growth)) + 12.0);
  double damage = engine::clampd(24.0 + 7.0 * std::log(std::max(0.1, ratio)), 18.0, 32.0);
  if (attacker.boosting) damage += 7.0;
  const double before = target.health;
  if (!target.damage(damage, true)) return out;
  target.last_damage = "Another shark";
  // Recorded only for a hit that landed, and each new biter replaces the one before, so credit can
  // go only to the last.
  _last_attacker.set(victim->id, Attacker{std::string(owner), clock});
  // The event reports the health actually lost, not the damage asked for.
  out.push_back(_keep(_event("bite", owner, victim->id, target.position, before - target.health)));
  return out;
}

std::vector<Json> CrewCombat::resolve_deaths(std::span<const CrewShark> sharks) {
  std::vector<Json> out;
  if (read_only) return out;
  for (const CrewShark& member : sharks) {
    if (!member.shark || member.shark->health > 0.0) continue;
    CrewCombatState* state = members.find(member.id);
    // The running countdown marks a death as already counted, because health stays at zero until
    // the respawn. A shark that tick has not yet registered is left for a later call.
    if (!state || state->respawn > 0.0) continue;
    state->deaths += 1;
    state->respawn = RESPAWN_SECONDS;
    state->protection = 0.0;
    member.shark->stop_input();
    std::string credited;
    if (mode == "pvp") {
      const Attacker* last = _last_attacker.find(member.id);
      const double bitten_at = last ? last->time : -100.0;
      // The bite need not be the cause of death, only recent: bitten at 10, a death at 17 is
      // credited and one at 19 is not.
      if (last && clock - bitten_at <= CREDIT_WINDOW) {
        const std::string pair = last->owner + ":" + member.id;
        const double* pair_time = _kill_pairs.find(pair);
        CrewCombatState* killer = members.find(last->owner);
        // The same attacker earns at most one kill on the same victim per 30 seconds: after a
        // credit at 50, a death at 70 adds no kill, one at 80 does. The victim's death counts
        // either way, and the event then names no killer. The reverse pair has its own key.
        if (killer && last->owner != member.id && clock >= (pair_time ? *pair_time : -100.0) + PAIR_COOLDOWN) {
          killer->kills += 1;
          _kill_pairs.set(pair, clock);
          credited = last->owner;
        }
      }
    }
    out.push_back(_keep(_event("death", member.id, credited, member.shark->position, 0.0)));
  }
  return out;
}

Json CrewCombat::effect(Vec2 at, Vec2 direction, double strength) {
  if (read_only) return Json::object();
  CrewCombatEvent e = _event("blood", "", "", at, 0.0);
  e.direction = finite_point(direction);
  e.strength = engine::clampd(std::isfinite(strength) ? strength : 1.0, 0.15, 2.0);
  return _keep(std::move(e));
}

// The whole ring goes out each time, so a replica that misses a snapshot can still pick up the
// events from the next one while they remain in the ring. Keys must match write_snapshot and the
// reads in apply_snapshot.
Json CrewCombat::snapshot() const {
  Json out = Json::object();
  out["mode"] = mode;
  out["clock"] = std::isfinite(clock) ? clock : 0.0;
  Json rows = Json::object();
  for (const auto& [id, state] : members) rows[id] = state.to_json();
  out["members"] = std::move(rows);
  out["serial"] = serial;
  Json ring = Json::array();
  for (const CrewCombatEvent& e : events) ring.push_back(e.to_json());
  out["events"] = std::move(ring);
  return out;
}

void CrewCombat::write_snapshot(crew::JsonText& out) const {
  out.begin_object();
  out.key("mode").text(mode);
  out.key("clock").real(clock);
  out.key("members").begin_object();
  for (const auto& [id, state] : members) {
    out.key(id);
    state.write(out);
  }
  out.end_object();
  out.key("serial").whole(serial);
  out.key("events").begin_array();
  for (const CrewCombatEvent& e : events) e.write(out);
  out.end_array();
  out.end_object();
}

namespace {

// A received event, rebuilt from its checked fields; null when malformed.
Json checked_event(const Json& raw, int64_t id) {
  const std::string kind = short_text(raw, "kind");
  if (kind != "bite" && kind != "death" && kind != "respawn" && kind != "blood") return Json();
  const Json* at = engine::find_key(raw, "at");
  const std::optional<Vec2> point = at ? engine::as_point(*at) : std::nullopt;
  // Without a readable point the event is dropped, while a bad owner or other only becomes empty
  // text.
  if (!point) return Json();
  Json e = Json::object();
  e["id"] = id;
  e["kind"] = kind;
  e["owner"] = short_text(raw, "owner");
  e["other"] = short_text(raw, "other");
  e["at"] = Json::array({point->x, point->y});
  e["damage"] = crew::held_number(raw, "damage", 0.0, 0.0, 100.0);
  if (kind == "blood") {
    const Json* d = engine::find_key(raw, "direction");
    const Vec2 direction = (d ? engine::as_point(*d) : std::nullopt).value_or(Vec2{});
    e["direction"] = Json::array({engine::clampd(direction.x, -10.0, 10.0), engine::clampd(direction.y, -10.0, 10.0)});
    e["strength"] = crew::held_number(raw, "strength", 1.0, 0.15, 2.0);
  }
  return e;
}

}  // namespace

std::vector<Json> CrewCombat::apply_snapshot(const Json& value, const std::function<bool(std::string_view)>& known) {
  std::vector<Json> out;
  // Set before any check, so even a malformed value ends local stepping until configure runs
  // again.
  read_only = true;
  if (!value.is_object()) return out;
  const int64_t newest = crew::held_whole(value, "serial", 0, 0, int64_t(9.0e15));
  // A snapshot that arrives late is ignored. An equal serial is accepted, because countdowns
  // change without new events.
  if (last_remote_serial >= 0 && newest < last_remote_serial) return out;
  clock = std::max(clock, crew::held_number(value, "clock", 0.0, 0.0, 1.0e9));
  if (const Json* rows = engine::find_key(value, "members"); rows && rows->is_object()) {
    // The rows replace the old table as a whole, so members missing from the snapshot disappear;
    // without a members object the old table stays.
    members.clear();
    for (const auto& item : rows->items()) {
      if (members.size() >= MAX_MEMBERS) break;
      const std::string& id = item.key();
      if (!crew::player_id_text(id) || (known && !known(id)) || !item.value().is_object()) continue;
      CrewCombatState s;
      s.kills = crew::held_whole(item.value(), "kills", 0, 0, 2000000000);
      s.deaths = crew::held_whole(item.value(), "deaths", 0, 0, 2000000000);
      s.respawn = crew::held_number(item.value(), "respawn", 0.0, 0.0, RESPAWN_SECONDS);
      s.protection = crew::held_number(item.value(), "protection", 0.0, 0.0, PROTECTION_SECONDS);
      members.set(id, s);
    }
  }
  // The first snapshot only sets the starting point, so a replica that joins late does not replay
  // old events. Later, with 5 as the last serial and ring ids 4 to 8, it hands out 6, 7 and 8.
  if (last_remote_serial >= 0) {
    if (const Json* ring = engine::find_key(value, "events"); ring && ring->is_array()) {
      const size_t first = ring->size() > MAX_EVENTS ? ring->size() - MAX_EVENTS : 0;
      int64_t taken = last_remote_serial;
      for (size_t i = first; i < ring->size(); ++i) {
        const Json& raw = (*ring)[i];
        if (!raw.is_object()) continue;
        const Json* id_value = engine::find_key(raw, "id");
        const std::optional<double> n = id_value ? engine::as_number(*id_value) : std::nullopt;
        // An id above the snapshot's own serial is refused, so taken cannot run past newest.
        if (!n || *n < 1.0 || *n > double(newest)) continue;
        const int64_t id = int64_t(std::trunc(*n));
        // Ids rise through the ring, so one at or below the last taken was handed out already.
        if (id <= taken) continue;
        Json e = checked_event(raw, id);
        if (e.is_null()) continue;
        taken = id;
        out.push_back(std::move(e));
      }
    }
  }
  // Moves on to newest even if some events were malformed, so those are not tried again.
  last_remote_serial = std::max(last_remote_serial, newest);
  serial = std::max(serial, newest);
  return out;
}

}  // namespace tavrik
