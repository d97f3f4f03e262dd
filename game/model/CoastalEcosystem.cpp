/*
 * Simulates the fish around one or more sharks: `initialize` binds the coast and places the first
 * schools, and `update` advances everything by one step. A step refills the population now and
 * then, moves the schools, lists the hunters, moves the fish and last removes what was caught.
 * Fish refer to their school by id, and the school keeps a count of its living members, so adding
 * or dropping a fish has to adjust both. The motion helpers use `world` without a test, so it must
 * be bound before they run.
 */
#include "game/model/CoastalEcosystem.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;

namespace {

constexpr double GOLDEN_ANGLE = 2.39996;
// Recycling starts at this level, while rescue and ambient schools need the population to be below
// it. It is tested before a school is made, not for each fish: with 175 fish a school of 10 may
// still start, and `_new_school` then stops at the total limit of 184.
constexpr int64_t RECYCLE_LEVEL = CoastalEcosystem::TOTAL_LIMIT - 8;  // 176
constexpr double KEEP_DISTANCE = 88.0;
constexpr double CENSUS_DISTANCE = 65.0;
constexpr double ANCHOR_SLIP = 72.0;
constexpr size_t SCHOOL_RESERVE = 256;
constexpr size_t PLAYER_RESERVE = 16;
constexpr std::array<std::string_view, 4> PREVIEW_NAMES{"PreviewFin", "PreviewReef", "PreviewWave", "PreviewTide"};

// Values within 0.05 of zero, slightly negative ones included, count as rightward, so a school
// always gets a horizontal heading of full strength.
double sign_or_one(double x) {
  if (std::fabs(x) <= 0.05) return 1.0;
  return x > 0.0 ? 1.0 : -1.0;
}

}  // namespace

CoastalEcosystem::CoastalEcosystem() : rng_(SEED) {
  fish.reserve(static_cast<size_t>(TOTAL_LIMIT));
  schools.reserve(SCHOOL_RESERVE);
  viewers.reserve(static_cast<size_t>(VIEWER_RECORD_LIMIT));
  active_hunters.reserve(static_cast<size_t>(TOTAL_LIMIT));
  spawn_players.reserve(PLAYER_RESERVE);
  marks_.reserve(static_cast<size_t>(TOTAL_LIMIT));
  caught_.reserve(static_cast<size_t>(TOTAL_LIMIT));
  last_school_event.reserve(128);
}

void CoastalEcosystem::configure_loadout(const Json& values) { loadout = values; }

// ------------------------------------------------------------------ species

int32_t CoastalEcosystem::species_index_of(const FishRecord& f) const {
  // The stored index saves a lookup by name; a negative one falls back to the name, and without a
  // world the result is -1. The species helpers below accept -1 and answer with neutral values.
  if (f.species_index >= 0) return f.species_index;
  if (!world) return -1;
  return static_cast<int32_t>(world->species_index(f.species));
}

double CoastalEcosystem::species_length(int32_t index) const {
  if (!world || index < 0 || static_cast<size_t>(index) >= world->species.size()) return 1.0;
  return world->species[static_cast<size_t>(index)].length;
}

double CoastalEcosystem::species_speed(int32_t index) const {
  if (!world || index < 0 || static_cast<size_t>(index) >= world->species.size()) return 2.0;
  return world->species[static_cast<size_t>(index)].speed;
}

bool CoastalEcosystem::species_is_hunter(int32_t index) const {
  if (!world || index < 0 || static_cast<size_t>(index) >= world->species.size()) return false;
  return world->species[static_cast<size_t>(index)].is_hunter();
}

bool CoastalEcosystem::is_hunter_species(const FishRecord& f) const { return species_is_hunter(species_index_of(f)); }

double CoastalEcosystem::width() const { return world ? world->width_or(DEFAULT_WIDTH) : DEFAULT_WIDTH; }

Vec2 CoastalEcosystem::move(Vec2 from, Vec2 to, double radius) const {
  return world->open_move_circle(from, to, radius);
}

bool CoastalEcosystem::clear(Vec2 a, Vec2 b) const { return world->open_clear_line(a, b); }

// The bound is a quick way out for points well above the ground; the character floor decides the
// rest. Both answers agree only while `ground_bound` is nowhere lower than the character floor at
// the same x.
bool CoastalEcosystem::near_ground(Vec2 p, double gap) const {
  if (p.y - world->open_water().ground_bound(p.x, p.x) >= gap) return false;
  return p.y - world->character_floor_at(p.x) < gap;
}

double CoastalEcosystem::_growth_of(const SharkController& shark) const { return shark.effective_growth(); }

// ------------------------------------------------------------------ lookups

const SchoolRecord* CoastalEcosystem::find_school(int64_t id) const {
  // The binary search needs `schools` in ascending id order. `_new_school` keeps it by appending
  // ever larger ids, and erasing does not disturb it. The pointer returned does not outlive an
  // insertion into or an erasure from the vector.
  const auto it =
      std::lower_bound(schools.begin(), schools.end(), id, [](const SchoolRecord& s, int64_t v) { return s.id < v; });
  return (it != schools.end() && it->id == id) ? &*it : nullptr;
}

SchoolRecord* CoastalEcosystem::find_school(int64_t id) {
  return const_cast<SchoolRecord*>(static_cast<const CoastalEcosystem*>(this)->find_school(id));
}

void CoastalEcosystem::_erase_school(int64_t id) {
  const auto it =
      std::lower_bound(schools.begin(), schools.end(), id, [](const SchoolRecord& s, int64_t v) { return s.id < v; });
  if (it != schools.end() && it->id == id) schools.erase(it);
}

const ViewerRecord* CoastalEcosystem::find_viewer(std::string_view key) const {
  for (const ViewerRecord& v : viewers)
    if (v.key == key) return &v;
  return nullptr;
}

// This count, the viewer count and the hunter count split the fish without overlap: an owner makes
// it a viewer fish, otherwise the species decides. A fish of unknown species is no hunter and so
// lands here.
int64_t CoastalEcosystem::ambient_count() const {
  int64_t n = 0;
  for (const FishRecord& f : fish)
    if (f.owner.empty() && !is_hunter_species(f)) ++n;
  return n;
}

int64_t CoastalEcosystem::viewer_fish_count() const {
  int64_t n = 0;
  for (const FishRecord& f : fish)
    if (!f.owner.empty()) ++n;
  return n;
}

int64_t CoastalEcosystem::hunter_count() const {
  int64_t n = 0;
  for (const FishRecord& f : fish)
    if (f.owner.empty() && is_hunter_species(f)) ++n;
  return n;
}

// ------------------------------------------------------------------ placement

std::optional<Vec2> CoastalEcosystem::_water_point(Vec2 at, double radius) const {
  if (!world || !at.is_finite()) return std::nullopt;
  // A move from a point to itself lets the collision code settle the circle. The result can differ
  // from `at`, so callers have to go on with the returned point, and it is tested again for solid
  // ground and for water.
  const Vec2 p = move(at, at, radius);
  if (!p.is_finite() || !world->point_is_clear(p, radius) || !world->in_water(p, radius)) return std::nullopt;
  return p;
}

bool CoastalEcosystem::_is_visible(Vec2 point, const SharkController& shark) const {
  // With a solo screen the fish must be at least one unit inside the visible rectangle; otherwise
  // being within 18 units of the shark (18 * 18 = 324) stands in for being seen.
  if (solo_screen()) return visible_water_rect.grow(-1.0).has_point(point);
  return shark.position.distance_squared_to(point) <= 324.0;
}

const SharkController& CoastalEcosystem::_nearest_online_player(Vec2 point, const SharkController& fallback) const {
  // The search starts from the fallback, so an empty list or one of null entries still gives a
  // valid shark, and on equal distance the earlier choice stays.
  const SharkController* best = &fallback;
  double best_d2 = point.distance_squared_to(fallback.position);
  for (const SharkController* s : online_players) {
    if (!s) continue;
    const double d2 = point.distance_squared_to(s->position);
    if (d2 < best_d2) {
      best = s;
      best_d2 = d2;
    }
  }
  return *best;
}

std::optional<Vec2> CoastalEcosystem::_separated_spawn(Vec2 at, double radius) const {
  for (int k = 0; k < 18; ++k) {
    Vec2 candidate = at;
    if (k > 0) {
      // Tries after the first spiral outward, turning by a fixed angle while the distance grows
      // with the square root of `k`. With radius 0.22 the fourth lies 0.45 + 2 * 0.22 * 1.1 =
      // 0.934 from `at`.
      candidate = at + Vec2::from_angle(k * GOLDEN_ANGLE) * (0.45 + std::sqrt(static_cast<double>(k)) * radius * 1.1);
    }
    const std::optional<Vec2> p = _water_point(candidate, radius);
    if (!p) continue;
    bool rejected = false;
    for (const FishRecord& other : fish) {
      // A fish's spacing radius follows its body length at the same 0.22 ratio that `_add_fish`
      // uses for the newcomer, so two fish of length 2 need 0.88 between their centres.
      const double other_radius = std::max(0.2, species_length(species_index_of(other)) * 0.22);
      const double reach = radius + other_radius;
      if (p->distance_squared_to(other.pos) < reach * reach) {
        rejected = true;
        break;
      }
    }
    if (rejected) continue;
    const double keep = radius + 2.8;
    for (const Vec2& s : spawn_players) {
      if (p->distance_squared_to(s) <= keep * keep) {
        rejected = true;
        break;
      }
    }
    if (rejected) continue;
    if (!clear(*p, *p)) continue;
    return p;
  }
  return std::nullopt;
}

int64_t CoastalEcosystem::_new_school(std::string_view key, Vec2 at, int64_t count, std::string_view owner) {
  // Returns the new id, or 0 when nothing was made; ids start at 1, so 0 can also mean "no school"
  // and `find_school(0)` finds nothing.
  if (!world) return 0;
  const int64_t index = world->species_index(key);
  if (index < 0) return 0;
  const std::optional<Vec2> spot = _water_point(at, 1.0);
  if (!spot) return 0;
  at = *spot;

  SchoolRecord school;
  school.id = next_school++;
  const double dx = rng_.randf() > 0.5 ? 1.0 : -1.0;
  const double dy = rng_.randf_range(-0.12, 0.12);
  school.direction = Vec2(dx, dy).normalized();
  school.clock = rng_.randf_range(0.0, 6.0);
  school.center = at;
  school.species.assign(key);
  school.owner.assign(owner);
  school.alive = 0;
  school.species_index = static_cast<int32_t>(index);
  const int64_t id = school.id;
  // The school must be in the list before its fish are added, because `_add_fish` looks it up by
  // id for the heading, the line test and the living count.
  schools.push_back(std::move(school));

  const double spacing = std::max(0.7, world->species[static_cast<size_t>(index)].length * 0.55);
  int64_t added = 0;
  for (int64_t i = 0; i < count && static_cast<int64_t>(fish.size()) < TOTAL_LIMIT; ++i) {
    // Fish are laid out in rows of five from the centre: fish 7 gets column 2, row 1. `_add_fish`
    // may shift a fish or refuse it, so `added` can stay below `count`.
    const int64_t column = i % 5, row = i / 5;
    const Vec2 point = at + Vec2(static_cast<double>(column) * spacing, static_cast<double>(row) * spacing);
    if (_add_fish(key, id, point, owner)) ++added;
  }
  // A school that was asked for fish and got none is taken out again, as no later loss of a member
  // would ever erase it.
  if (count > 0 && added == 0) {
    _erase_school(id);
    return 0;
  }
  return id;
}

bool CoastalEcosystem::_add_fish(std::string_view key, int64_t school_id, Vec2 at, std::string_view owner) {
  if (!world) return false;
  const int64_t index = world->species_index(key);
  if (index < 0 || static_cast<int64_t>(fish.size()) >= TOTAL_LIMIT) return false;
  const CoastSpeciesRow& row = world->species[static_cast<size_t>(index)];
  // The three groups have separate limits under the common total, and the owner is tested first,
  // so a hunter species with an owner uses up viewer room and not hunter room.
  if (!owner.empty()) {
    if (viewer_fish_count() >= VIEWER_LIMIT) return false;
  } else if (row.is_hunter()) {
    if (hunter_count() >= HUNTER_LIMIT) return false;
  } else if (ambient_count() >= AMBIENT_LIMIT) {
    return false;
  }
  const std::optional<Vec2> spawn = _separated_spawn(at, std::max(0.22, row.length * 0.22));
  if (!spawn) return false;
  SchoolRecord* school = find_school(school_id);
  // A spawn point behind rock from the school's centre is refused, since the fish would steer
  // towards a centre it cannot reach in a straight line.
  if (school && !clear(school->center, *spawn)) return false;

  FishRecord f;
  f.id = next_id;
  f.species.assign(key);
  f.species_index = static_cast<int32_t>(index);
  f.pos = *spawn;
  f.direction = school ? school->direction : Vec2(-1.0, 0.0);
  f.velocity = f.direction * row.speed;
  f.school = school_id;
  f.owner.assign(owner);
  f.phase = rng_.randf_range(0.0, engine::TAU);
  f.state = FishState::Cruise;
  f.timer = rng_.randf_range(1.0, 3.0);
  f.age = 0.0;
  // The slot picks the fish's place in the 4 by 4 formation of `_update_prey`; up to sixteen fish
  // with consecutive ids get different places.
  f.slot = next_id % 16;
  f.windup_seen = false;
  f.attack_cooldown = 3.0;
  fish.push_back(std::move(f));
  ++next_id;
  if (school) ++school->alive;
  return true;
}

std::optional<Vec2> CoastalEcosystem::_food_spawn(Vec2 at) const {
  if (!world) return std::nullopt;
  for (int k = 0; k < 12; ++k) {
    const double a = static_cast<double>(k) * engine::PI / 6.0;
    // Twelve directions, 30 degrees apart, are tried on an ellipse 11 wide and 7 high. The move
    // may stop early at an obstacle, so the end point has to be at least 6 units away (36 squared)
    // to count.
    const Vec2 p = move(at, at + Vec2(std::cos(a) * 11.0, std::sin(a) * 7.0), 0.8);
    if (world->point_is_clear(p, 0.8) && world->in_water(p, 0.8) && at.distance_squared_to(p) >= 36.0 && clear(at, p))
      return p;
  }
  return std::nullopt;
}

// ------------------------------------------------------------------ start and step

void CoastalEcosystem::initialize(const CoastData& coast, Vec2 at) {
  // Only the address is kept, so the coast must outlive this object or be replaced by another
  // `initialize`. The generator is reseeded before the first school, so the random sequence starts
  // over too.
  world = &coast;
  rng_.set_seed(SEED);
  elapsed = 0.0;
  population_clock = 0.0;
  fish.clear();
  schools.clear();
  viewers.clear();
  active_hunters.clear();
  next_id = 1;
  next_school = 1;
  spawn_players.clear();
  spawn_players.push_back(at);
  visible_water_rect = engine::Rect2();
  has_visible_water = false;

  _new_school("sardine", at + Vec2(5.5, -0.5), 10);
  _new_school("anchovy", at + Vec2(-8.0, -2.0), 8);
  _new_school("clownfish", at + Vec2(27.0, -4.0), 7);
  // Elapsed time is 0 here, so this first pass can add prey but no hunter, which needs more than
  // 12.
  _populate(at, 0.0);
}

void CoastalEcosystem::set_visible_water(engine::Rect2 rect) {
  visible_water_rect = rect;
  has_visible_water = rect.width > 0.0 && rect.height > 0.0;
}

void CoastalEcosystem::update(double dt, const SharkController& player) {
  if (!world || !std::isfinite(dt) || dt <= 0.0) return;
  // A long frame is cut to the largest step: the simulation then runs slower for a moment instead
  // of letting fish leap.
  dt = std::min(dt, MAX_STEP);

  spawn_players.clear();
  spawn_players.push_back(player.position);
  for (const SharkController* s : online_players) {
    if (!s) continue;
    // Equal positions are kept once, so a player who is also in `online_players` does not make the
    // spawn tests repeat.
    if (std::find(spawn_players.begin(), spawn_players.end(), s->position) == spawn_players.end())
      spawn_players.push_back(s->position);
  }

  elapsed += dt;
  population_clock += dt;
  if (population_clock >= POPULATION_PERIOD) {
    population_clock = 0.0;
    if (online_players.empty()) {
      _populate(player.position, _growth_of(player));
    } else {
      const auto n = static_cast<int64_t>(online_players.size());
      // Online players take turns, one per period. The double modulo keeps the index in range when
      // the list shrinks or the index was negative: 5 with two players left becomes 6 % 2 = 0.
      online_population_index = ((online_population_index + 1) % n + n) % n;
      const SharkController* s = online_players[static_cast<size_t>(online_population_index)];
      if (s) _populate(s->position, _growth_of(*s));
    }
  }

  // Schools move before fish, so prey steer by this step's centres.
  for (SchoolRecord& school : schools) _update_school(school, dt, player);

  // The list holds positions in `fish`, so it is rebuilt after `_populate`, which may compact that
  // vector. From here to the end of the fish loop nothing may be added or removed; catches are
  // therefore collected and removed afterwards.
  active_hunters.clear();
  for (size_t i = 0; i < fish.size(); ++i)
    if (is_hunter_species(fish[i])) active_hunters.push_back(static_cast<uint32_t>(i));

  caught_.clear();
  for (FishRecord& f : fish) {
    f.age += dt;
    const SharkController& shark = _nearest_online_player(f.pos, player);
    if (is_hunter_species(f)) {
      const int64_t caught = _update_hunter(f, dt, shark);
      if (caught != 0) caught_.push_back(caught);
    } else {
      _update_prey(f, dt, shark);
    }
  }
  // Removing an id that is already gone changes nothing, so a fish caught
  // twice in one step is removed once.
  for (const int64_t id : caught_) _remove(id, HUNTER_EATER);

  if (preview_enabled) {
    preview_clock += dt;
    if (preview_clock >= PREVIEW_PERIOD) {
      preview_clock = 0.0;
      const auto pick = static_cast<size_t>(rng_.randi_range(0, static_cast<int64_t>(PREVIEW_NAMES.size()) - 1));
      receive_twitch_chat(PREVIEW_NAMES[pick], player.position);
    }
  }
}

// ------------------------------------------------------------------ population

void CoastalEcosystem::_populate(Vec2 at, double growth) {
  if (!world || world->regions.empty()) return;
  const std::optional<Vec2> anchor = _water_point(at, 1.0);
  // If the nearest usable water lies more than 72 units off along x, the pass ends without
  // touching the population.
  if (!anchor || std::fabs(anchor->x - at.x) > ANCHOR_SLIP) return;
  at = *anchor;

  const RegionRow* region = &world->regions[static_cast<size_t>(world->region_at(at.x))];
  // The density scales a limit of 100 and is held to 0.75 to 1.0, with a non-finite value read as
  // 1.0. A density of 0.5 gives 75 fish when alone; for four online players 75 / 4 is 18, which is
  // raised to the minimum of 20.
  const double density = std::isfinite(region->food_density) ? engine::clampd(region->food_density, 0.75, 1.0) : 1.0;
  const bool crew = !online_players.empty();
  const int64_t local_limit =
      crew ? std::max<int64_t>(20, static_cast<int64_t>(100.0 * density / static_cast<double>(online_players.size())))
           : static_cast<int64_t>(100.0 * density);

  // Census over the fish without owner; viewer fish are never counted or dropped here.
  int64_t hunters = 0;
  int64_t ambient = 0;
  int64_t edible_nearby = 0;
  marks_.assign(fish.size(), 0);
  size_t marked = 0;
  for (size_t i = 0; i < fish.size(); ++i) {
    const FishRecord& f = fish[i];
    if (!f.owner.empty()) continue;
    const double d2 = at.distance_squared_to(f.pos);
    // A fish is dropped only when it is more than 88 units from this anchor and from all online
    // players. Prey beyond 65 units is kept but left out of `ambient`, so it does not hold back
    // new schools here; hunters that are kept count at any distance.
    bool far = d2 > KEEP_DISTANCE * KEEP_DISTANCE;
    if (far) {
      for (const SharkController* s : online_players) {
        if (s && s->position.distance_squared_to(f.pos) <= KEEP_DISTANCE * KEEP_DISTANCE) {
          far = false;
          break;
        }
      }
    }
    const int32_t index = species_index_of(f);
    if (far) {
      marks_[i] = 1;
      ++marked;
    } else if (species_is_hunter(index)) {
      ++hunters;
    } else if (d2 <= CENSUS_DISTANCE * CENSUS_DISTANCE) {
      ++ambient;
      if (d2 <= 400.0 && world->can_eat_index(index, growth) && clear(at, f.pos)) ++edible_nearby;
    }
  }

  // Closes the gaps in place and keeps the order of the survivors. `marks_` must match the current
  // `fish` index for index, which is why it is assigned anew before the second use. Schools lose
  // one living member per dropped fish and go when none is left.
  const auto drop_marked = [&]() {
    size_t out = 0;
    for (size_t i = 0; i < fish.size(); ++i) {
      if (marks_[i]) {
        if (SchoolRecord* school = find_school(fish[i].school)) {
          school->alive = std::max<int64_t>(0, school->alive - 1);
          if (school->alive == 0) _erase_school(school->id);
        }
        continue;
      }
      if (out != i) fish[out] = std::move(fish[i]);
      ++out;
    }
    fish.resize(out);
  };
  if (marked > 0) drop_marked();

  // Recycling: make room near the shark when the population is nearly full
  // and little food is close.
  if (edible_nearby < 5 && static_cast<int64_t>(fish.size()) >= RECYCLE_LEVEL) {
    marks_.assign(fish.size(), 0);
    marked = 0;
    for (size_t i = 0; i < fish.size(); ++i) {
      // Marking stops once the remainder is below the level: with 180 fish at most five are
      // marked, leaving 175, which lets the rescue school below start. Fish within 24 units stay,
      // so none vanishes close to the shark.
      if (static_cast<int64_t>(fish.size() - marked) < RECYCLE_LEVEL) break;
      const FishRecord& f = fish[i];
      if (!f.owner.empty() || is_hunter_species(f)) continue;
      if (at.distance_squared_to(f.pos) > 576.0) {
        marks_[i] = 1;
        ++marked;
      }
    }
    if (marked > 0) drop_marked();
  }

  // Rescue school of easy food.
  if (edible_nearby < 5 && static_cast<int64_t>(fish.size()) < RECYCLE_LEVEL) {
    if (const std::optional<Vec2> spot = _food_spawn(at)) {
      const std::string_view key = rng_.randf() > 0.35 ? "sardine" : "anchovy";
      const int64_t id = _new_school(key, *spot, 7);
      // The living count is added, not the seven asked for, because some fish may have found no
      // place.
      if (const SchoolRecord* school = find_school(id)) ambient += school->alive;
    }
  }

  // Ambient schools to either side.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (ambient >= local_limit - 8 || static_cast<int64_t>(fish.size()) >= RECYCLE_LEVEL) break;
    const double side = rng_.randf() < 0.5 ? -1.0 : 1.0;
    const double distance = rng_.randf_range(24.0, 48.0);
    const double offset = rng_.randf_range(-12.0, 12.0);
    const std::optional<Vec2> spot = _water_point(at + Vec2(side * distance, offset), 3.0);
    // The point is at most about 50 units away as drawn, but settling it in water can shift it, so
    // distance and line are checked on the result.
    if (!spot || at.distance_squared_to(*spot) > 4096.0 || !clear(at, *spot)) continue;
    const RegionRow& here = world->regions[static_cast<size_t>(world->region_at(spot->x))];
    if (here.species.empty()) continue;
    std::string_view key =
        here.species[static_cast<size_t>(rng_.randi_range(0, static_cast<int64_t>(here.species.size()) - 1))];
    // A hunter listed among the ambient species is swapped for sardines, so that hunters enter
    // only through their own quota below.
    if (const CoastSpeciesRow* row = world->find_species(key); row && row->is_hunter()) key = "sardine";
    // The school is cut to the room left: with a limit of 75 and 66 counted, a draw of 10 becomes
    // 9.
    const int64_t count = std::min(rng_.randi_range(6, 10), local_limit - ambient);
    const int64_t id = _new_school(key, *spot, count);
    if (const SchoolRecord* school = find_school(id)) ambient += school->alive;
  }

  // At most one hunter per pass, entering from beyond the screen edge.
  if (region->predators.empty()) return;
  // Held in range before the conversion to a whole number.
  const double wanted = std::round(region->predator_density * 2.0);
  // A predator density of 1.0 asks for 2 hunters and 2.0 for 4, held to 3; a non-finite product
  // asks for none.
  const int64_t target = std::isfinite(wanted) ? static_cast<int64_t>(engine::clampd(wanted, 0.0, 3.0)) : 0;
  if (hunters >= target || static_cast<int64_t>(fish.size()) >= TOTAL_LIMIT || elapsed <= 12.0) return;
  const bool screen = solo_screen();
  for (int attempt = 0; attempt < 10; ++attempt) {
    const double side = rng_.randf() < 0.5 ? -1.0 : 1.0;
    double spawn_distance = 27.0;
    if (screen) {
      const double edge = side < 0.0 ? visible_water_rect.left : visible_water_rect.right();
      // The hunter starts at least 5 units past the screen edge on its side and no nearer than 27.
      // If that is more than 70 away the attempt is given up, and a later one may draw the other
      // side.
      spawn_distance = std::max(spawn_distance, std::fabs(edge - at.x) + 5.0);
    }
    if (spawn_distance > 70.0) continue;
    const double along = rng_.randf_range(spawn_distance, spawn_distance + 14.0);
    const double rise = rng_.randf_range(-9.0, 9.0);
    const std::optional<Vec2> candidate = _water_point(at + Vec2(side * along, rise), 2.0);
    if (!candidate || !clear(at, *candidate)) continue;
    bool clear = true;
    for (const Vec2& s : spawn_players) {
      if (candidate->distance_squared_to(s) < 625.0) {
        clear = false;
        break;
      }
    }
    if (!clear) continue;
    // Settling the point in water may have brought it back into view, so the screen is tested
    // again with a margin of 3.
    if (screen && visible_water_rect.grow(3.0).has_point(*candidate)) continue;
    const std::string_view key =
        region->predators[static_cast<size_t>(rng_.randi_range(0, static_cast<int64_t>(region->predators.size()) - 1))];
    // School 0 means the hunter swims alone. The loop ends after this call whether or not the fish
    // was added.
    _add_fish(key, 0, *candidate);
    break;
  }
}

// ------------------------------------------------------------------ motion

void CoastalEcosystem::_update_school(SchoolRecord& school, double dt, const SharkController& player) {
  school.clock += dt;
  // The id shifts the phase of the sine, so schools with equal clocks do not rise and sink
  // together.
  const double wander = std::sin(school.clock * 0.27 + static_cast<double>(school.id)) * 0.23;
  Vec2 desired = Vec2(sign_or_one(school.direction.x), wander).normalized();
  const double w = width();
  // Later rules win: the edges replace the wander, the surface replaces the push up from the
  // ground, and fleeing is mixed in last at three times the weight of the rest.
  if (school.center.x < 5.0) desired.x = 1.0;
  if (school.center.x > w - 5.0) desired.x = -1.0;
  if (near_ground(school.center, 3.0)) desired.y = 0.65;
  if (world->surface() - school.center.y < 3.4) desired.y = -0.6;

  // The school heads away from a shark that comes close, once it sees it.
  const Vec2 shark = _nearest_online_player(school.center, player).position;
  // For the first 15 units of time a shark scares schools within 5 units, afterwards within 8;
  // `_update_prey` eases its own range in the same way.
  const double range2 = elapsed <= 15.0 ? 25.0 : 64.0;
  if (school.center.distance_squared_to(shark) < range2 && clear(school.center, shark))
    desired = ((school.center - shark).normalized() * 1.5 + desired * 0.5).normalized();

  school.direction = engine::lerp(school.direction, desired, std::min(1.0, dt * 1.4)).normalized();
  const double speed = species_speed(
      school.species_index >= 0 ? school.species_index : static_cast<int32_t>(world->species_index(school.species)));
  // The centre travels at 0.7 of the species' speed while calm prey swims at 0.82, so stragglers
  // can catch up.
  school.center = move(school.center, school.center + school.direction * speed * 0.7 * dt, 1.0);
}

void CoastalEcosystem::_update_prey(FishRecord& f, double dt, const SharkController& shark) {
  const int32_t index = species_index_of(f);
  const double length = species_length(index);
  Vec2 desired = f.direction;
  if (const SchoolRecord* school = find_school(f.school)) {
    const double spread = std::max(0.48, length * 0.43);
    const int64_t column = f.slot % 4, row = f.slot / 4;
    // The offsets centre the formation on the school: slot 6 is column 2, row 1 and gives (0.5,
    // -0.5), scaled by a spread that grows with body length.
    const Vec2 offset(static_cast<double>(column) - 1.5, static_cast<double>(row) - 1.5);
    const Vec2 home = school->center + offset * spread;
    desired = (home - f.pos) * 0.55 + school->direction * 1.25;
  }

  Vec2 threat = shark.position;
  double threat_d2 = f.pos.distance_squared_to(threat);
  // The indices stay valid because `update` neither adds nor removes fish during its loop. The
  // nearest of shark and hunters becomes the one threat to flee from.
  for (const uint32_t h : active_hunters) {
    const Vec2 hp = fish[h].pos;
    const double d2 = f.pos.distance_squared_to(hp);
    if (d2 < threat_d2) {
      threat_d2 = d2;
      threat = hp;
    }
  }
  const double flee2 = elapsed <= 15.0 ? 18.0 : 42.0;
  const bool fleeing = threat_d2 < flee2 && clear(f.pos, threat);
  // Away from a threat at the very same point is no direction at all: zero, not NaN.
  if (fleeing) desired += (f.pos - threat).normalized() * 3.6;

  // Unlike for schools, these pushes are added to the wish, so a fleeing fish still bends away
  // from ground and surface.
  if (near_ground(f.pos, 2.0)) desired.y += 2.0;
  if (world->surface() - f.pos.y < 2.4) desired.y -= 2.0;

  if (desired.length_squared() > 0.01) {
    const double rate = std::min(1.0, dt * (fleeing ? 3.0 : 2.0));
    f.direction = engine::lerp(f.direction, desired.normalized(), rate).normalized();
  }
  const double speed = species_speed(index) * (fleeing ? 1.2 : 0.82);
  f.velocity = f.direction * speed;
  f.pos = move(f.pos, f.pos + f.velocity * dt, std::max(0.2, length * 0.12));
}

// Returns the id of a fish caught in this step, or 0 for none, and leaves the removal to `update`.
// An attack runs from windup through rush to recovery and back to cruising, with `timer` counting
// down the current stage.
int64_t CoastalEcosystem::_update_hunter(FishRecord& f, double dt, const SharkController& shark) {
  if (!world) return 0;
  const int32_t index = species_index_of(f);
  const double length = species_length(index);
  f.timer -= dt;
  f.attack_cooldown = std::max(0.0, f.attack_cooldown - dt);
  Vec2 desired = f.direction;
  double speed = species_speed(index);
  const double growth = _growth_of(shark);
  const bool edible = world->can_eat_index(index, growth);
  const bool on_screen = _is_visible(f.pos, shark);
  const Vec2 to_shark = shark.position - f.pos;
  const double shark_d2 = to_shark.length_squared();

  // Break off an attack the shark can no longer see coming.
  if ((f.state == FishState::Windup || f.state == FishState::Rush) && (!on_screen || !clear(f.pos, shark.position))) {
    f.state = FishState::Recover;
    f.timer = 1.4;
    f.windup_seen = false;
  }

  const int64_t tier = world->threat_tier(f.pos.x);
  // Tier 2 and below give 0, tier 11 and above give 1. Tier 5 gives 1/3, so a hunter stalks from
  // about 40.7 units away at about 0.91 of its speed.
  const double danger = engine::clampd((static_cast<double>(tier) - 2.0) / 9.0, 0.0, 1.0);
  const double stalk_range = 36.0 + 14.0 * danger;
  // Neither stalking nor a new attack starts early in a session or just after the hunter has
  // spawned.
  const bool seasoned = elapsed > 18.0 && f.age >= 3.0;

  int64_t caught = 0;
  // This comes before the attack stages, so a shark that has grown enough to eat the hunter turns
  // even a rush into flight once within 12 units.
  if (edible && shark_d2 < 144.0) {
    f.state = FishState::Cruise;
    f.windup_seen = false;
    desired = (f.pos - shark.position).normalized();  // zero when at the shark itself
    speed *= 1.15;
  } else if (f.state == FishState::Windup) {
    desired = to_shark.normalized();
    speed *= 0.35;
    if (f.timer <= 0.0) {
      f.state = FishState::Rush;
      f.timer = 0.7;
      // The direction is fixed as the rush begins, so a shark that moves aside is not followed.
      f.rush_direction = desired;
    }
  } else if (f.state == FishState::Rush) {
    desired = f.rush_direction ? *f.rush_direction : f.direction;
    speed *= 2.0;
    if (f.timer <= 0.0) {
      f.state = FishState::Recover;
      f.timer = 2.2;
      // The cooldown also runs during the recovery of 2.2, so about 0.3 of it is left when the
      // hunter cruises again.
      f.attack_cooldown = 2.5;
      f.windup_seen = false;
    }
  } else if (f.state == FishState::Recover) {
    speed *= 0.6;
    if (f.timer <= 0.0) f.state = FishState::Cruise;
  } else if (shark_d2 < 169.0 && seasoned && f.attack_cooldown <= 0.0 && on_screen && clear(f.pos, shark.position)) {
    f.state = FishState::Windup;
    f.timer = 1.1;
    f.windup_seen = true;
  } else if (tier >= 2 && seasoned && shark_d2 < stalk_range * stalk_range && world->in_water(shark.position, 0.0) &&
             clear(f.pos, shark.position)) {
    desired = to_shark.normalized();
    speed *= 0.82 + 0.26 * danger;
  } else {
    // Prey: the nearest fish with a clear line. Only a strictly nearer
    // candidate can win, so the line is tested for those alone.
    const FishRecord* prey = nullptr;
    // Prey is sought within 12 units. Owners are not looked at, so viewer fish can be taken as
    // well.
    double best = 144.0;
    for (const FishRecord& other : fish) {
      if (&other == &f || is_hunter_species(other)) continue;
      const double d2 = f.pos.distance_squared_to(other.pos);
      if (d2 < best && clear(f.pos, other.pos)) {
        best = d2;
        prey = &other;
      }
    }
    if (prey) {
      desired = (prey->pos - f.pos).normalized();
      // The bite is measured from a point ahead of the centre, 1.48 units for a length of 4. It
      // needs its own clear line, since the mouth may be across an edge that the centre sees past.
      const Vec2 mouth = f.pos + f.direction * (length * 0.37);
      if (mouth.distance_squared_to(prey->pos) < 0.95 * 0.95 && clear(mouth, prey->pos)) caught = prey->id;
    } else {
      desired = Vec2(std::cos(f.phase + elapsed * 0.12), std::sin(elapsed * 0.19) * 0.3).normalized();
    }
  }

  // These corrections follow the choice of behaviour, so they bend a rush or a flight too; near
  // the ends of the coast the horizontal wish is replaced outright.
  if (near_ground(f.pos, 3.5)) desired.y += 0.9;
  if (world->surface() - f.pos.y < 3.4) desired.y -= 0.9;
  const double w = width();
  if (f.pos.x < 8.0) desired.x = 1.0;
  if (f.pos.x > w - 8.0) desired.x = -1.0;

  // Turning is a little slower in a rush, which helps it hold its line. The cap at 1 keeps a long
  // step from overshooting the wanted heading.
  const double rate = std::min(1.0, dt * (f.state == FishState::Rush ? 1.8 : 2.2));
  f.direction = engine::lerp(f.direction, desired.normalized(), rate).normalized();
  f.velocity = f.direction * speed;
  f.pos = move(f.pos, f.pos + f.velocity * dt, length * 0.14);
  return caught;
}

}  // namespace tavrik
