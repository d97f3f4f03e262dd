// The wildlife's life cycle: set-up, the step, the population passes and
// spawn slots, wandering, tows and bites. The hostile attacks live in
// WildLifeHostile.cpp, the snapshot in WildLifeSnapshot.cpp.
#include "game/model/WildLife.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/WildLifeInternal.h"

namespace tavrik {

using engine::Vec2;
using wildlife_internal::closest_on_segment;
using wildlife_internal::species_row;

namespace {

// Held squared, since `spawn_slot` compares it with `distance_squared_to`; 121 is 11 times 11.
// Change the square, not the distance.
constexpr double HOSTILE_SPAWN_GAP_SQ = 121.0;  // 11 units
// Also squared: `wander` uses it as the starting best distance, so a shark exactly 8 units away
// does not scare anything.
constexpr double FLEE_RANGE_SQ = 64.0;          // 8 units

// Zero (and NaN) gives 0.0, which matters when fleeing: a shark straight above or below leaves the
// animal with no sideways push, only the vertical one.
double sign_of(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

// floor(v) as an integer, with the value held far inside the integer range.
int64_t floor_index(double v) { return static_cast<int64_t>(std::floor(engine::clampd(v, -1.0e12, 1.0e12))); }

// Retired texts kept for reuse: an actor's id and tow id for every actor.
constexpr size_t SPARE_TEXTS = 2 * WildLife::ACTOR_LIMIT;
// Whether a text holds storage of its own, beyond a string's inline room.
bool holds_storage(const std::string& text) { return text.capacity() > std::string().capacity(); }

// Catalogue indexes of the kinds the tows and the detach rule name, so the
// step compares integers instead of texts.
int64_t skier_index() {
  // The lookup by text runs once, on the first call; later calls return the stored integer. The
  // catalogue must therefore be ready before the first step that asks.
  static const int64_t index = WildLifeContent::species_index("skier");
  return index;
}
int64_t jetski_index() {
  static const int64_t index = WildLifeContent::species_index("jetski");
  return index;
}
int64_t swimmer_index() {
  static const int64_t index = WildLifeContent::species_index("swimmer");
  return index;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and lookups

WildLife::WildLife() {
  // Room for the full limits is taken up front, so filling `actors` to ACTOR_LIMIT does not move
  // its elements.
  actors.reserve(ACTOR_LIMIT);
  projectiles.reserve(PROJECTILE_LIMIT);
  events_.reserve(16);
  players_.reserve(OwnerTimes::INLINE_OWNERS);
  spare_texts_.reserve(SPARE_TEXTS);
}

// Keeps only a pointer to the coast, so the caller's object must outlive this one or the next
// `initialize`. The population clock starts at 2.0 instead of zero, which brings the first
// population pass forward. The spare texts and the entries of `players_` stay for reuse.
void WildLife::initialize(const CoastData& coast) {
  world = &coast;
  actors.clear();
  projectiles.clear();
  _cooldowns.clear();
  _bite_clock.clear();
  player_count_ = 0;
  events_.clear();
  elapsed = 0.0;
  population_clock = 2.0;
  read_only = false;
  _projectile_sequence = 0;
  _population_cursor = 0;
  _view = {};
  width_ = coast.width_or(6000.0);
  sky_ceiling_ = coast.sky_ceiling();
}

// A linear scan returning a pointer into `actors`; adding or removing an actor can make it stale,
// so use it at once and keep the id if it is needed later.
const WildlifeActor* WildLife::find_actor(std::string_view id) const {
  for (const WildlifeActor& a : actors) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

WildlifeActor* WildLife::find_actor_mut(std::string_view id) {
  for (WildlifeActor& a : actors) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// A cooldown ending exactly now counts as over, matching `prune`, which drops entries with `until
// <= elapsed`.
bool WildLife::slot_cooling(std::string_view id) const {
  for (const SlotCooldown& c : _cooldowns) {
    if (c.id == id) return c.until > elapsed;
  }
  return false;
}

// Overwrites an existing entry, so an id has at most one cooldown and `slot_cooling` may stop at
// the first match.
void WildLife::set_cooldown(std::string_view id, double until) {
  for (SlotCooldown& c : _cooldowns) {
    if (c.id == id) {
      c.until = until;
      return;
    }
  }
  _cooldowns.push_back({std::string(id), until});
}

std::optional<double> WildLife::bite_clock(std::string_view owner, std::string_view actor) const {
  return _bite_clock.last_bite(owner, actor);
}

// Builds ids such as "marine:3:1:2" without allocating. The returned view points into the caller's
// buffer, which must stay alive while the view is used, and it has no terminating zero. Text that
// does not fit is cut instead of written past the end.
std::string_view WildLife::slot_identity(std::span<char> buffer, std::string_view layer, int64_t cell, int64_t band,
                                         int64_t slot) {
  char* out = buffer.data();
  char* const end = buffer.data() + buffer.size();
  auto put_text = [&](std::string_view t) {
    const size_t n = std::min(t.size(), static_cast<size_t>(end - out));
    std::copy_n(t.data(), n, out);
    out += n;
  };
  auto put_number = [&](int64_t v) {
    if (out < end) *out++ = ':';
    const auto r = std::to_chars(out, end, v);
    if (r.ec == std::errc()) out = r.ptr;
  };
  put_text(layer);
  put_number(cell);
  put_number(band);
  put_number(slot);
  return {buffer.data(), static_cast<size_t>(out - buffer.data())};
}

// Pure arithmetic on the slot, so the same slot yields the same seed on each visit. For "marine",
// cell 2, band 1, slot 3: 982 + 97 + 93 + 6 * 13 = 1250. Changing a factor rearranges the whole
// coast.
int64_t WildLife::slot_seed(std::string_view layer, int64_t cell, int64_t band, int64_t slot) {
  return cell * 491 + band * 97 + slot * 31 + static_cast<int64_t>(layer.size()) * 13;
}

// Spreads a seed over 0 up to, but not including, 1. The second remainder lifts negative seeds
// into range. Seed 1250 gives 98750 % 997 = 47, so a roll of about 0.047.
double WildLife::slot_roll(int64_t seed) { return static_cast<double>(((seed * 79) % 997 + 997) % 997) / 997.0; }

// A species without a damage value counts as zero but still gains three points per unit of local
// danger; the cap applies to the sum.
double WildLife::damage_value(const SpeciesRow& row, Vec2 point) {
  return std::min(DAMAGE_CAP, row.damage.value_or(0.0) + 3.0 * WildLifeContent::danger_at(point));
}

// An unknown kind gives back a default actor with its id unset, because `fill_actor` refuses it.
WildlifeActor WildLife::make_actor(std::string_view identity, std::string_view kind, Vec2 point, double facing,
                                   double roll) {
  WildlifeActor a;
  if (fill_actor(a, kind, point, facing, roll)) a.id.assign(identity);
  return a;
}

// Checks the kind before writing anything, so a false return leaves the actor as it was. It does
// not touch the id or the tow fields; the caller sets those.
bool WildLife::fill_actor(WildlifeActor& a, std::string_view kind, Vec2 point, double facing, double roll) {
  const int64_t index = WildLifeContent::species_index(kind);
  if (index < 0) return false;
  const SpeciesRow& row = species_row(index);
  a.kind = row.id;
  a.name = row.name;
  a.species = index;
  a.pos = a.home = a.attack_from = a.attack_end = point;
  a.velocity = {facing * row.speed, 0.0};
  a.heading = facing > 0.0 ? 0.0 : engine::PI;
  a.radius = row.radius;
  a.scale = 1.0;
  a.health = a.max_health = row.health;
  a.state = ActorState::Cruise;
  a.hostile = row.hostile();
  // The roll sets the starting point of the sine waves in `wander`, so neighbours do not bob in
  // step.
  a.phase = roll * engine::TAU;
  a.timer = 0.0;
  // Between 2 and just under 4 seconds, so a fresh actor does not start with its cooldown already
  // spent.
  a.cooldown = 2.0 + 2.0 * roll;
  a.telegraph = 0.0;
  a.color = row.color;
  return true;
}

// Moves the actor's longer texts into the pool. Afterwards its id can no longer be relied on, so
// copy or use the id first and then remove the actor.
void WildLife::retire(WildlifeActor& actor) {
  for (std::string* text : {&actor.id, &actor.target, &actor.tow_id, &actor.tow_partner}) {
    if (holds_storage(*text) && spare_texts_.size() < SPARE_TEXTS) spare_texts_.push_back(std::move(*text));
  }
}

// Looks for spare storage only when the field's own is too small. The chosen spare is swapped to
// the back, exchanged with the field and popped, which avoids shifting the pool. If none is large
// enough, the final `assign` allocates as usual.
void WildLife::take_text(std::string& field, std::string_view text) {
  if (text.size() > field.capacity()) {
    for (size_t i = spare_texts_.size(); i-- > 0;) {
      if (spare_texts_[i].capacity() < text.size()) continue;
      std::swap(spare_texts_[i], spare_texts_.back());
      field.swap(spare_texts_.back());
      spare_texts_.pop_back();
      break;
    }
  }
  field.assign(text);
}

// ---------------------------------------------------------------------------
// The step

void WildLife::rebuild_living(std::span<const WildlifeHunter> players) {
  // Entries are overwritten in place to reuse their owner strings, so `players_` can be longer
  // than the number of living sharks. Loop up to `player_count_`, not `players_.size()`: the rest
  // holds stale pointers from earlier steps.
  player_count_ = 0;
  for (const WildlifeHunter& h : players) {
    SharkController* s = h.shark;
    // Written as a negated comparison so that a NaN health is refused as well.
    if (!s || !(s->health > 0.0) || !s->position.is_finite()) continue;
    bool repeated = false;
    for (size_t i = 0; i < player_count_; ++i) repeated = repeated || players_[i].owner == h.owner;
    if (repeated) continue;  // one shark per owner, the first one given
    if (player_count_ == players_.size()) players_.emplace_back();
    players_[player_count_].owner.assign(h.owner);
    players_[player_count_].shark = s;
    ++player_count_;
  }
}

// Runs one step in a fixed order: living sharks, pruning, population, movement, tows, projectiles.
// The returned reference is to the member list, which the next call clears, even when that call
// returns early.
const std::vector<WildlifeEvent>& WildLife::update(double dt, std::span<const WildlifeHunter> players,
                                                   engine::Rect2 visible_rect) {
  events_.clear();
  if (read_only || !world || !std::isfinite(dt) || dt <= 0.0) return events_;
  dt = std::min(dt, MAX_STEP);
  elapsed += dt;
  _view = visible_rect;
  rebuild_living(players);
  // With no living shark the actors stand still, but `elapsed` has already advanced, so cooldowns
  // keep running out.
  if (player_count_ == 0) {
    projectiles.clear();
    return events_;
  }
  // Pruning comes before populating so that places freed by distant actors can be filled in the
  // same step.
  prune();
  population_clock += dt;
  if (population_clock >= POPULATION_PERIOD) {
    // Reset to zero, not reduced by the period: surplus time is dropped and a step runs at most
    // one pass.
    population_clock = 0.0;
    populate();
  }
  for (WildlifeActor& a : actors) {
    a.phase += dt;
    a.timer = std::max(0.0, a.timer - dt);
    a.cooldown = std::max(0.0, a.cooldown - dt);
    if (a.species == skier_index() && !a.tow_id.empty()) continue;  // its tow places it
    if (a.hostile) {
      run_hostile(a, dt);
    } else {
      wander(a, dt, true);
    }
  }
  // Must follow the loop: a skier is placed from its boat's position, which is final only once all
  // actors have moved.
  sync_tows();
  move_projectiles(dt);
  return events_;
}

// An actor stays if one shark is near on both axes. Actors dropped here get no cooldown, unlike
// bitten ones, so their slot can fill again as soon as a shark returns.
void WildLife::prune() {
  const auto far_from_all = [this](const WildlifeActor& a) {
    for (size_t i = 0; i < player_count_; ++i) {
      const Vec2 p = players_[i].shark->position;
      if (std::fabs(a.pos.x - p.x) < PRUNE_X && std::fabs(a.pos.y - p.y) < PRUNE_Y) return false;
    }
    return true;
  };
  // In order, as remove_if would, but each leaving actor retired first.
  size_t kept = 0;
  for (size_t i = 0; i < actors.size(); ++i) {
    if (far_from_all(actors[i])) {
      retire(actors[i]);
      continue;
    }
    // The test avoids moving an actor onto itself while nothing has been removed yet.
    if (kept != i) actors[kept] = std::move(actors[i]);
    ++kept;
  }
  // The tail now holds only moved-from or retired actors.
  actors.erase(actors.begin() + static_cast<std::ptrdiff_t>(kept), actors.end());
  _cooldowns.erase(std::remove_if(_cooldowns.begin(), _cooldowns.end(),
                                  [this](const SlotCooldown& c) { return c.until <= elapsed; }),
                   _cooldowns.end());
  _bite_clock.prune(elapsed, BITE_CLOCK_LIFE);
}

// The slot loop is outermost, so each shark's surroundings are offered slot 0 before any gets slot
// 1. The cursor turns the order from pass to pass: with three sharks and the cursor at 2, they are
// served 2, 0, 1. This shares out the places when the actor limit is close.
void WildLife::populate() {
  const auto n = static_cast<int64_t>(player_count_);
  if (n == 0 || !world) return;
  if (_population_cursor < 0) _population_cursor = 0;
  auto advance = [&] { _population_cursor = (_population_cursor + 1) % n; };
  for (int64_t slot = 0; slot < 5; ++slot) {
    for (int64_t offset = 0; offset < n; ++offset) {
      // The remainder also keeps the index valid when fewer sharks are alive than at the last
      // pass.
      const Vec2 p = players_[static_cast<size_t>((_population_cursor + offset) % n)].shark->position;
      const int64_t sector = floor_index(p.x / SECTOR_SIZE);
      for (const int64_t cell : {sector, sector - 1, sector + 1}) {
        if (cell < 0 || static_cast<double>(cell) * SECTOR_SIZE > width_) continue;
        // The shark's height picks the layers. At -40 it gets marine and surface; at 10 marine,
        // surface and air; at 50 only air; from 126 up only space.
        if (p.y < 32.0) {
          // Above the water `-p.y` is negative, so the band is held at 0, the topmost one.
          if (slot < 4) spawn_slot("marine", cell, std::max<int64_t>(0, floor_index(-p.y / BAND_SIZE)), slot, p);
          if (p.y > -54.0) spawn_slot("surface", cell, 0, slot, p);
          if (p.y > -28.0 && slot < 3) spawn_slot("air", cell, 0, slot, p);
        } else if (p.y < 126.0) {
          if (slot < 3) spawn_slot("air", cell, floor_index(p.y / BAND_SIZE), slot, p);
        } else {
          if (slot < 3) spawn_slot("space", cell, floor_index(p.y / BAND_SIZE), slot, p);
        }
        if (actors.size() >= ACTOR_LIMIT) {
          // Moves the cursor on before the early return too, or the same shark would come first
          // again while the limit is being hit.
          advance();
          return;
        }
      }
    }
  }
  advance();
}

// Searches outward in steps of 2, left before right, for dry ground no higher than 8 with water 3
// units to one side. The first match is thus the nearest step. `facing` is written only on success
// and points at the water.
std::optional<Vec2> WildLife::shore_edge(Vec2 point, double radius, double reach, double& facing) const {
  for (double d = 0.0; d <= reach; d += 2.0) {
    for (const double side : {-1.0, 1.0}) {
      const double x = point.x + d * side;
      const double g = world->character_floor_at(x);
      if (!(g > 0.0 && g <= 8.0)) continue;
      for (const double face : {-1.0, 1.0}) {
        if (world->character_floor_at(x + 3.0 * face) < -0.2) {
          const Vec2 stand{x, g + radius + 0.1};
          if (world->open_clear_actor_line(stand, stand)) {
            facing = face;
            return stand;
          }
        }
      }
    }
  }
  return std::nullopt;
}

// The layer decides the kind and the place, then shared checks test clearance and neighbours, and
// only then is an actor built. A false return leaves `actors` unchanged.
bool WildLife::spawn_slot(std::string_view layer, int64_t cell, int64_t band, int64_t slot, Vec2 p) {
  if (!world) return false;
  std::array<char, 64> buffer{};
  const std::string_view identity = slot_identity(buffer, layer, cell, band, slot);
  // The identity becomes the actor's id, so finding it means the slot is taken.
  if (slot_cooling(identity) || actors.size() >= ACTOR_LIMIT || find_actor(identity)) return false;

  const int64_t seed = slot_seed(layer, cell, band, slot);
  const double roll = slot_roll(seed);
  // Puts the actor 6 to just under 46 units from the cell's left edge; a roll of 0.047 gives about
  // 7.9.
  const double x = static_cast<double>(cell) * SECTOR_SIZE + 6.0 + roll * 40.0;
  if (x < 5.0 || x > width_ - 5.0) return false;
  const double g = world->character_floor_at(x);

  std::string_view kind;
  Vec2 point{x, 0.0};
  std::optional<double> edge_facing;
  if (layer == "marine") {
    // Depth grows with the band. With seed 1250 in band 1, 1250 % 19 = 15, so the actor lies 20
    // units below one full band.
    point.y = -(static_cast<double>(band) * BAND_SIZE + 5.0 + static_cast<double>(seed % 19));
    kind = WildLifeContent::marine_kind(seed, point);
    const SpeciesRow* row = WildLifeContent::find_species(kind);
    if (!row) return false;
    // The first stretch of the coast stays free of hostile sea creatures.
    if (x < 58.0 && row->hostile()) return false;
    // Bottom dwellers drop the band's depth and sit on the sea floor. The later height check
    // against the shark then uses this new position.
    if (row->movement == Movement::Bottom) {
      point.y = world->floor_at(x) + row->radius + 0.2;
      point = world->valid_position(point, row->radius);
    }
  } else if (layer == "surface" && g > 0.0) {
    const std::string_view shore = world->surface_kind_at(x);
    // Only odd slots survive on these shores, which halves their population.
    if ((shore == "cliff" || shore == "volcanic") && slot % 2 == 0) return false;
    kind = WildLifeContent::land_kind(seed, shore);
    const SpeciesRow* row = WildLifeContent::find_species(kind);
    if (!row) return false;
    point.y = g + row->radius + 0.1;
    // These roles need a place beside water; without one in reach the slot stays empty instead of
    // putting them inland.
    if (row->role == "fishing" || row->role == "dockworker" || row->role == "sailor") {
      double facing = 1.0;
      const auto stand = shore_edge(point, row->radius, row->role == "dockworker" ? 50.0 : 26.0, facing);
      if (!stand) return false;
      point = *stand;
      edge_facing = facing;
    }
  } else if (layer == "surface") {
    kind = WildLifeContent::surface_kind(seed, x);
    const SpeciesRow* row = WildLifeContent::find_species(kind);
    if (!row) return false;
    point.y = row->float_height();
    if (g > -3.0) return false;  // too shallow
  } else if (layer == "air") {
    kind = WildLifeContent::air_kind(seed, band);
    const SpeciesRow* row = WildLifeContent::find_species(kind);
    if (!row) return false;
    // The ground wins when it is high. With seed remainder 4 in band 0 the height is 8, but ground
    // at 10 lifts it to 14.
    point.y = std::max(g + 4.0, 4.0 + static_cast<double>(band) * BAND_SIZE + static_cast<double>(seed % 14));
    if (row->movement == Movement::Skim) {
      if (g > -2.0) return false;
      point.y = 1.4 + static_cast<double>(seed % 3);
    }
    if (point.y > 118.0) return false;
  } else if (layer == "space") {
    static constexpr std::string_view SPACE_KINDS[3] = {"ufo", "alien", "astronaut"};
    kind = SPACE_KINDS[static_cast<size_t>(((slot % 3) + 3) % 3)];
    point.y = std::max(134.0, static_cast<double>(band) * BAND_SIZE + 7.0 + static_cast<double>(seed % 15));
    if (point.y > sky_ceiling_ - 8.0) return false;
  }

  const int64_t index = WildLifeContent::species_index(kind);
  // Bands and the ground can shift the point far from the shark that asked, so anything more than
  // 64 units above or below it is refused.
  if (index < 0 || std::fabs(point.y - p.y) > 64.0) return false;
  const SpeciesRow& row = species_row(index);

  if (row.habitat == Habitat::Water ? !world->point_is_clear(point, row.radius)
                                    : !world->open_clear_actor_line(point, point)) {
    return false;
  }
  if (row.hostile()) {
    // Checks every living shark, not just the one this slot is being filled for.
    for (size_t i = 0; i < player_count_; ++i) {
      if (players_[i].shark->position.distance_squared_to(point) < HOSTILE_SPAWN_GAP_SQ) return false;
    }
  }
  for (const WildlifeActor& other : actors) {
    const double gap = other.radius + row.radius + 0.6;
    if (other.pos.distance_squared_to(point) < gap * gap) return false;
  }
  // A shore position brings its own facing; otherwise even seeds face left and odd ones right.
  const double facing = edge_facing ? *edge_facing : (seed % 2 == 0 ? -1.0 : 1.0);
  WildlifeActor actor;
  fill_actor(actor, kind, point, facing, roll);
  // The id has to be set before the tow is tried, because the boat's id is built from it.
  take_text(actor.id, identity);
  if (kind == "skier" && !try_spawn_tow(actor, facing, roll)) {
    retire(actor);
    return false;
  }
  actors.push_back(std::move(actor));
  return true;
}

// Gives the skier a boat TOW_GAP ahead and links the two by id, for example "surface:3:0:1" and
// "surface:3:0:1:tow". Every check comes before the first write, so on false the skier is
// unchanged and nothing was added.
bool WildLife::try_spawn_tow(WildlifeActor& skier, double facing, double roll) {
  static constexpr double JETSKI_RADIUS = 1.45;
  static constexpr std::string_view TOW_SUFFIX = ":tow";
  std::array<char, 96> buffer{};
  const size_t id_size = std::min(skier.id.size(), buffer.size() - TOW_SUFFIX.size());
  std::copy_n(skier.id.data(), id_size, buffer.data());
  std::copy_n(TOW_SUFFIX.data(), TOW_SUFFIX.size(), buffer.data() + id_size);
  const std::string_view boat_id(buffer.data(), id_size + TOW_SUFFIX.size());
  const Vec2 boat_point = skier.pos + Vec2{facing * TOW_GAP, 0.0};
  // Needs room for two, since the caller adds the skier after the boat. The boat's own cooldown
  // counts too: once it has been eaten, the pair does not return until that runs out.
  if (actors.size() + 2 > ACTOR_LIMIT || slot_cooling(boat_id)) return false;
  // A boat left over from an earlier tow (its skier pruned, the boat still in
  // range) keeps the id: a second one would share bite clocks and cooldowns.
  if (find_actor(boat_id)) return false;
  if (boat_point.x < 3.0 || boat_point.x > width_ - 3.0) return false;
  if (world->character_floor_at(boat_point.x) > -2.5) return false;
  if (!world->open_clear_actor_line(skier.pos, boat_point)) return false;
  for (const WildlifeActor& other : actors) {
    const double gap = JETSKI_RADIUS + other.radius + 0.6;
    if (other.pos.distance_squared_to(boat_point) < gap * gap) return false;
  }
  WildlifeActor boat;
  fill_actor(boat, "jetski", boat_point, facing, roll);
  take_text(boat.id, boat_id);
  take_text(boat.tow_partner, skier.id);
  take_text(skier.tow_id, boat_id);
  skier.tow_direction = facing;
  skier.tow_from = boat_point;
  skier.velocity = boat.velocity;
  actors.push_back(std::move(boat));
  return true;
}

bool WildLife::line_clear(Habitat habitat, Vec2 a, Vec2 b) const {
  return habitat == Habitat::Water ? world->open_clear_line(a, b) : world->open_clear_actor_line(a, b);
}

// Picks a direction, lets the distance from home turn it back, lets fleeing override both, then
// moves by the rules of the habitat. `may_flee` false skips the search for sharks.
void WildLife::wander(WildlifeActor& a, double dt, bool may_flee) {
  const SpeciesRow& row = a.row();
  double s;
  // The last velocity carries the direction from step to step; an actor almost at rest takes it
  // from its phase.
  if (std::fabs(a.velocity.x) > 0.1) {
    s = sign_of(a.velocity.x);
  } else {
    s = std::sin(a.phase) > 0.0 ? 1.0 : -1.0;
  }
  const double roam = (a.species == jetski_index() && !a.tow_partner.empty()) ? TOW_ROAM : row.roam_or_default();
  if (a.pos.x > a.home.x + roam) s = -1.0;
  if (a.pos.x < a.home.x - roam) s = 1.0;
  double v = row.speed;

  const LivingShark* danger = nullptr;
  if (may_flee) {
    double best = FLEE_RANGE_SQ;
    for (size_t i = 0; i < player_count_; ++i) {
      const Vec2 sp = players_[i].shark->position;
      const double d = a.pos.distance_squared_to(sp);
      // The cheap distance test comes first, so the line is checked only for a shark nearer than
      // the best so far.
      if (d < best && line_clear(row.habitat, a.pos, sp)) {
        best = d;
        danger = &players_[i];
      }
    }
    if (danger) {
      s = sign_of(a.pos.x - danger->shark->position.x);
      v = row.flee_speed_or_default();
    }
  }

  const Vec2 old = a.pos;
  Vec2 proposed = a.pos + Vec2{s * v * dt, 0.0};
  switch (row.habitat) {
    case Habitat::Water: {
      double weave = 0.6;
      if (row.movement == Movement::Serpentine) {
        weave = 1.2;
      } else if (row.movement == Movement::Glide || row.movement == Movement::Hover) {
        weave = 0.2;
      }
      // The weave is balanced by a pull towards the home depth of at most 1 unit per second; an
      // animal 3 units too deep rises by that 1, not by 3.
      proposed.y += (std::sin(a.phase * 0.8) * weave + engine::clampd(a.home.y - a.pos.y, -1.0, 1.0)) * dt;
      if (danger) proposed.y += engine::clampd(a.pos.y - danger->shark->position.y, -2.0, 2.0) * dt;
      // Replaces the weave and the vertical flight above, so bottom dwellers follow the floor
      // whatever else applies.
      if (row.movement == Movement::Bottom) proposed.y = world->floor_at(proposed.x) + a.radius + 0.2;
      proposed = world->open_move_circle(a.pos, proposed, a.radius * 0.7);
      break;
    }
    case Habitat::Surface: {
      const double amplitude = row.behavior == "surf" ? 0.2 : 0.08;
      proposed.y = a.home.y + std::sin(a.phase * 1.8) * amplitude;
      // A blocked actor keeps its place and flips `s`. The flipped sign goes into the velocity
      // below, so the next step sets off the other way.
      if (world->character_floor_at(proposed.x) > -2.5 || !world->open_clear_actor_line(a.pos, proposed)) {
        proposed = a.pos;
        s = -s;
      }
      break;
    }
    case Habitat::Land: {
      const double g1 = world->character_floor_at(proposed.x);
      // Water ahead, or a rise or drop of more than 1.5 within one step, turns a land actor round.
      if (g1 < 0.0 || std::fabs(g1 - world->character_floor_at(a.pos.x)) > 1.5) {
        proposed = a.pos;
        s = -s;
      } else {
        proposed.y = g1 + a.radius + 0.1;
      }
      break;
    }
    case Habitat::Air:
    case Habitat::Space: {
      const bool skim = row.movement == Movement::Skim;
      proposed.y = a.home.y + std::sin(a.phase * (skim ? 1.7 : 0.65)) * (skim ? 1.4 : 1.1);
      if (!world->open_clear_actor_line(a.pos, proposed)) {
        proposed = a.pos;
        s = -s;
      }
      break;
    }
  }
  proposed.x = engine::clampd(proposed.x, 3.0, width_ - 3.0);
  a.pos = proposed;
  // The horizontal part is the intended speed, not the distance covered: a blocked actor still
  // needs a sign to read next step. The lower bound on `dt` keeps the division from blowing up on
  // tiny steps.
  a.velocity = {s * v, (proposed.y - old.y) / std::max(dt, 0.001)};
  a.heading = a.velocity.angle();
}

// ---------------------------------------------------------------------------
// Tows

void WildLife::detach_skier(WildlifeActor& skier) {
  const int64_t index = swimmer_index();
  const SpeciesRow& row = species_row(index);
  skier.kind = row.id;
  skier.name = row.name;
  skier.species = index;
  skier.radius = row.radius;
  skier.health = skier.max_health = row.health;
  skier.color = row.color;
  skier.pos = {skier.pos.x, -1.3};
  skier.home = skier.pos;
  const double s = skier.velocity.x >= 0.0 ? 1.0 : -1.0;
  skier.velocity = {s * 1.5, 0.0};
  skier.heading = s > 0.0 ? 0.0 : engine::PI;
  skier.tow_id.clear();
  skier.tow_direction.reset();
  skier.tow_from.reset();
}

// The first pass places each skier behind its boat or lets it go; the second clears boats whose
// skier is gone. Partners are found by id each time because actors move within the vector.
void WildLife::sync_tows() {
  if (!world) return;
  for (WildlifeActor& skier : actors) {
    if (skier.species != skier_index()) continue;
    WildlifeActor* boat = skier.tow_id.empty() ? nullptr : find_actor_mut(skier.tow_id);
    if (!boat || boat->species != jetski_index() || boat->health <= 0.0) {
      detach_skier(skier);
      continue;
    }
    const double facing = skier.tow_direction.value_or(1.0);
    const Vec2 target = boat->pos - Vec2{facing * TOW_GAP, 0.0};
    // A boat heading against the tow direction loses its skier: facing 1 with velocity -5 gives
    // -5. As `wander` flips a boat at the end of its roam or at an obstacle, the tow ends there.
    if (boat->velocity.x * facing <= 0.0 || world->character_floor_at(target.x) > -2.5 ||
        !world->open_clear_actor_line(skier.pos, target) || !world->open_clear_actor_line(target, boat->pos)) {
      boat->tow_partner.clear();
      detach_skier(skier);
      continue;
    }
    skier.pos = target;
    skier.velocity = boat->velocity;
    skier.heading = boat->heading;
    skier.tow_from = boat->pos;
  }
  // Catches skiers that were eaten, pruned or turned into swimmers. The freed boat then roams by
  // its species' own range.
  for (WildlifeActor& a : actors) {
    if (a.tow_partner.empty()) continue;
    const WildlifeActor* partner = find_actor(a.tow_partner);
    if (!partner || partner->species != skier_index()) a.tow_partner.clear();
  }
}

// ---------------------------------------------------------------------------
// Bites

bool WildLife::in_bite(const WildlifeActor& a, Vec2 from, Vec2 to, double radius, double growth) const {
  // The negated comparison also refuses a NaN growth. The closest point on the mouth's path is
  // used, so a fast shark cannot skip over prey between two steps.
  if (!(growth >= a.row().required)) return false;
  const Vec2 nearest = closest_on_segment(from, to, a.pos);
  // Only 65% of the body counts: mouth radius 1 and body radius 2 reach 2.3 units, compared as
  // 5.29 squared.
  const double reach = radius + a.radius * 0.65;
  return nearest.distance_squared_to(a.pos) <= reach * reach && world->open_clear_actor_line(nearest, a.pos);
}

namespace {
// The sweep of a bite: from the previous mouth when it is near, else the mouth alone.
Vec2 sweep_start(Vec2 mouth, Vec2 previous_mouth) {
  // A previous mouth farther than MAX_SWEEP, as after a jump in position, is ignored; otherwise
  // the bite would sweep everything in between.
  if (previous_mouth.is_finite() &&
      previous_mouth.distance_squared_to(mouth) <= WildLife::MAX_SWEEP * WildLife::MAX_SWEEP) {
    return previous_mouth;
  }
  return mouth;
}
}  // namespace

// Uses the same hit test as `bite` but does not ask the bite clock, so it can be true while `bite`
// does no damage because the interval is still running.
bool WildLife::can_bite(Vec2 mouth, double radius, double growth, Vec2 previous_mouth) const {
  if (read_only || !world || !mouth.is_finite() || !std::isfinite(radius) || radius <= 0.0 || !std::isfinite(growth)) {
    return false;
  }
  const Vec2 from = sweep_start(mouth, previous_mouth);
  for (const WildlifeActor& a : actors) {
    if (in_bite(a, from, mouth, radius, growth)) return true;
  }
  return false;
}

std::vector<WildlifeReward> WildLife::bite(Vec2 mouth, double radius, SharkController* shark, std::string_view owner,
                                           Vec2 previous_mouth) {
  std::vector<WildlifeReward> rewards;
  if (read_only || !world || !shark || !(shark->health > 0.0) || !mouth.is_finite() || !std::isfinite(radius) ||
      radius <= 0.0) {
    return rewards;
  }
  const double growth = shark->effective_growth();
  const Vec2 from = sweep_start(mouth, previous_mouth);
  // Growth adds up to 12 to the base of 18. Growth 400 gives 0.45 * 20 = 9, so 27, or 54 while
  // boosting; the ceiling is 30, or 60. Negative growth counts as zero before the root.
  const double damage =
      (18.0 + std::min(12.0, 0.45 * std::sqrt(std::max(0.0, growth)))) * (shark->boosting ? 2.0 : 1.0);
  // Runs backwards so that erasing an actor shifts only those already visited.
  for (size_t k = actors.size(); k-- > 0;) {
    WildlifeActor& a = actors[k];
    if (!in_bite(a, from, mouth, radius, growth)) continue;
    // Asked only after a hit, so a miss does not use up the interval between this owner and this
    // actor.
    if (!_bite_clock.try_bite(owner, a.id, elapsed, BITE_INTERVAL)) continue;
    a.health = std::max(0.0, a.health - damage);
    if (a.health > 0.0) continue;
    const SpeciesRow& row = a.row();
    WildlifeReward& r = rewards.emplace_back();
    r.id = a.id;
    r.kind = std::string(a.kind);
    r.name = std::string(row.name);
    r.food = row.food;
    r.points = row.points;
    r.owner = std::string(owner);
    r.pos = a.pos;
    r.hostile = a.hostile;
    // The cooldown and the reward both need the id, so they come before `retire` takes its text
    // away.
    set_cooldown(a.id, elapsed + SLOT_COOLDOWN);
    retire(a);
    actors.erase(actors.begin() + static_cast<std::ptrdiff_t>(k));
  }
  // Settles tows at once: a skier whose boat was just eaten becomes a swimmer now, not at the next
  // step.
  sync_tows();
  return rewards;
}

}  // namespace tavrik
