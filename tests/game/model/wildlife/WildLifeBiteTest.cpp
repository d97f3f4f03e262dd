/*
 * Checks what a bite takes, from reach and growth to damage, rewards and the per-owner clock.
 * Actors are placed by hand, bite() is given a mouth point and a radius, and the outcome shows in
 * the returned rewards and in the actors left in the list. Time stands still between calls unless
 * a test adds to elapsed or takes a step, so two bites in a row fall at the same instant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "WildFixture.h"

namespace tavrik::wildtest {
namespace {

using engine::Vec2;

class WildBite : public WildFixture {
 protected:
  // The base set-up must run first, since it initializes the world that the step updates. The step
  // is a millionth of a second, so it leaves elapsed almost untouched.
  void SetUp() override {
    WildFixture::SetUp();
    shark_.position = {300, -30};
    step(1e-6, {{"solo", &shark_}});
  }
  SharkController shark_;
};

TEST_F(WildBite, DamageByGrowthAndBoost) {
  struct Case {
    double growth;
    bool boosting;
    double health_left;  // of a 75-health trawler after one bite
  };
  for (const Case& c : {Case{400, false, 75 - 27.0}, Case{1000, false, 45}, Case{1000, true, 15}}) {
    wild_.actors.clear();
    // The cases reuse owner "solo" and actor "boat" at the same instant, so a clock left from the
    // last case would refuse the bite.
    wild_._bite_clock.clear();
    place("boat", "fishing_boat", {300, 0.25});
    shark_.growth = c.growth;
    shark_.boosting = c.boosting;
    EXPECT_TRUE(wild_.bite({300, 0.25}, 1.0, &shark_, "solo").empty());
    ASSERT_EQ(wild_.actors.size(), 1u);
    EXPECT_NEAR(wild_.actors[0].health, c.health_left, 1e-9) << c.growth;
  }
}

TEST_F(WildBite, ArmourTakesSeveralBitesAndIsNotHealed) {
  shark_.growth = 1000;
  place("boat", "fishing_boat", {300, 0.25});
  for (int bite = 1; bite <= 3; ++bite) {
    const auto rewards = wild_.bite({300, 0.25}, 1.0, &shark_, "solo");
    if (bite < 3) {
      EXPECT_TRUE(rewards.empty());
      EXPECT_DOUBLE_EQ(wild_.actors.at(0).health, 75.0 - 30.0 * bite);
    } else {
      ASSERT_EQ(rewards.size(), 1u);
      EXPECT_EQ(rewards[0].name, "Harpoon trawler");
      EXPECT_DOUBLE_EQ(rewards[0].food, 45.0);
      EXPECT_EQ(rewards[0].points, 700);
      EXPECT_TRUE(rewards[0].hostile);
      EXPECT_EQ(rewards[0].owner, "solo");
      EXPECT_TRUE(wild_.actors.empty());
      EXPECT_TRUE(wild_.slot_cooling("boat"));
      // Checked before elapsed moves on, as the 85 seconds count from the instant of the kill.
      EXPECT_DOUBLE_EQ(wild_._cooldowns.at(0).until, wild_.elapsed + 85.0);
    }
    wild_.elapsed += 0.2;
  }
}

TEST_F(WildBite, BiteClockIsPerOwner) {
  shark_.growth = 180;  // a bite deals 24.04; the boat has 45
  SharkController mate;
  mate.position = {302, -30};
  mate.growth = 180;
  place("boat", "sailboat", {300, 0.25});
  EXPECT_TRUE(wild_.bite({300, 0.25}, 1.0, &shark_, "solo").empty());
  const double after_one = wild_.actors.at(0).health;
  EXPECT_TRUE(wild_.bite({300, 0.25}, 1.0, &shark_, "solo").empty());  // same owner, same instant
  EXPECT_DOUBLE_EQ(wild_.actors.at(0).health, after_one);
  EXPECT_TRUE(wild_.can_bite({300, 0.25}, 1.0, 180));             // reach ignores the clock
  // 45 - 24.04 leaves 20.96, so the mate's 24.04 finishes the boat and the reward goes to owner 7
  // alone, though solo bit first.
  const auto rewards = wild_.bite({300, 0.25}, 1.0, &mate, "7");  // another owner, same step
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_EQ(rewards[0].owner, "7");
  ASSERT_TRUE(wild_.bite_clock("solo", "boat").has_value());
  ASSERT_TRUE(wild_.bite_clock("7", "boat").has_value());

  // Clocks older than 8 s are pruned.
  wild_.elapsed += 8.5;
  // Adding to elapsed does not prune by itself; the update inside the step does.
  step(1e-6, {{"solo", &shark_}});
  EXPECT_FALSE(wild_.bite_clock("solo", "boat").has_value());
}

TEST_F(WildBite, SameOwnerAgainAfterTheInterval) {
  shark_.growth = 180;
  place("boat", "sailboat", {300, 0.25});
  wild_.bite({300, 0.25}, 1.0, &shark_, "solo");
  wild_.elapsed += 0.19;
  wild_.bite({300, 0.25}, 1.0, &shark_, "solo");
  EXPECT_EQ(wild_.actors.size(), 1u);
  // The refused bite at 0.19 left the clock alone, so 0.01 more completes the 0.2 counted from the
  // first bite. The boat has 20.96 health left, hence the kill.
  wild_.elapsed += 0.01;
  EXPECT_EQ(wild_.bite({300, 0.25}, 1.0, &shark_, "solo").size(), 1u);
}

TEST_F(WildBite, RewardsComeInReverseListOrder) {
  shark_.growth = 100;
  place("first", "swimmer", {300, -1.3});
  place("second", "swimmer_woman", {300.5, -1.3});
  place("third", "gull", {299.5, -1.0});
  const auto rewards = wild_.bite({300, -1.2}, 1.0, &shark_, "solo");
  ASSERT_EQ(rewards.size(), 3u);
  EXPECT_EQ(rewards[0].id, "third");
  EXPECT_EQ(rewards[1].id, "second");
  EXPECT_EQ(rewards[2].id, "first");
  EXPECT_FALSE(rewards[0].hostile);
  EXPECT_EQ(rewards[0].pos, Vec2(299.5, -1.0));
}

TEST_F(WildBite, GrowthGatesTheBite) {
  shark_.growth = 84;
  place("q", "squid", {300, -10});
  EXPECT_FALSE(wild_.can_bite({300, -10}, 1.0, 84));
  EXPECT_TRUE(wild_.bite({300, -10}, 1.0, &shark_, "solo").empty());
  EXPECT_DOUBLE_EQ(wild_.actors.at(0).health, 1.0);
  shark_.frenzy_time = 5.0;  // feast: everything is in reach
  // Lands at the same instant as the refused bite above, so a bite stopped by growth must start no
  // clock.
  EXPECT_EQ(wild_.bite({300, -10}, 1.0, &shark_, "solo").size(), 1u);
}

TEST_F(WildBite, SweepFromThePreviousMouth) {
  shark_.growth = 100;
  place("s", "swimmer", {300, -1.3});
  // A previous mouth 5 units back sweeps over the swimmer; 7 units back is a point test.
  EXPECT_TRUE(wild_.can_bite({302.5, -1.3}, 0.5, 100, {297.5, -1.3}));
  // The mouth ends 3.5 units from the swimmer with a radius of 0.5, so nothing but a sweep could
  // reach it.
  EXPECT_FALSE(wild_.can_bite({303.5, -1.3}, 0.5, 100, {296.5, -1.3}));
  EXPECT_FALSE(wild_.can_bite({302.5, -1.3}, 0.5, 100));
  EXPECT_EQ(wild_.bite({302.5, -1.3}, 0.5, &shark_, "solo", {297.5, -1.3}).size(), 1u);
}

// The swimmer lies at the mouth and growth 100 is enough for it, so each refusal comes from the
// bad argument. NaN needs its own check, as a test like radius <= 0 is false for it.
TEST_F(WildBite, InvalidBitesDoNothing) {
  shark_.growth = 100;
  place("s", "swimmer", {300, -1.3});
  const double nan = std::nan("");
  EXPECT_FALSE(wild_.can_bite({nan, -1.3}, 1.0, 100));
  EXPECT_FALSE(wild_.can_bite({300, -1.3}, 0.0, 100));
  EXPECT_FALSE(wild_.can_bite({300, -1.3}, nan, 100));
  EXPECT_FALSE(wild_.can_bite({300, -1.3}, 1.0, nan));
  EXPECT_TRUE(wild_.bite({300, -1.3}, 1.0, nullptr, "solo").empty());
  EXPECT_TRUE(wild_.bite({300, -1.3}, -1.0, &shark_, "solo").empty());
  EXPECT_TRUE(wild_.bite({nan, nan}, 1.0, &shark_, "solo").empty());
  SharkController dead;
  dead.health = 0;
  dead.growth = 100;
  EXPECT_TRUE(wild_.bite({300, -1.3}, 1.0, &dead, "solo").empty());
  EXPECT_EQ(wild_.actors.size(), 1u);
  EXPECT_TRUE(wild_._bite_clock.empty());
}

TEST_F(WildBite, BiteNeedsAClearLine) {
  shark_.growth = 100;
  place("s", "scuba_diver", {243.5, -20});  // just right of the wall at 240..243
  // At a distance of 4.0 the diver is within the radius, so the wall in between is what refuses
  // the bite. From 243.2 the mouth is already past the wall.
  EXPECT_FALSE(wild_.can_bite({239.5, -20}, 4.0, 100));
  EXPECT_TRUE(wild_.can_bite({243.2, -20}, 1.0, 100));
}

}  // namespace
}  // namespace tavrik::wildtest
