/*
 * Checks how the coast fills with creatures, how they are removed again and how they wander. A
 * slot's layer, cell, band and number give a seed, the seed gives a roll, and these settle kind,
 * place, facing and first cooldown, so the tests can name a creature by its id and compute where
 * it must be. Most spawn tests set a shark's position, run one tiny update that populates around
 * it, and then inspect the actors. The later tests place creatures by hand and step them to watch
 * turning and fleeing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "WildFixture.h"

namespace tavrik::wildtest {
namespace {

using engine::Vec2;

constexpr double TINY = 1e-6;  // a step that populates but moves nothing measurable

// The seeds fit a sum of 491 per cell, 97 per band, 31 per slot and 13 per letter of the layer
// name. "marine" has six letters, so slot 0 of cell 0 gives 78, and the next cell gives 78 + 491 =
// 569. The space example is 982 + 485 + 31 + 65 = 1563, which leaves 3 when divided by 15.
// Changing any of these factors moves the creatures of the whole coast.
TEST(WildLifeSlots, SeedRollAndIdentity) {
  EXPECT_EQ(WildLife::slot_seed("marine", 0, 0, 0), 78);
  EXPECT_DOUBLE_EQ(WildLife::slot_roll(78), 180.0 / 997.0);
  EXPECT_EQ(WildLife::slot_seed("marine", 1, 0, 0), 569);
  EXPECT_DOUBLE_EQ(WildLife::slot_roll(569), 86.0 / 997.0);
  EXPECT_EQ(WildLife::slot_seed("space", 2, 5, 1), 2 * 491 + 5 * 97 + 31 + 5 * 13);
  EXPECT_EQ(WildLife::slot_seed("space", 2, 5, 1) % 15, 3);
  std::array<char, 32> buffer{};
  EXPECT_EQ(WildLife::slot_identity(buffer, "marine", 12, 0, 3), "marine:12:0:3");
  EXPECT_EQ(WildLife::slot_identity(buffer, "surface", 115, 0, 4), "surface:115:0:4");
}

TEST(WildLifeSlots, MakeActorTakesTheRowAndTheRoll) {
  const WildlifeActor a = WildLife::make_actor("marine:1:0:0", "squid", {61.5, -23}, 1.0, 0.25);
  EXPECT_EQ(a.kind, "squid");
  EXPECT_EQ(a.name, "Ink squid");
  EXPECT_TRUE(a.hostile);
  EXPECT_DOUBLE_EQ(a.velocity.x, 3.9);
  EXPECT_DOUBLE_EQ(a.heading, 0.0);
  EXPECT_DOUBLE_EQ(a.phase, 0.25 * engine::TAU);
  // The first cooldown is 2 + 2 * roll, here 2 + 0.5. A roll is below 1, so it stays under the 4
  // that received rows are clamped to.
  EXPECT_DOUBLE_EQ(a.cooldown, 2.5);
  EXPECT_EQ(a.state, ActorState::Cruise);
  const WildlifeActor b = WildLife::make_actor("x", "orca", {0, 0}, -1.0, 0.0);
  // A facing of -1 turns the heading by half a circle, while +1 above leaves it at 0.
  EXPECT_DOUBLE_EQ(b.heading, engine::PI);
  EXPECT_DOUBLE_EQ(b.health, 65.0);
  EXPECT_DOUBLE_EQ(b.max_health, 65.0);
}

class WildSpawn : public WildFixture {};

TEST_F(WildSpawn, MarineSlotExamples) {
  SharkController shark;
  shark.position = {80, -10};
  wild_.update(TINY, {{"solo", &shark}});
  EXPECT_EQ(wild_.find_actor("marine:0:0:0"), nullptr);  // a marlin below x 58
  const WildlifeActor* squid = wild_.find_actor("marine:1:0:0");
  ASSERT_NE(squid, nullptr);
  EXPECT_EQ(squid->kind, "squid");
  // Cell 1 starts at 1 * 52 + 6 = 58, and the roll of seed 569 spreads the slot over the next 40
  // units: 58 + 3.45 is about 61.45.
  EXPECT_NEAR(squid->home.x, 58 + 40 * 86.0 / 997.0, 1e-9);
  EXPECT_DOUBLE_EQ(squid->home.y, -23.0);
  EXPECT_GT(squid->velocity.x, 0.0);  // odd seed faces +x
  // The one step taken has already run the cooldown down by TINY.
  EXPECT_NEAR(squid->cooldown, 2 + 2 * 86.0 / 997.0 - TINY, 1e-9);
}

TEST_F(WildSpawn, HostileSlotStaysEmptyNearAShark) {
  SharkController shark;
  // From (80, -10), about 22.7 units away, the same slot did fill in the test above; only the
  // distance differs here.
  shark.position = {58 + 40 * 86.0 / 997.0 + 5.0, -23};  // 5 units from the squid's point
  wild_.update(TINY, {{"solo", &shark}});
  EXPECT_EQ(wild_.find_actor("marine:1:0:0"), nullptr);
}

TEST_F(WildSpawn, SpaceSlotExample) {
  SharkController shark;
  shark.position = {120, 150};
  wild_.update(TINY, {{"solo", &shark}});
  const WildlifeActor* alien = wild_.find_actor("space:2:5:1");
  ASSERT_NE(alien, nullptr);
  EXPECT_EQ(alien->kind, "alien");
  EXPECT_DOUBLE_EQ(alien->home.y, 150.0);
  // The seed of this slot is 1563, odd like the squid's, so it faces +x as well.
  EXPECT_GT(alien->velocity.x, 0.0);
  // rfind with position 0 can match only at the start, so this tests the prefix of the id.
  for (const WildlifeActor& a : wild_.actors) EXPECT_EQ(a.id.rfind("space:", 0), 0u) << a.id;
}

TEST_F(WildSpawn, DeepSharkGetsMarineSlotsOfItsBandOnly) {
  SharkController shark;
  shark.position = {300, -60};
  wild_.update(TINY, {{"solo", &shark}});
  ASSERT_FALSE(wild_.actors.empty());
  for (const WildlifeActor& a : wild_.actors) {
    EXPECT_EQ(a.id.rfind("marine:", 0), 0u) << a.id;
    // The band is the second number of an id. Cell 2 would match ":2:" too, but it ends at x 150,
    // well out of reach of a shark at x 300.
    EXPECT_NE(a.id.find(":2:"), std::string::npos) << a.id;
  }
}

TEST_F(WildSpawn, FirstStepPopulatesThenEvery1_1Seconds) {
  SharkController shark;
  shark.position = {300, -10};
  // A first step populates whatever its length. Quarter seconds are used because a longer step
  // would be cut to 0.25, and because they add up exactly in binary.
  wild_.update(0.25, {{"solo", &shark}});
  EXPECT_FALSE(wild_.actors.empty());
  EXPECT_DOUBLE_EQ(wild_.population_clock, 0.0);
  // The list is emptied so that a later population pass shows up as new actors.
  wild_.actors.clear();
  for (int i = 0; i < 4; ++i) wild_.update(0.25, {{"solo", &shark}});
  EXPECT_TRUE(wild_.actors.empty());  // 1.0 s
  wild_.update(0.25, {{"solo", &shark}});
  EXPECT_FALSE(wild_.actors.empty());  // 1.25 s
}

TEST_F(WildSpawn, SameSlotSameCreature) {
  SharkController shark;
  shark.position = {300, -10};
  wild_.update(TINY, {{"solo", &shark}});
  const engine::Json first = wild_.snapshot()["actors"];
  WildLife other;
  other.initialize(fixture_coast());
  other.update(TINY, {{"solo", &shark}});
  // Two separate worlds give equal rows in equal order, which holds only while spawning draws on
  // nothing but the slot numbers and the shark.
  EXPECT_EQ(other.snapshot()["actors"], first);
}

TEST_F(WildSpawn, ActorLimitHoldsWithAFullCrew) {
  std::array<SharkController, 8> sharks;
  std::vector<WildlifeHunter> hunters;
  const std::array<std::string, 8> owners = {"1", "2", "3", "4", "5", "6", "7", "8"};
  for (size_t i = 0; i < sharks.size(); ++i) {
    // The sharks stand 60 units apart from x 100 to 520, so neighbours reach the same slots and
    // would fill one twice if ids were not checked.
    sharks[i].position = {100.0 + 60.0 * static_cast<double>(i), -10};
    hunters.push_back({owners[i], &sharks[i]});
  }
  wild_.update(TINY, hunters);
  EXPECT_LE(wild_.actors.size(), WildLife::ACTOR_LIMIT);
  std::set<std::string> ids;
  // insert reports false in second when the id is already in the set, so a duplicate fails here.
  for (const WildlifeActor& a : wild_.actors) EXPECT_TRUE(ids.insert(a.id).second) << a.id;
  // The cursor moved on: the next pass serves the second shark first.
  EXPECT_EQ(wild_._population_cursor, 1);
}

TEST_F(WildSpawn, CliffShoreSpawnsPeopleOnOddSlotsOnly) {
  SharkController shark;
  int people = 0;
  for (double x : {650.0, 750.0, 850.0}) {
    // initialize empties the world, so each position is populated afresh by its first step.
    wild_.initialize(fixture_coast());
    shark.position = {x, 15};
    wild_.update(TINY, {{"solo", &shark}});
    for (const WildlifeActor& a : wild_.actors) {
      if (a.row().habitat != Habitat::Land) continue;
      ++people;
      // The last character of the id is the slot, so an id ending in ":3" gives 3. This works for
      // one-digit slots only.
      const int slot = a.id.back() - '0';
      EXPECT_EQ(slot % 2, 1) << a.id;
    }
  }
  // Without this count the test would pass on a shore where nobody spawned.
  EXPECT_GT(people, 0);
}

TEST_F(WildSpawn, ShoreEdgeRolesStandAtTheWaterFacingIt) {
  SharkController shark;
  int checked = 0;
  for (double x : {420.0, 440.0, 460.0}) {
    wild_.initialize(fixture_coast());
    shark.position = {x, 5};
    wild_.update(TINY, {{"solo", &shark}});
    for (const WildlifeActor& a : wild_.actors) {
      const std::string_view role = a.row().role;
      if (role != "fishing" && role != "sailor" && role != "dockworker") continue;
      ++checked;
      const double g = fixture_coast().character_floor_at(a.home.x);
      EXPECT_GT(g, 0.0) << a.id;
      EXPECT_LE(g, 8.0) << a.id;
      const double facing = a.velocity.x > 0 ? 1.0 : -1.0;
      // Three units ahead the floor must lie under water, while at the actor's own place it is dry
      // land no higher than 8.
      EXPECT_LT(fixture_coast().character_floor_at(a.home.x + 3 * facing), -0.2) << a.id;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(WildSpawn, PruneBoxAndSlotCooldown) {
  SharkController shark;
  shark.position = {300, -10};
  // The horizontal limit is 115 units from the shark and the limit itself is out: 414.9 stays and
  // 415.0 goes. The third gull is directly above, 78 units up, and goes for its height.
  place("near", "gull", {414.9, 10});
  place("far", "gull", {415.0, 10});
  place("high", "gull", {300, 68});
  step(TINY, {{"solo", &shark}});
  EXPECT_NE(wild_.find_actor("near"), nullptr);
  EXPECT_EQ(wild_.find_actor("far"), nullptr);
  EXPECT_EQ(wild_.find_actor("high"), nullptr);

  // A slot waiting after a kill stays empty; pruning forgets the wait once it is over.
  wild_.initialize(fixture_coast());
  shark.position = {80, -10};
  // The slot is marked as waiting until elapsed reaches 85, as after a kill.
  wild_._cooldowns.push_back({"marine:1:0:0", 85.0});
  wild_.update(TINY, {{"solo", &shark}});
  EXPECT_EQ(wild_.find_actor("marine:1:0:0"), nullptr);
  wild_.elapsed = 85.0;
  wild_.actors.clear();
  // 2.0 is past the 1.1 second interval, so even a TINY step runs a population pass.
  wild_.population_clock = 2.0;
  wild_.update(TINY, {{"solo", &shark}});
  EXPECT_TRUE(wild_._cooldowns.empty());
  EXPECT_NE(wild_.find_actor("marine:1:0:0"), nullptr);
}

TEST_F(WildSpawn, StepGuards) {
  SharkController shark;
  shark.position = {300, -10};
  // Zero, negative and non-finite steps must leave the clock as well as the actors untouched; one
  // NaN added to elapsed would never leave it again.
  for (double dt : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
    EXPECT_TRUE(wild_.update(dt, {{"solo", &shark}}).empty());
    EXPECT_DOUBLE_EQ(wild_.elapsed, 0.0);
    EXPECT_TRUE(wild_.actors.empty());
  }
  // A long step is cut to 0.25 seconds, not refused.
  wild_.update(10.0, {{"solo", &shark}});
  EXPECT_DOUBLE_EQ(wild_.elapsed, 0.25);

  // A WildLife that was never initialized has no coast to step on, so even its clock stands still.
  WildLife unbound;
  EXPECT_TRUE(unbound.update(0.1, {{"solo", &shark}}).empty());
  EXPECT_DOUBLE_EQ(unbound.elapsed, 0.0);
}

TEST_F(WildSpawn, NoLivingSharkFreezesActorsAndDropsShots) {
  SharkController dead;
  dead.position = {300, -10};
  dead.health = 0;
  SharkController lost;
  lost.position = {std::nan(""), 0};
  WildlifeActor& gull = place("g", "gull", {300, 10});
  const Vec2 at = gull.pos;
  const double phase = gull.phase;
  wild_.projectiles.emplace_back();
  // None of the three hunters counts: one has no health, one has no finite position and one is
  // null. Time still runs, but creatures hold their place and phase.
  wild_.update(0.1, {{"solo", &dead}, {"2", &lost}, {"3", nullptr}});
  EXPECT_TRUE(wild_.projectiles.empty());
  ASSERT_EQ(wild_.actors.size(), 1u);
  EXPECT_EQ(wild_.actors[0].pos, at);
  EXPECT_DOUBLE_EQ(wild_.actors[0].phase, phase);
  EXPECT_DOUBLE_EQ(wild_.elapsed, 0.1);
}

// ---- wandering ----

TEST_F(WildSpawn, LandActorTurnsBackAtWater) {
  SharkController shark;
  shark.position = {440, -30};
  WildlifeActor& walker = place("w", "tourist_man", {469.0, 2.0 + 0.68 + 0.1});
  (void)walker;
  bool turned = false;
  for (int i = 0; i < 120; ++i) {
    step(1.0 / 60.0, {{"solo", &shark}});
    // at() throws if the walker has been removed, so the test fails clearly and does not read past
    // the end.
    const WildlifeActor& a = wild_.actors.at(0);
    EXPECT_GE(fixture_coast().character_floor_at(a.pos.x), 0.0);
    turned = turned || a.velocity.x < 0.0;
  }
  EXPECT_TRUE(turned);
}

TEST_F(WildSpawn, SurfaceActorTurnsBackInShallowWater) {
  SharkController shark;
  shark.position = {380, -30};
  place("b", "sailboat", {405.0, 0.25});
  bool turned = false;
  // Ten seconds of steps give the boat time to reach the shallows; the check in the loop requires
  // at least 2.5 units of water under it at each step.
  for (int i = 0; i < 600; ++i) {
    step(1.0 / 60.0, {{"solo", &shark}});
    const WildlifeActor& a = wild_.actors.at(0);
    EXPECT_LE(fixture_coast().character_floor_at(a.pos.x), -2.5);
    turned = turned || a.velocity.x < 0.0;
  }
  EXPECT_TRUE(turned);
}

TEST_F(WildSpawn, HarmlessActorsFleeHostileOnesDoNot) {
  SharkController shark;
  shark.position = {305, -1.3};
  place("s", "swimmer", {300, -1.3}, 1.0);
  WildlifeActor& squid = place("q", "squid", {300, -20}, 1.0);
  // The long cooldown keeps the squid from attacking during the step, so its speed shows plain
  // cruising.
  squid.cooldown = 10.0;
  shark.position = {305, -5};
  step(0.1, {{"solo", &shark}});
  const WildlifeActor& swimmer = wild_.actors[0];
  EXPECT_DOUBLE_EQ(swimmer.velocity.x, -1.25 * 1.5);             // away, at flee speed
  EXPECT_DOUBLE_EQ(std::fabs(wild_.actors[1].velocity.x), 3.9);  // cruising speed, no flight
}

TEST_F(WildSpawn, SharkStraightAboveGivesNoSide) {
  SharkController shark;
  // The shark has exactly the diver's x, so the horizontal difference is 0 and must give no
  // direction, neither left nor right nor NaN.
  shark.position = {300, -1.0};
  place("d", "scuba_diver", {300, -5}, 1.0);
  step(0.1, {{"solo", &shark}});
  EXPECT_DOUBLE_EQ(wild_.actors[0].velocity.x, 0.0);
  EXPECT_TRUE(wild_.actors[0].pos.is_finite());
  EXPECT_LT(wild_.actors[0].pos.y, -5.0);  // pushed down, away from the shark
}

}  // namespace
}  // namespace tavrik::wildtest
