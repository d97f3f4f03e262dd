// Start layout, step guards, caps, recycling, rescue schools, hunter spawning
// and the crew rules of the fish population.
#include <cmath>
#include <limits>
#include <set>

#include "EcoFixture.h"

using engine::Vec2;
using tavrik::CoastalEcosystem;
using tavrik::FishRecord;
using tavrik::SchoolRecord;
using namespace eco_test;

namespace {

// Drives a CoastalEcosystem over the fixture coast, sometimes through whole update steps and
// sometimes by calling the population pass, the school step or the prey step directly, so that one
// rule can be checked alone. Tests begin with initialize, which already lays schools, or with
// start_empty and hand-placed fish. They then set elapsed, population_clock, the visible water or
// the crew list before the call under test, because the spawning and fleeing rules depend on them.
// After larger changes expect_consistent recounts the fish list against the school records.
constexpr Vec2 HOME{200.0, -30.0};

// Recounts from the fish list itself, so the result does not depend on the alive counter it is
// compared with.
int64_t members(const CoastalEcosystem& eco, int64_t school) {
  int64_t n = 0;
  for (const FishRecord& f : eco.fish) n += f.school == school ? 1 : 0;
  return n;
}

// Checks the link in both directions: a school's alive count must equal the recount, and a fish
// with a nonzero school id must find its record. School 0 means the fish belongs to no school, as
// with hunters.
void expect_consistent(const CoastalEcosystem& eco) {
  for (const SchoolRecord& s : eco.schools) EXPECT_EQ(s.alive, members(eco, s.id)) << "school " << s.id;
  for (const FishRecord& f : eco.fish)
    if (f.school != 0) {
      EXPECT_NE(eco.find_school(f.school), nullptr) << "fish " << f.id;
    }
  EXPECT_LE(static_cast<int64_t>(eco.fish.size()), CoastalEcosystem::TOTAL_LIMIT);
  EXPECT_LE(eco.ambient_count(), CoastalEcosystem::AMBIENT_LIMIT);
  EXPECT_LE(eco.viewer_fish_count(), CoastalEcosystem::VIEWER_LIMIT);
  EXPECT_LE(eco.hunter_count(), CoastalEcosystem::HUNTER_LIMIT);
}

}  // namespace

// One ecosystem is initialized once, the other is initialized, run and initialized again. Equal
// fish and equal next_id then show both a repeatable layout and a complete reset.
TEST(EcosystemStart, LaysTheStarterSchoolsAndTheSameFishEveryTime) {
  CoastalEcosystem a;
  a.initialize(coast(), HOME);
  ASSERT_GE(a.schools.size(), 3u);
  const struct {
    const char* species;
    Vec2 center;
    int64_t most;
  } starters[] = {{"sardine", HOME + Vec2(5.5, -0.5), 10},
                  {"anchovy", HOME + Vec2(-8.0, -2.0), 8},
                  {"clownfish", HOME + Vec2(27.0, -4.0), 7}};
  // The starters come before the schools of the start's population pass, so they hold list places
  // 0 to 2 and ids 1 to 3.
  for (size_t i = 0; i < 3; ++i) {
    const SchoolRecord& s = a.schools[i];
    EXPECT_EQ(s.id, static_cast<int64_t>(i) + 1);
    EXPECT_EQ(s.species, starters[i].species);
    EXPECT_NEAR(s.center.distance_to(starters[i].center), 0.0, 1e-9);
    EXPECT_GT(s.alive, 0);
    EXPECT_LE(s.alive, starters[i].most);
  }
  // The start's own pass added ambient schools beyond the starters.
  EXPECT_GT(a.schools.size(), 3u);
  // Ids run from 1 without gaps in list order, so the start drops no fish it has numbered. Another
  // test relies on this when it takes fish 1 for a starter.
  for (size_t i = 0; i < a.fish.size(); ++i) EXPECT_EQ(a.fish[i].id, static_cast<int64_t>(i) + 1);
  expect_consistent(a);

  // Same seed, same fish, also after the object has been used.
  CoastalEcosystem b;
  b.initialize(coast(), HOME);
  const auto shark = shark_at(HOME);
  // 200 steps of 1/60 s are about 3.3 s, long enough for the population clock to come round and
  // change the fish before the second initialize.
  for (int i = 0; i < 200; ++i) b.update(STEP, shark);
  b.initialize(coast(), HOME);
  EXPECT_EQ(fish_text(a), fish_text(b));
  EXPECT_EQ(b.next_id, a.next_id);
  EXPECT_EQ(b.elapsed, 0.0);
}

TEST(EcosystemStep, IgnoresBadStepsAndCapsLongOnes) {
  CoastalEcosystem eco;
  eco.initialize(coast(), HOME);
  const auto shark = shark_at(HOME);
  const std::string before = fish_text(eco);
  // NaN compares false with every number, so a plain dt <= 0 test would let it through. Infinity
  // passes such a test as well, so both need their own refusal.
  for (const double dt :
       {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    eco.update(dt, shark);
    EXPECT_EQ(fish_text(eco), before) << dt;
    EXPECT_EQ(eco.elapsed, 0.0) << dt;
    EXPECT_EQ(eco.population_clock, 0.0) << dt;
  }
  // A full second is cut to 0.25 s, and fish age by the cut value rather than the one passed in.
  eco.update(1.0, shark);
  EXPECT_DOUBLE_EQ(eco.elapsed, 0.25);
  EXPECT_DOUBLE_EQ(eco.fish.front().age, 0.25);
}

TEST(EcosystemStep, CountsStayWithinTheCapsOnALongSwim) {
  CoastalEcosystem eco;
  eco.initialize(coast(), {100.0, -30.0});
  auto shark = shark_at({100.0, -30.0});
  int64_t most_hunters = 0;
  int chats = 0;
  // 5400 steps of 1/60 s make 90 s. At 12 units per second the shark goes from x 100 to about
  // 1180, past the pier and reef positions where other tests expect hunters.
  for (int step = 0; step < 60 * 90; ++step) {
    shark.position = {100.0 + step * STEP * 12.0, -30.0 + 10.0 * std::sin(step * 0.01)};
    // The view moves with the shark and is set before the update, so that spawning in this step
    // sees the current screen edge.
    eco.set_visible_water(engine::Rect2(shark.position.x - 16.0, shark.position.y - 9.0, 32.0, 18.0));
    eco.update(STEP, shark);
    // One message every 20 steps gives 270 in all. The names repeat after 70, more than the 64
    // viewer records allowed, so the record limit is put under pressure too.
    if (step % 20 == 0) eco.receive_twitch_chat("viewer_" + std::to_string(chats++ % 70), shark.position);
    most_hunters = std::max(most_hunters, eco.hunter_count());
    ASSERT_LE(static_cast<int64_t>(eco.fish.size()), CoastalEcosystem::TOTAL_LIMIT);
    ASSERT_LE(eco.ambient_count(), CoastalEcosystem::AMBIENT_LIMIT);
    ASSERT_LE(eco.viewer_fish_count(), CoastalEcosystem::VIEWER_LIMIT);
    ASSERT_LE(eco.hunter_count(), CoastalEcosystem::HUNTER_LIMIT);
    ASSERT_LE(static_cast<int64_t>(eco.viewers.size()), CoastalEcosystem::VIEWER_RECORD_LIMIT);
    // Checked after each step, so a value that stops being finite is caught in the step that
    // produced it, with the fish's id.
    for (const FishRecord& f : eco.fish) ASSERT_TRUE(f.pos.is_finite() && f.direction.is_finite()) << f.id;
  }
  EXPECT_GT(most_hunters, 0);  // the swim crossed regions with predators
  EXPECT_GE(eco.viewer_fish_count(), 60);
  expect_consistent(eco);
}

TEST(EcosystemPopulation, FarAmbientFishVanishViewerFishStayAndARescueSchoolIsLaid) {
  CoastalEcosystem eco;
  eco.initialize(coast(), HOME);
  ASSERT_TRUE(eco.receive_twitch_chat("Reef_Fan", HOME));
  const int64_t viewer_fish = eco.fish.back().id;
  FishRecord& near_edge = place_fish(eco, "sardine", {HOME.x + 88.0 + 290.0, -30.0});  // 88 from the anchor below
  // The id is copied at once because near_edge refers into the fish list, which the next placement
  // may grow and the pass below shortens.
  const int64_t edge_id = near_edge.id;
  FishRecord& beyond = place_fish(eco, "sardine", {HOME.x + 89.0 + 290.0, -30.0});
  const int64_t beyond_id = beyond.id;
  // Schools laid from here on have this id or a higher one, which is how the search below tells
  // them from the starters.
  const int64_t first_new_school = eco.next_school;

  const Vec2 far{HOME.x + 290.0, -30.0};
  // The anchor is HOME plus 290, so the two sardines lie 88 and 89 units from it. The first is
  // still kept and the second is removed, which pins the limit between them.
  eco._populate(far, 0.0);

  std::set<int64_t> ids;
  for (const FishRecord& f : eco.fish) ids.insert(f.id);
  EXPECT_TRUE(ids.count(viewer_fish));  // viewer fish stay at any distance
  EXPECT_TRUE(ids.count(edge_id));
  EXPECT_FALSE(ids.count(beyond_id));
  EXPECT_FALSE(ids.count(1));  // the starters were left 290 units behind

  // Nothing edible was near, so the first school of the pass is the rescue school.
  const SchoolRecord* rescue = nullptr;
  for (const SchoolRecord& s : eco.schools)
    if (s.id >= first_new_school) {
      rescue = &s;
      break;
    }
  ASSERT_NE(rescue, nullptr);
  EXPECT_TRUE(rescue->species == "sardine" || rescue->species == "anchovy");
  EXPECT_EQ(rescue->alive, 7);
  // The rescue school must be close enough to reach but not on top of the shark: 6 to 11 units
  // away. The small allowance absorbs rounding at the outer end.
  const double d = rescue->center.distance_to(far);
  EXPECT_GE(d, 6.0);
  EXPECT_LE(d, 11.0 + 1e-9);
  expect_consistent(eco);
}

TEST(EcosystemPopulation, RecyclesFarAmbientFishInListOrderWhenNearlyFull) {
  CoastalEcosystem eco;
  eco.initialize(coast(), HOME);
  // 80 viewer fish, spread over several spots so each finds room.
  for (int i = 0; eco.viewer_fish_count() < CoastalEcosystem::VIEWER_LIMIT && i < 400; ++i)
    eco.receive_twitch_chat("fan_" + std::to_string(i % 40), HOME + Vec2(-60.0 + (i % 40) * 3.0, -8.0 - (i % 5) * 6.0));
  // Both caps are filled before the pass. The loops have a fixed number of tries, so refused
  // placements end in a failed assertion here instead of a loop without end.
  ASSERT_EQ(eco.viewer_fish_count(), CoastalEcosystem::VIEWER_LIMIT);
  for (int i = 0; eco.ambient_count() < CoastalEcosystem::AMBIENT_LIMIT && i < 80; ++i) {
    const int column = i % 8, row = i / 8;
    eco._new_school("sardine", HOME + Vec2(30.0 + column * 6.0, -10.0 - row * 4.0), 10);
  }
  ASSERT_EQ(eco.ambient_count(), CoastalEcosystem::AMBIENT_LIMIT);
  ASSERT_GE(eco.fish.size(), 176u);

  // The ambient fish the pass should recycle: farther than 24 units, in list order.
  std::vector<int64_t> expected;
  // 80 viewer fish and 100 ambient fish make 180, so 5 must go to get down to 175.
  const size_t excess = eco.fish.size() - 175;
  for (const FishRecord& f : eco.fish)
    if (expected.size() < excess && f.owner.empty() && f.pos.distance_squared_to(HOME) > 576.0)
      expected.push_back(f.id);
  // The prediction has to be made before the pass, since the pass changes the list. 576 is 24
  // squared, and an empty owner marks a fish that belongs to no viewer.
  ASSERT_EQ(expected.size(), excess);
  const int64_t first_new_school = eco.next_school;

  eco._populate(HOME, -1.0);  // nothing counts as edible at growth -1

  std::set<int64_t> ids;
  for (const FishRecord& f : eco.fish) ids.insert(f.id);
  for (const int64_t id : expected) EXPECT_FALSE(ids.count(id)) << id;
  EXPECT_EQ(eco.viewer_fish_count(), CoastalEcosystem::VIEWER_LIMIT);
  // Down to 175, then a rescue school of up to 7, then no further schools.
  int64_t added = 0;
  for (const SchoolRecord& s : eco.schools)
    if (s.id >= first_new_school) added += s.alive;
  // New fish are counted through the schools with new ids, so the sum holds only if exactly the
  // excess was removed and nothing else was lost.
  EXPECT_EQ(static_cast<int64_t>(eco.fish.size()), 175 + added);
  EXPECT_LE(added, 7);
  expect_consistent(eco);
}

TEST(EcosystemPopulation, AmbientCapRefusesFishAndCutsSchoolsShort) {
  CoastalEcosystem eco;
  start_empty(eco, HOME);
  // Stops at 96, four below the ambient cap, so that the next school has room for some of its
  // members but not all.
  for (int i = 0; eco.ambient_count() < 96 && i < 400; ++i) {
    const int column = i % 20, row = i / 20;
    eco._add_fish("sardine", 0, HOME + Vec2(-40.0 + column * 4.0, -8.0 - row * 2.5));
  }
  const int64_t before = eco.ambient_count();
  ASSERT_EQ(before, 96);
  const int64_t id = eco._new_school("anchovy", HOME + Vec2(0.0, -50.0), 10);
  ASSERT_NE(id, 0);
  // Ten members are asked for and 100 - 96 = 4 are placed. A school cut short by the cap is kept
  // with the fish it got.
  EXPECT_EQ(eco.find_school(id)->alive, 100 - before);
  EXPECT_EQ(eco.ambient_count(), 100);
  EXPECT_FALSE(eco._add_fish("sardine", 0, HOME + Vec2(0.0, -40.0)));
  // A school whose members all fail is discarded, its id stays used.
  const int64_t next = eco.next_school;
  // The ambient cap is now full, so all five members are refused and the call returns 0 instead of
  // an id.
  EXPECT_EQ(eco._new_school("sardine", HOME + Vec2(10.0, -40.0), 5), 0);
  EXPECT_EQ(eco.find_school(next), nullptr);
  EXPECT_EQ(eco.next_school, next + 1);
  // Hunters have their own cap.
  int64_t hunters = 0;
  // Six tries exceed the hunter limit. They also come while the ambient cap is full, so successes
  // up to HUNTER_LIMIT show that hunters are not counted against that cap.
  for (int i = 0; i < 6; ++i) hunters += eco._add_fish("reef_shark", 0, HOME + Vec2(-30.0 + i * 10.0, -45.0)) ? 1 : 0;
  EXPECT_EQ(hunters, CoastalEcosystem::HUNTER_LIMIT);
  expect_consistent(eco);
}

// The densities 0.2 and 0.25 lie on either side of the step from no hunter to one. A region
// without a predator density must get none at all.
TEST(EcosystemPopulation, HunterTargetFollowsPredatorDensityAfterTwelveSeconds) {
  const struct {
    const char* region;
    double x;
    int64_t target;
  } cases[] = {{"pier (1.0)", 600.0, 2},
               {"reef (2.0)", 1000.0, 3},
               {"bluewater (0.2)", 1300.0, 0},
               {"wreck (0.25)", 1475.0, 1},
               {"shallows (none)", 200.0, 0}};
  for (const auto& c : cases) {
    CoastalEcosystem eco;
    eco.initialize(coast(), {c.x, -30.0});
    // Exactly 12.0 s still counts as the quiet start, so the time limit itself is excluded.
    eco.elapsed = 12.0;
    eco._populate({c.x, -30.0}, 0.0);
    EXPECT_EQ(eco.hunter_count(), 0) << c.region << ": no hunter during the first 12 s";
    eco.elapsed = 12.5;
    eco._populate({c.x, -30.0}, 0.0);
    EXPECT_LE(eco.hunter_count(), 1) << c.region << ": one hunter per pass at most";
    // With at most one hunter per pass, 15 more passes are ample to reach the target and would
    // overshoot it if the target did not stop them.
    for (int pass = 0; pass < 15; ++pass) eco._populate({c.x, -30.0}, 0.0);
    EXPECT_EQ(eco.hunter_count(), c.target) << c.region;
    for (const FishRecord& f : eco.fish) {
      if (!eco.is_hunter_species(f)) continue;
      EXPECT_EQ(f.school, 0);
      // No visible water is set in this test, so the distance from the anchor is what keeps a
      // hunter from appearing beside the shark.
      EXPECT_GE(f.pos.distance_to({c.x, -30.0}), 25.0) << c.region;
    }
  }
}

TEST(EcosystemPopulation, HuntersEnterBeyondTheVisibleEdgeAndAmbientSpeciesNeverHunt) {
  CoastalEcosystem eco;
  const Vec2 at{1000.0, -30.0};
  eco.initialize(coast(), at);
  const engine::Rect2 screen(at.x - 30.0, at.y - 15.0, 60.0, 30.0);
  eco.set_visible_water(screen);
  eco.elapsed = 20.0;
  for (int pass = 0; pass < 15; ++pass) eco._populate(at, 0.0);
  EXPECT_EQ(eco.hunter_count(), 3);
  for (const FishRecord& f : eco.fish) {
    if (!eco.is_hunter_species(f)) continue;
    // The screen reaches 30 units to each side and 15 up and down. Grown by 3, it covers x 967 to
    // 1033 and y -48 to -12, and no hunter may be inside that.
    EXPECT_FALSE(screen.grow(3.0).has_point(f.pos));
  }
  // The reef lists reef_shark among its ambient species: sardines stand in.
  for (const SchoolRecord& s : eco.schools) EXPECT_NE(s.species, "reef_shark");
}

TEST(EcosystemPopulation, FoodDensityAndCrewSizeSetTheLocalLimit) {
  // Food density 0.5 holds at 0.75: ambient schools stop at 75 - 8.
  CoastalEcosystem eco;
  const Vec2 at{1300.0, -30.0};
  eco.initialize(coast(), at);
  for (int pass = 0; pass < 30; ++pass) eco._populate(at, 0.0);
  // 100 * 0.75 = 75 is the local limit and 75 - 8 = 67 the count at which new schools stop, so
  // after many passes the number settles between the two.
  EXPECT_LE(eco.ambient_count(), 75);
  EXPECT_GE(eco.ambient_count(), 67);

  // A crew of six at full density: max(20, int(100 / 6)) = 20.
  CoastalEcosystem crew;
  crew.initialize(coast(), HOME);
  const std::vector<tavrik::SharkController> sharks(6, shark_at(HOME));
  // online_players holds plain pointers. The vector is built in full and const before its
  // addresses are taken, so the sharks cannot move while the passes run.
  for (const auto& s : sharks) crew.online_players.push_back(&s);
  // The schools laid by initialize are cleared, otherwise they would count towards the small crew
  // limit being measured.
  crew.fish.clear();
  crew.schools.clear();
  for (int pass = 0; pass < 10; ++pass) crew._populate(HOME + Vec2(150.0, 0.0), 0.0);
  // Rescue schools may add beyond the limit; ambient schools stop at 20 - 8.
  EXPECT_GT(crew.ambient_count(), 0);
  // 27 is the limit of 20 plus one rescue school of 7.
  EXPECT_LE(crew.ambient_count(), 20 + 7);
}

TEST(EcosystemPopulation, NoPassOverLandFarFromWater) {
  CoastalEcosystem eco;
  eco.initialize(coast(), {1700.0, -30.0});
  const size_t before = eco.fish.size();
  const int64_t next = eco.next_school;
  eco._populate({1990.0, 10.0}, 0.0);  // the nearest water column lies 112 units away
  EXPECT_EQ(eco.fish.size(), before);
  // Even a school that is discarded uses up an id, so an unchanged next_school shows that the pass
  // did not so much as try to lay one. The fish count alone could not show that.
  EXPECT_EQ(eco.next_school, next);
  eco._populate({1880.0, 10.0}, 0.0);  // 32 units from the water: the pass runs at the anchor
  EXPECT_NE(eco.next_school, next);
}

TEST(EcosystemCrew, SpawnPlayersOnceEachAndPassesRotateOverTheCrew) {
  CoastalEcosystem eco;
  eco.initialize(coast(), HOME);
  const auto a = shark_at(HOME);
  const auto b = shark_at(HOME);  // same point as a
  const auto c = shark_at(HOME + Vec2(300.0, 0.0));
  eco.online_players = {&a, &b, &c};
  eco.update(STEP, a);
  // a and b share a point, so three sharks give two spawn entries, in crew order.
  ASSERT_EQ(eco.spawn_players.size(), 2u);
  EXPECT_EQ(eco.spawn_players[0], HOME);
  EXPECT_EQ(eco.spawn_players[1], c.position);
  EXPECT_EQ(eco.online_population_index, 0);
  // 1.49 + 0.02 = 1.51 is enough to set off a pass. The clock then reads 0 and not 0.01, so it has
  // to be set again before the second pass.
  eco.population_clock = 1.49;
  eco.update(0.02, a);
  EXPECT_EQ(eco.population_clock, 0.0);  // reset, remainder dropped
  EXPECT_EQ(eco.online_population_index, 1);
  eco.population_clock = 1.49;
  eco.update(0.02, a);
  EXPECT_EQ(eco.online_population_index, 2);
  // The third shark's pass laid fish around it, 300 units from the others,
  // and fish near a or b stay because they are within 88 units of a crew shark.
  bool near_c = false;
  bool near_home = false;
  for (const FishRecord& f : eco.fish) {
    near_c = near_c || f.pos.distance_to(c.position) < 60.0;
    near_home = near_home || f.pos.distance_to(HOME) < 60.0;
  }
  EXPECT_TRUE(near_c);
  EXPECT_TRUE(near_home);
}

TEST(EcosystemMotion, SchoolsTurnAtTheCoastEndAndFleeOnlyWhenClose) {
  CoastalEcosystem eco;
  start_empty(eco, {40.0, -30.0});
  const auto far_shark = shark_at({300.0, -30.0});
  // Asking for 0 members gives a bare school record, which lets the school step run without fish.
  // Unlike a school whose members were all refused, it is kept and has an id.
  const int64_t id = eco._new_school("sardine", {3.5, -30.0}, 0);
  ASSERT_NE(id, 0);
  eco.find_school(id)->direction = {-1.0, 0.0};
  // Two seconds of steps, with the shark nearly 300 units away, so the turn must come from the
  // coast end and not from fleeing.
  for (int i = 0; i < 120; ++i) eco._update_school(*eco.find_school(id), STEP, far_shark);
  EXPECT_GT(eco.find_school(id)->direction.x, 0.0);

  // Chased from 6 units away: the school turns away only after the first 15 s.
  for (const double time : {10.0, 20.0}) {
    CoastalEcosystem e;
    start_empty(e, {300.0, -30.0});
    e.elapsed = time;
    const int64_t s = e._new_school("sardine", {306.0, -30.0}, 0);
    // The school is to the right of the shark but heads mostly upwards and slightly left. One step
    // of fleeing is enough to flip the sign of x, which is then the whole test.
    e.find_school(s)->direction = Vec2(-0.2, 0.98).normalized();
    e._update_school(*e.find_school(s), 0.25, shark_at({300.0, -30.0}));
    if (time < 15.0) EXPECT_LT(e.find_school(s)->direction.x, 0.0);
    else EXPECT_GT(e.find_school(s)->direction.x, 0.0);
  }
}

// Shark, hunter, sardine and school centre share one point, so the differences between them are
// zero vectors. Dividing such a vector by its length would give NaN, which would spread into
// positions and headings.
TEST(EcosystemMotion, ZeroVectorsNeverTurnIntoNaN) {
  CoastalEcosystem eco;
  start_empty(eco, HOME);
  auto shark = shark_at(HOME);
  shark.frenzy_time = 5.0;  // hunters edible: the one at the shark's own point flees
  eco.elapsed = 20.0;
  eco.set_visible_water(engine::Rect2(HOME.x - 16.0, HOME.y - 9.0, 32.0, 18.0));
  place_fish(eco, "reef_shark", HOME, {1.0, 0.0}).age = 10.0;
  place_fish(eco, "sardine", HOME);
  eco._new_school("anchovy", HOME, 0);
  // The centre is set again so that it lies exactly on the shark, wherever _new_school left it.
  eco.schools.back().center = HOME;
  for (int i = 0; i < 30; ++i) eco.update(STEP, shark);
  for (const FishRecord& f : eco.fish) {
    EXPECT_TRUE(f.pos.is_finite()) << f.species;
    EXPECT_TRUE(f.direction.is_finite()) << f.species;
    EXPECT_TRUE(f.velocity.is_finite()) << f.species;
  }
  for (const SchoolRecord& s : eco.schools) EXPECT_TRUE(s.center.is_finite() && s.direction.is_finite());
}

TEST(EcosystemMotion, PreyFleeFromANearHunter) {
  CoastalEcosystem eco;
  start_empty(eco, HOME);
  eco.elapsed = 20.0;
  const auto shark = shark_at(HOME + Vec2(-40.0, 0.0));
  const Vec2 prey_at = HOME + Vec2(0.0, -10.0);
  place_fish(eco, "sardine", prey_at, {0.0, 1.0});
  place_fish(eco, "reef_shark", prey_at + Vec2(4.0, 0.0), {-1.0, 0.0});
  // The entry is a place in the fish list: the sardine is 0 and the reef shark, placed second, is
  // 1. It is filled in by hand because the prey step is called here without update.
  eco.active_hunters = {1};
  eco._update_prey(eco.fish[0], STEP, shark);
  EXPECT_NEAR(eco.fish[0].velocity.length(), 2.4 * 1.2, 1e-9);  // fleeing speed
  // The sardine started with a heading of x 0, so a negative x can only come from this step. The
  // shark is some 41 units away on the other side, and fleeing from it would push x the other way.
  EXPECT_LT(eco.fish[0].direction.x, 0.0);                      // turned away from the hunter at +x
}
