// The swept bite: path length, land in the way, six meals at most, the
// school's last fish, reach at radius 0, bad input; and the nearest food.
#include <cmath>
#include <limits>
#include <vector>

#include "EcoFixture.h"

using engine::Vec2;
using tavrik::CoastalEcosystem;
using tavrik::FishRecord;
using namespace eco_test;

namespace {

// Drives bite_near, meal_in_reach and nearest_food on the small fixture coast. Each test empties
// the ecosystem, places fish at exact points, and then compares the result and often what is left
// in eco.fish. Order matters throughout: fish are considered in the order they were placed, so ids
// are compared as sequences. meal_in_reach leaves the fish alone while bite_near removes what it
// returns, so a test using both on the same fish has to ask before it bites.
std::vector<int64_t> ids_of(const std::vector<FishRecord>& meals) {
  std::vector<int64_t> out;
  out.reserve(meals.size());
  for (const FishRecord& f : meals) out.push_back(f.id);
  return out;
}

}  // namespace

// The sweep runs from the previous mouth to the present one if that path is at most 6 units long
// and clear. Otherwise the bite counts at the present mouth alone: the 6.5 unit row gets just the
// sardine at 205, and the path through the wall at 1800 to 1802 misses the one at 1803. The open
// water control repeats the wall row's spacing without a wall and catches both, which shows that
// the wall makes the difference.
TEST(SweptBite, CatchesAlongTheJawsPathOnlyWhenItIsShortAndClear) {
  const struct {
    const char* name;
    std::vector<double> xs;  // sardines in a row at y
    double y;
    Vec2 previous;
    Vec2 mouth;
    std::vector<size_t> eaten;  // indexes into xs
  } cases[] = {
      {"5 units along a row", {201, 202, 203, 204, 205}, -30, {200, -30}, {205, -30}, {0, 1, 2, 3, 4}},
      {"6.5 units: no sweep", {201, 202, 203, 204, 205}, -30, {198.5, -30}, {205, -30}, {4}},
      {"exactly 6 units", {200, 203, 206}, -30, {200, -30}, {206, -30}, {0, 1, 2}},
      {"no previous mouth", {201, 203, 205}, -30, CoastalEcosystem::NO_POINT, {205, -30}, {2}},
      {"open water control", {203, 204.5}, -20, {199.5, -20}, {204.5, -20}, {0, 1}},
      {"path through the wall", {1803, 1804.5}, -20, {1799.5, -20}, {1804.5, -20}, {1}},
      {"eight along the path",
       {200.5, 201, 201.5, 202, 202.5, 203, 203.5, 204},
       -30,
       {200, -30},
       {204.5, -30},
       {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    CoastalEcosystem eco;
    start_empty(eco, {c.mouth.x, c.y - 10.0});
    std::vector<int64_t> ids;
    // The id is copied at once because place_fish returns a reference into a vector, which the
    // next placement may reallocate.
    for (const double x : c.xs) ids.push_back(place_fish(eco, "sardine", {x, c.y}).id);
    std::vector<int64_t> expected;
    for (const size_t i : c.eaten) expected.push_back(ids[i]);

    EXPECT_EQ(eco.meal_in_reach(c.mouth, 0.3, 0.0, c.previous), !expected.empty()) << c.name;
    EXPECT_EQ(eco.fish.size(), c.xs.size()) << c.name << ": a reach test removes nothing";
    const auto meals = eco.bite_near(c.mouth, 0.3, 0.0, c.previous);
    EXPECT_EQ(ids_of(meals), expected) << c.name;
    EXPECT_EQ(eco.fish.size(), c.xs.size() - expected.size()) << c.name;
  }
}

// The grouper is first in the list and right at the mouth, yet must not use up one of the six
// places. The sardines lie on a circle of radius 1, inside the bite radius of 2, so distance
// cannot decide between them and placement order does.
TEST(SweptBite, TakesTheSixEarliestAndSkipsWhatTheSharkCannotEat) {
  CoastalEcosystem eco;
  const Vec2 mouth{300.0, -30.0};
  start_empty(eco, mouth + Vec2(0.0, -10.0));
  place_fish(eco, "grouper", mouth);  // needs growth 200: skipped, stays
  std::vector<int64_t> sardines;
  sardines.reserve(8);
  for (int i = 0; i < 8; ++i) sardines.push_back(place_fish(eco, "sardine", mouth + Vec2::from_angle(i * 0.7)).id);
  const auto meals = eco.bite_near(mouth, 2.0, 10.0);
  EXPECT_EQ(ids_of(meals), std::vector<int64_t>(sardines.begin(), sardines.begin() + 6));
  // Nine fish were placed and six eaten; the three left keep their order.
  ASSERT_EQ(eco.fish.size(), 3u);
  EXPECT_EQ(eco.fish[0].species, "grouper");
  EXPECT_EQ(eco.fish[1].id, sardines[6]);
  EXPECT_EQ(eco.fish[2].id, sardines[7]);
  // At growth 200 the grouper is food too.
  EXPECT_EQ(eco.bite_near(mouth, 2.0, 200.0).size(), 3u);
}

TEST(SweptBite, OnlyTheSchoolsLastFishCompletesIt) {
  CoastalEcosystem eco;
  const Vec2 mouth{300.0, -30.0};
  start_empty(eco, mouth + Vec2(0.0, -10.0));
  const int64_t school = eco._new_school("sardine", mouth + Vec2(0.0, -5.0), 0);
  const int64_t other = eco._new_school("anchovy", mouth + Vec2(0.0, -8.0), 0);
  place_fish(eco, "sardine", mouth + Vec2(0.2, 0.0), {-1, 0}, school);
  place_fish(eco, "anchovy", mouth + Vec2(0.0, 0.2), {-1, 0}, other);
  place_fish(eco, "sardine", mouth + Vec2(-0.2, 0.0), {-1, 0}, school);
  place_fish(eco, "anchovy", mouth + Vec2(0.0, -6.0), {-1, 0}, other);  // out of reach
  // place_fish adds a fish without touching its school's count, so the counts are set by hand to
  // match the two members placed in each.
  eco.find_school(school)->alive = 2;
  eco.find_school(other)->alive = 2;

  const auto meals = eco.bite_near(mouth, 0.5, 0.0);
  ASSERT_EQ(meals.size(), 3u);
  // school_completed is an optional, so bite_near has to fill it in even when the answer is false;
  // dereferencing an empty one is undefined behaviour.
  EXPECT_FALSE(*meals[0].school_completed);
  EXPECT_FALSE(*meals[1].school_completed);  // its school keeps a member
  // The sardine count goes 2, 1, 0 within this one bite, so its second fish completes the school
  // and the school is removed. The anchovy count stops at 1 because one member is 6 units away.
  EXPECT_TRUE(*meals[2].school_completed);
  EXPECT_EQ(meals[2].to_json()["school_completed"], true);
  EXPECT_EQ(eco.find_school(school), nullptr);
  ASSERT_NE(eco.find_school(other), nullptr);
  EXPECT_EQ(eco.find_school(other)->alive, 1);
}

TEST(SweptBite, RadiusZeroStillReachesAFractionOfTheFishsLength) {
  // A fish adds 0.18 of its length to the bite radius. For a sardine of length 0.3 that is 0.054,
  // so 0.053 is caught and 0.055 is missed.
  const double reach = 0.3 * 0.18;
  const struct {
    double offset;
    bool caught;
  } cases[] = {{reach - 0.001, true}, {reach + 0.001, false}};
  for (const auto& c : cases) {
    CoastalEcosystem eco;
    const Vec2 mouth{300.0, -30.0};
    start_empty(eco, mouth + Vec2(0.0, -10.0));
    place_fish(eco, "sardine", mouth + Vec2(c.offset, 0.0));
    EXPECT_EQ(eco.bite_near(mouth, 0.0, 0.0).size(), c.caught ? 1u : 0u) << c.offset;
  }
}

TEST(SweptBite, BadInputCatchesNothing) {
  CoastalEcosystem eco;
  const Vec2 mouth{300.0, -30.0};
  start_empty(eco, mouth + Vec2(0.0, -10.0));
  // The fish sits exactly at the valid mouth, so in the rows that use that mouth an empty result
  // can only come from the bad radius.
  place_fish(eco, "sardine", mouth);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Vec2 mouth;
    double radius;
  } cases[] = {{{std::nan(""), -30.0}, 1.0}, {{inf, -30.0}, 1.0}, {mouth, inf}, {mouth, std::nan("")}, {mouth, -0.1}};
  for (const auto& c : cases) {
    EXPECT_FALSE(eco.meal_in_reach(c.mouth, c.radius, 0.0));
    EXPECT_TRUE(eco.bite_near(c.mouth, c.radius, 0.0).empty());
  }
  EXPECT_EQ(eco.fish.size(), 1u);
  // A non-finite previous mouth only turns the sweep off.
  EXPECT_EQ(eco.bite_near(mouth, 0.1, 0.0, {std::nan(""), 0.0}).size(), 1u);
}

// Two nearer fish must be passed over: the grouper 2 away needs growth 200, and the sardine 7 away
// is behind the wall. That leaves two sardines 9 away, where the tie goes to the one placed first.
TEST(NearestFood, TakesTheNearestEdibleFishInClearLine) {
  CoastalEcosystem eco;
  const Vec2 at{1796.0, -20.0};
  start_empty(eco, at + Vec2(0.0, -10.0));
  const auto shark = shark_at(at);
  place_fish(eco, "grouper", at + Vec2(-2.0, 0.0));  // not edible at growth 0
  place_fish(eco, "sardine", at + Vec2(7.0, 0.0));   // behind the wall
  const int64_t clear = place_fish(eco, "sardine", at + Vec2(-9.0, 0.0)).id;
  place_fish(eco, "sardine", at + Vec2(0.0, -9.0));  // as near: the earlier one wins
  const FishRecord* food = eco.nearest_food(shark);
  ASSERT_NE(food, nullptr);
  EXPECT_EQ(food->id, clear);
  // The limit equals the distance of the nearest suitable fish, so a "not farther than" comparison
  // would wrongly find it.
  EXPECT_EQ(eco.nearest_food(shark, 9.0), nullptr);  // strictly closer than the limit
  // No limit reaches as far as the nearest fish; a negative or undefined one reaches nothing.
  const FishRecord* anywhere = eco.nearest_food(shark, std::numeric_limits<double>::infinity());
  ASSERT_NE(anywhere, nullptr);
  EXPECT_EQ(anywhere->id, clear);
  // The sign has to count: if only squares were compared, -10 would act like 10 and reach the fish
  // 9 away.
  EXPECT_EQ(eco.nearest_food(shark, -10.0), nullptr);
  EXPECT_EQ(eco.nearest_food(shark, std::nan("")), nullptr);
}
