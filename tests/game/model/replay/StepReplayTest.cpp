// Long scripted runs on the shipped coast, compared bit for bit with values
// recorded from an earlier build. The coast's queries and the shark's step
// are tuned for speed; these runs prove that tuning changed no result: every
// position, velocity, meter, medium and event of the shark, every answer of
// the coast queries, and the ground cache's cursor, size and membership
// (which tell how many heights were computed and in what order) after every
// step.
//
// When a change is meant to alter results, the failure messages print the
// new values to record.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/data/Rng.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"

namespace {

using engine::Vec2;
using tavrik::CoastData;
using tavrik::SharkController;

// FNV-1a over bit patterns, so -0.0 and 0.0 (or two NaNs) count as different.
struct Fingerprint {
  uint64_t h = 0xcbf29ce484222325ULL;
  void bytes(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xffu;
      h *= 0x100000001b3ULL;
    }
  }
  void add(double v) { bytes(std::bit_cast<uint64_t>(v)); }
  void add(Vec2 v) {
    add(v.x);
    add(v.y);
  }
  void add(bool v) { bytes(v ? 1u : 0u); }
  void add(int64_t v) { bytes(static_cast<uint64_t>(v)); }
  void add(std::string_view s) {
    bytes(s.size());
    for (char c : s) bytes(static_cast<unsigned char>(c));
  }
};

void add_shark(Fingerprint& f, const SharkController& s) {
  f.add(s.position);
  f.add(s.velocity);
  f.add(s.forward);
  f.add(s.heading);
  f.add(s.turn_rate);
  f.add(s.turn_acceleration);
  f.add(s.guidance);
  f.add(s.target);
  f.add(s.has_target);
  f.add(s.health);
  f.add(s.energy);
  f.add(s.hunger);
  f.add(s.growth);
  f.add(s.boosting);
  f.add(s.boost_locked);
  f.add(s.starving);
  f.add(s.distance_swum);
  f.add(std::string_view(s.last_damage));
  f.add(std::string_view(s.medium));
  f.add(s.air_time);
  f.add(s.stranding);
  f.add(s.vertical_peak);
  f.add(s.combat_time);
  f.add(s.launch_cooldown);
  f.add(s._mouth_side);
  f.add(s._land_hop_cooldown);
  f.add(s._launch_time);
}

// The cache's cursor and size, and whether the heights under the shark's
// body a few steps back are still cached: the placement at the end of each
// step asks for exactly those three x values.
void add_cache(Fingerprint& f, const CoastData& coast, const std::vector<Vec2>& spans) {
  f.add(coast.ground_cursor());
  f.add(coast.ground_cache_size());
  for (size_t back : {size_t{1}, size_t{12}, size_t{60}, size_t{200}}) {
    if (spans.size() < back) continue;
    const Vec2 span = spans[spans.size() - back];  // x, body radius
    f.add(coast.ground_cache_contains(span.x - span.y));
    f.add(coast.ground_cache_contains(span.x));
    f.add(coast.ground_cache_contains(span.x + span.y));
  }
}

struct Tally {
  int64_t steps = 0, breaches = 0, exits = 0, reentries = 0;
  int64_t water = 0, air = 0, land = 0, space = 0;
  void count(const SharkController& s, bool was_water) {
    ++steps;
    if (s.launch_cooldown == SharkController::LAUNCH_COOLDOWN) ++breaches;
    const bool now_water = s.medium == "water";
    if (was_water && !now_water) ++exits;
    if (!was_water && now_water) ++reentries;
    if (s.medium == "water") ++water;
    else if (s.medium == "air") ++air;
    else if (s.medium == "land") ++land;
    else if (s.medium == "space") ++space;
  }
};

std::string describe(const SharkController& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "position (%a, %a) velocity (%a, %a) medium %s", s.position.x, s.position.y,
                s.velocity.x, s.velocity.y, s.medium.c_str());
  return buf;
}

const CoastData& shipped_coast_check() {
  static const CoastData coast;
  return coast;
}

// The benchmark's run: up through the first launch current while boosting,
// a breach and a long flight, then back down and along the coast; restarted
// every 600 steps.
TEST(StepReplay, BreachingRunMatchesTheRecording) {
  const CoastData coast;  // a fresh cache for this run
  ASSERT_EQ(coast.load_error, "");
  ASSERT_FALSE(coast.launch_currents.empty());
  const auto& current = coast.launch_currents.front();
  const Vec2 start = coast.valid_position(current.position - Vec2{0.0, 0.5 * current.radius}, 1.0);
  SharkController shark;
  shark.configure_loadout(tavrik::VoyageContent::crew_loadout());
  shark.reset(start);
  const Vec2 input = Vec2{-0.3, 1.0}.normalized();

  Fingerprint f;
  Tally tally;
  std::vector<Vec2> spans;
  for (int i = 0; i < 6000; ++i) {
    const int step = i % 600;
    if (i > 0 && step == 0) {
      shark.reset(start);
      shark.energy = 100.0;
      shark.health = 100.0;
    }
    const bool was_water = shark.medium == "water";
    shark.update(1.0 / 60.0, step < 60 ? input : Vec2{-1.0, -0.3}, true, coast);
    tally.count(shark, was_water);
    spans.push_back({shark.position.x, shark.body_radius()});
    add_shark(f, shark);
    add_cache(f, coast, spans);
  }
  EXPECT_EQ(tally.breaches, 10);
  EXPECT_EQ(tally.exits, 10);
  EXPECT_EQ(tally.reentries, 10);
  EXPECT_EQ(tally.water, 2460);
  EXPECT_EQ(tally.air, 3540);
  EXPECT_EQ(tally.land, 0);
  EXPECT_EQ(tally.space, 0);
  EXPECT_EQ(f.h, 4650825756840116719ULL) << describe(shark);
}

// A long tour along the coast: stick and pointer steering, boost bursts,
// meals that grow the body, stops, varied step lengths, and restarts at the
// launch currents, the beaches, the city front, the cliffs and the ice.
TEST(StepReplay, CoastTourMatchesTheRecording) {
  const CoastData coast;
  ASSERT_EQ(coast.load_error, "");
  const Vec2 spots[] = {{24.0, -9.0},    {2842.0, -10.0}, {5440.0, -12.0}, {985.0, -2.0},  {1200.0, -1.5},
                        {1700.0, 2.0},   {1900.0, 4.0},   {2950.0, 8.0},   {4450.0, 3.0},  {5600.0, 10.0},
                        {3500.0, -40.0}, {640.0, -30.0},  {2100.0, 30.0},  {4000.0, 120.0}};
  SharkController shark;
  shark.configure_loadout(engine::Json::object());
  shark.reset(SharkController::START_POSITION);
  engine::Rng rng(20240611);

  Fingerprint f;
  Tally tally;
  std::vector<Vec2> spans;
  Vec2 direction{1.0, 0.0};
  bool boost = false;
  bool pointer = false;
  size_t spot = 0;
  for (int i = 0; i < 24000; ++i) {
    if (i % 1500 == 0) {
      const Vec2 at = spots[spot++ % std::size(spots)];
      shark.reset(coast.character_position(at, 1.0));
      shark.health = 100.0;
      shark.energy = 100.0;
    }
    if (i % 45 == 0) {
      // A new piece of input for the next three quarters of a second.
      const double pick = rng.randf();
      pointer = pick < 0.3;
      const double angle = rng.randf_range(-1.7, 1.9);
      const double stick = pick < 0.9 ? rng.randf_range(0.0, 1.0) : 0.0;
      direction = Vec2::from_angle(angle) * stick;
      boost = rng.randf() < 0.55;
      if (pointer) {
        const Vec2 aim = shark.position + Vec2{rng.randf_range(-12.0, 30.0), rng.randf_range(-14.0, 16.0)};
        shark.point_at(coast.character_position(aim, 1.0));
      }
      if (rng.randf() < 0.08) shark.stop_input();
      if (rng.randf() < 0.15) shark.eat(rng.randf_range(0.5, 60.0));
      if (rng.randf() < 0.04) shark.damage(rng.randf_range(1.0, 20.0), rng.randf() < 0.5);
      if (rng.randf() < 0.03) shark.frenzy_time = 8.0;
      if (shark.health < 30.0) shark.health = 100.0;
    }
    double dt = 1.0 / 60.0;
    if (i % 97 == 13) dt = 1.0 / 30.0;
    if (i % 541 == 7) dt = 0.4;   // cut to the longest step
    if (i % 613 == 11) dt = 0.0;  // ignored
    const bool was_water = shark.medium == "water";
    shark.update(dt, pointer ? Vec2{} : direction, boost, coast);
    tally.count(shark, was_water);
    spans.push_back({shark.position.x, shark.body_radius()});
    add_shark(f, shark);
    add_cache(f, coast, spans);
  }
  EXPECT_EQ(tally.breaches, 2);
  EXPECT_EQ(tally.exits, 56);
  EXPECT_EQ(tally.reentries, 47);
  EXPECT_EQ(tally.water, 7369);
  EXPECT_EQ(tally.air, 11107);
  EXPECT_EQ(tally.land, 4283);
  EXPECT_EQ(tally.space, 1241);
  EXPECT_EQ(f.h, 12776385088196877078ULL) << describe(shark);
}

// The queries the fish, wildlife and guardians ask, at random over the whole
// coast, many of them repeated so the cache both hits and forgets.
TEST(StepReplay, CoastQueriesMatchTheRecording) {
  const CoastData coast;
  ASSERT_EQ(coast.load_error, "");
  engine::Rng rng(77);
  Fingerprint f;
  std::vector<Vec2> recent;
  for (int i = 0; i < 40000; ++i) {
    Vec2 p{rng.randf_range(-20.0, 6020.0), rng.randf_range(-330.0, 140.0)};
    if (!recent.empty() && rng.randf() < 0.5)
      p = recent[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(recent.size()) - 1))];
    recent.push_back(p);
    if (recent.size() > 3000) recent.erase(recent.begin());
    const Vec2 q = p + Vec2{rng.randf_range(-30.0, 30.0), rng.randf_range(-20.0, 20.0)};
    const double radius = rng.randf_range(0.1, 3.0);
    switch (i % 9) {
      case 0:
        f.add(coast.move_circle(p, q, radius));
        break;
      case 1:
        f.add(coast.character_move(p, q, radius));
        break;
      case 2:
        f.add(coast.valid_position(p, radius));
        break;
      case 3:
        f.add(coast.character_position(p, radius));
        break;
      case 4:
        f.add(coast.clear_line(p, q));
        break;
      case 5:
        f.add(coast.clear_actor_line(p, q));
        break;
      case 6:
        f.add(coast.point_is_clear(p, radius));
        break;
      case 7:
        f.add(coast.in_water(p, radius));
        f.add(std::string_view(coast.biome_at(p)));
        break;
      default:
        f.add(coast.character_floor_at(p.x));
        f.add(coast.floor_at(p.x));
        f.add(std::string_view(coast.surface_kind_at(p.x)));
        break;
    }
    f.add(coast.ground_cursor());
    f.add(coast.ground_cache_size());
    f.add(coast.ground_cache_contains(p.x));
  }
  EXPECT_EQ(f.h, 5624653888368149639ULL);
}

// The cache against a plain model of a first-in-first-out cache of 4096
// exact x values: repeats at every distance, the oldest entry asked just
// before and just after it is forgotten, 0 and -0 as one key.
TEST(StepReplay, GroundCacheFollowsTheFifoModel) {
  const CoastData& shipped = shipped_coast_check();
  ASSERT_EQ(shipped.load_error, "");
  const CoastData coast;
  std::deque<double> order;
  std::unordered_set<double> held;
  int64_t inserts = 0;
  engine::Rng rng(5);
  std::vector<double> asked;
  for (int i = 0; i < 60000; ++i) {
    double x = 0.0;
    const double pick = rng.randf();
    if (!order.empty() && pick < 0.1) {
      x = order.front();  // the next to be forgotten
    } else if (!order.empty() && pick < 0.15 && order.size() > 1) {
      x = order[1];
    } else if (!asked.empty() && pick < 0.7) {
      const int64_t back = rng.randi_range(1, std::min<int64_t>(6000, static_cast<int64_t>(asked.size())));
      x = asked[asked.size() - static_cast<size_t>(back)];
    } else if (pick < 0.72) {
      x = -0.0;
    } else {
      x = rng.randf_range(-10.0, 6010.0);
    }
    asked.push_back(x);
    const double key = x + 0.0;
    const double h = coast.character_floor_at(x);
    ASSERT_EQ(std::bit_cast<uint64_t>(h), std::bit_cast<uint64_t>(shipped.character_floor_at(x))) << i;
    if (!held.count(key)) {
      if (order.size() == 4096) {
        held.erase(order.front());
        order.pop_front();
      }
      order.push_back(key);
      held.insert(key);
      ++inserts;
    }
    ASSERT_EQ(coast.ground_cursor(), inserts % 4096) << i;
    ASSERT_EQ(coast.ground_cache_size(), static_cast<int64_t>(order.size())) << i;
    ASSERT_TRUE(coast.ground_cache_contains(key)) << i;
    ASSERT_EQ(coast.ground_cache_contains(order.front()), true) << i;
    if (i % 97 == 0) {
      for (size_t k = asked.size() > 9000 ? asked.size() - 9000 : 0; k < asked.size(); k += 7)
        ASSERT_EQ(coast.ground_cache_contains(asked[k]), held.count(asked[k] + 0.0) == 1) << i;
    }
  }
}

// A swept move asks for the ground under its circle at the same x more than
// once, and the answer is reused while its heights stay cached. Here the
// first substep's x is among the oldest cached entries, so the move's own
// new heights push it out between two asks: the move must then ask again,
// exactly as the plain sequence of ground queries below does.
TEST(StepReplay, SweptMoveAsksTheGroundLikeThePlainSequence) {
  const CoastData moved;
  const CoastData plain;
  ASSERT_EQ(moved.load_error, "");
  const double r = 1.0;
  const Vec2 from{3500.0, -60.0};
  const Vec2 to{3500.8, -60.0};  // 0.8 at most 0.45 per substep: two substeps
  const Vec2 increment = (to - from) / 2.0;
  const double x0 = from.x, x1 = from.x + increment.x, x2 = x1 + increment.x;
  ASSERT_LT(shipped_coast_check().character_floor_at(x2 + r) + r + 0.1, from.y);  // open water
  // Fill both caches alike: the first substep's heights first, so they are
  // the next to be forgotten.
  std::vector<double> filled{x1 - r, x1, x1 + r};
  for (int i = 0; filled.size() < 4096; ++i) filled.push_back(4000.0 + i * 0.01);
  for (const CoastData* w : {&moved, &plain})
    for (double x : filled) (void)w->character_floor_at(x);
  ASSERT_EQ(moved.ground_cursor(), 0);

  const Vec2 end = moved.character_move(from, to, r);
  // The plain algorithm: per substep the ground ahead, the ground under the
  // old position, then the placement; then the final placement.
  auto ground = [&](double x) {
    (void)plain.character_floor_at(x - r);
    (void)plain.character_floor_at(x);
    (void)plain.character_floor_at(x + r);
  };
  for (double x : {x1, x0, x1, x2, x1, x2, x2}) ground(x);

  EXPECT_EQ(end.x, x2);
  EXPECT_EQ(moved.ground_cursor(), plain.ground_cursor());
  EXPECT_EQ(moved.ground_cache_size(), plain.ground_cache_size());
  EXPECT_EQ(moved.ground_cursor(), 9);  // x0 and x2 new, x1 forgotten and asked again
  for (double x : {x0, x1, x2})
    for (double k : {x - r, x, x + r}) EXPECT_TRUE(moved.ground_cache_contains(k)) << k;
  for (double x : filled) ASSERT_EQ(moved.ground_cache_contains(x), plain.ground_cache_contains(x)) << x;
}

}  // namespace
