// Hunter fish: attack timing, break-off, grace periods, stalking by threat
// tier, prey search with a clear line, and feast mode turning hunters into prey.
#include <string>
#include <vector>

#include "EcoFixture.h"

using engine::Vec2;
using tavrik::CoastalEcosystem;
using tavrik::FishRecord;
using tavrik::FishState;
using namespace eco_test;

namespace {

constexpr Vec2 SHARK_AT{200.0, -30.0};

// A lone, seasoned hunter 8 units right of the shark, everything on screen.
struct Duel {
  CoastalEcosystem eco;
  tavrik::SharkController shark = shark_at(SHARK_AT);
  Duel(Vec2 shark_pos = SHARK_AT, Vec2 hunter_pos = SHARK_AT + Vec2(8.0, 0.0)) {
    shark.position = shark_pos;
    start_empty(eco, shark_pos);
    eco.elapsed = 20.0;
    eco.set_visible_water(engine::Rect2(shark_pos.x - 60.0, shark_pos.y - 25.0, 120.0, 50.0));
    FishRecord& h = place_fish(eco, "reef_shark", hunter_pos, {-1.0, 0.0});
    h.age = 10.0;
    h.attack_cooldown = 0.0;
    h.timer = 2.0;
  }
  FishRecord& hunter() { return eco.fish.front(); }
  void step(double dt = STEP) {
    eco.elapsed += dt;
    hunter().age += dt;
    eco._update_hunter(hunter(), dt, shark);
  }
};

}  // namespace

TEST(HunterFish, WindsUpRushesRecoversAndWaitsOutItsCooldown) {
  Duel d;
  struct Change {
    FishState state;
    double at;
  };
  std::vector<Change> changes;
  FishState last = d.hunter().state;
  double t = 0.0;
  Vec2 locked;
  for (int i = 0; i < 60 * 6; ++i) {
    d.step();
    t += STEP;
    if (d.hunter().state != last) {
      last = d.hunter().state;
      changes.push_back({last, t});
      if (last == FishState::Rush && changes.size() == 2) {
        ASSERT_TRUE(d.hunter().rush_direction.has_value());
        locked = *d.hunter().rush_direction;
      }
    }
    if (last == FishState::Windup || last == FishState::Rush) {
      EXPECT_TRUE(d.hunter().windup_seen);
    }
    if (last == FishState::Rush && changes.size() == 2) {
      EXPECT_EQ(*d.hunter().rush_direction, locked);
    }
  }
  ASSERT_GE(changes.size(), 5u);
  EXPECT_EQ(changes[0].state, FishState::Windup);
  EXPECT_NEAR(changes[0].at, STEP, 1e-9);
  EXPECT_EQ(changes[1].state, FishState::Rush);
  EXPECT_NEAR(changes[1].at - changes[0].at, 1.1, STEP * 1.01);
  EXPECT_LT(locked.x, -0.9);  // aimed at the shark on its left
  EXPECT_EQ(changes[2].state, FishState::Recover);
  EXPECT_NEAR(changes[2].at - changes[1].at, 0.7, STEP * 1.01);
  EXPECT_EQ(changes[3].state, FishState::Cruise);
  EXPECT_NEAR(changes[3].at - changes[2].at, 2.2, STEP * 1.01);
  // The cooldown of 2.5 s outlasts the recovery by 0.3 s.
  EXPECT_EQ(changes[4].state, FishState::Windup);
  EXPECT_NEAR(changes[4].at - changes[2].at, 2.5, STEP * 1.51);
}

TEST(HunterFish, RushSpeedAndRecoverSpeedFollowTheState) {
  Duel d;
  while (d.hunter().state != FishState::Rush) d.step();
  d.step();
  EXPECT_NEAR(d.hunter().velocity.length(), 4.0 * 2.0, 1e-9);
  while (d.hunter().state != FishState::Recover) d.step();
  d.step();
  EXPECT_NEAR(d.hunter().velocity.length(), 4.0 * 0.6, 1e-9);
}

TEST(HunterFish, BreaksOffWhenItLeavesTheScreenAndMayWindUpRightAfter) {
  Duel d;
  d.step();
  ASSERT_EQ(d.hunter().state, FishState::Windup);
  // The screen moves away: the wind-up breaks off into a 1.4 s recovery.
  d.eco.set_visible_water(engine::Rect2(SHARK_AT.x - 40.0, SHARK_AT.y - 10.0, 45.0, 20.0));
  d.step();
  EXPECT_EQ(d.hunter().state, FishState::Recover);
  EXPECT_FALSE(d.hunter().windup_seen);
  EXPECT_NEAR(d.hunter().timer, 1.4, 1e-12);
  EXPECT_NEAR(d.hunter().velocity.length(), 4.0 * 0.6, 1e-9);  // recover speed the same step
  // Back on screen: no cooldown after a break-off.
  d.eco.set_visible_water(engine::Rect2(SHARK_AT.x - 60.0, SHARK_AT.y - 25.0, 120.0, 50.0));
  double t = 0.0;
  while (d.hunter().state != FishState::Windup && t < 3.0) {
    d.step();
    t += STEP;
  }
  EXPECT_EQ(d.hunter().state, FishState::Windup);
  EXPECT_NEAR(t, 1.4 + STEP, STEP * 1.51);
}

TEST(HunterFish, NoAttackDuringGracePeriodsOffScreenOrBehindAWall) {
  const struct {
    const char* name;
    double elapsed;
    double age;
    bool on_screen;
    Vec2 shark;
    Vec2 hunter;
    bool attacks;
  } cases[] = {
      {"seasoned", 20.0, 10.0, true, SHARK_AT, SHARK_AT + Vec2(8, 0), true},
      {"ecosystem time under 18 s", 17.5, 10.0, true, SHARK_AT, SHARK_AT + Vec2(8, 0), false},
      {"young hunter", 20.0, 2.5, true, SHARK_AT, SHARK_AT + Vec2(8, 0), false},
      {"off screen", 20.0, 10.0, false, SHARK_AT, SHARK_AT + Vec2(8, 0), false},
      {"13 units away", 20.0, 10.0, true, SHARK_AT, SHARK_AT + Vec2(13.0 + 4.0 * STEP, 0), false},
      {"behind the wall", 20.0, 10.0, true, {1796.0, -20.0}, {1806.0, -20.0}, false},
  };
  for (const auto& c : cases) {
    Duel d(c.shark, c.hunter);
    d.eco.elapsed = c.elapsed;
    d.hunter().age = c.age;
    if (!c.on_screen) d.eco.set_visible_water(engine::Rect2(c.shark.x - 40.0, c.shark.y - 10.0, 45.0, 20.0));
    d.step();
    EXPECT_EQ(d.hunter().state == FishState::Windup, c.attacks) << c.name;
  }
}

TEST(HunterFish, StalksByThreatTier) {
  const struct {
    const char* region;
    double x;
    double distance;
    double speed;  // 4.0 is the plain wander speed
  } cases[] = {
      {"tier 0", 200.0, 20.0, 4.0},
      {"tier 1", 1300.0, 20.0, 4.0},
      {"tier 2 inside 36", 600.0, 30.0, 4.0 * 0.82},
      {"tier 2 beyond 36", 600.0, 37.0, 4.0},
      {"tier 11 inside 50", 1000.0, 45.0, 4.0 * 1.08},
      {"tier 11 beyond 50", 1000.0, 51.0, 4.0},
  };
  for (const auto& c : cases) {
    const Vec2 shark{c.x, -30.0};
    Duel d(shark, shark + Vec2(c.distance, 0.0));
    d.hunter().direction = {0.0, 1.0};
    d.step();
    EXPECT_NEAR(d.hunter().velocity.length(), c.speed, 1e-9) << c.region;
    if (c.speed != 4.0) {
      EXPECT_LT(d.hunter().direction.x, 0.0) << c.region << ": heads for the shark";
    }
  }
  // No stalking before 18 s of ecosystem time, as after resuming a voyage.
  Duel early({1000.0, -30.0}, {1045.0, -30.0});
  early.eco.elapsed = 10.0;
  early.step();
  EXPECT_NEAR(early.hunter().velocity.length(), 4.0, 1e-9);
}

TEST(HunterFish, ChasesTheNearestPreyItCanSeeAndCatchesIt) {
  // The nearer sardine sits behind the wall; the hunter goes for the one it can see.
  Duel d({1700.0, -40.0}, {1797.0, -20.0});
  d.hunter().direction = {0.0, 1.0};
  place_fish(d.eco, "sardine", {1803.0, -20.0});  // 6 away, blocked
  place_fish(d.eco, "sardine", {1790.0, -20.0});  // 7 away, clear
  d.step();
  EXPECT_LT(d.hunter().direction.x, 0.0);

  // A prey just in front of the mouth is caught; update removes it.
  Duel e({300.0, -40.0}, {200.0, -30.0});
  e.hunter().direction = {1.0, 0.0};
  const FishRecord& prey = place_fish(e.eco, "sardine", {200.0 + 2.4 * 0.37 + 0.5, -30.0});
  const int64_t prey_id = prey.id;
  EXPECT_EQ(e.eco._update_hunter(e.hunter(), STEP, e.shark), prey_id);
}

TEST(HunterFish, FeastModeMakesHuntersPreyThatFleesAndHurtsNobody) {
  Duel d(SHARK_AT, SHARK_AT + Vec2(6.0, 0.0));
  // A rush in progress that would hit the shark.
  d.hunter().state = FishState::Rush;
  d.hunter().windup_seen = true;
  d.hunter().direction = {-1.0, 0.0};
  d.hunter().pos = SHARK_AT + Vec2(1.0, 0.0);
  const double radius = d.shark.visual_scale() * 1.15;
  ASSERT_NE(d.eco.threat_at(d.shark.position, radius, d.shark.effective_growth()), nullptr);

  d.shark.frenzy_time = 8.0;
  const double feast = d.shark.effective_growth();
  EXPECT_EQ(d.eco.threat_at(d.shark.position, radius, feast), nullptr);
  d.hunter().pos = SHARK_AT + Vec2(6.0, 0.0);
  d.hunter().direction = {0.0, 1.0};
  d.step();
  EXPECT_EQ(d.hunter().state, FishState::Cruise);
  EXPECT_FALSE(d.hunter().windup_seen);
  EXPECT_NEAR(d.hunter().velocity.length(), 4.0 * 1.15, 1e-9);
  EXPECT_GT(d.hunter().direction.x, 0.0);  // turning away from the shark

  // And it can be bitten like any fish.
  const Vec2 mouth = d.hunter().pos;
  const auto meals = d.eco.bite_near(mouth, 0.5, feast);
  ASSERT_EQ(meals.size(), 1u);
  EXPECT_EQ(meals[0].species, "reef_shark");
  EXPECT_FALSE(*meals[0].school_completed);
  EXPECT_TRUE(d.eco.fish.empty());
}

TEST(HunterFish, ThreatNeedsASeenRushOnScreenInSoloButNotInACrew) {
  Duel d;
  FishRecord& h = d.hunter();
  h.state = FishState::Rush;
  h.windup_seen = true;
  h.direction = {-1.0, 0.0};
  h.pos = SHARK_AT + Vec2(1.5, 0.0);
  const double growth = d.shark.effective_growth();
  const FishRecord* hit = d.eco.threat_at(SHARK_AT, 0.8, growth);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->species, "reef_shark");

  h.windup_seen = false;
  EXPECT_EQ(d.eco.threat_at(SHARK_AT, 0.8, growth), nullptr);
  h.windup_seen = true;
  h.state = FishState::Windup;
  EXPECT_EQ(d.eco.threat_at(SHARK_AT, 0.8, growth), nullptr);
  h.state = FishState::Rush;

  // Outside the visible rectangle shrunk by 1: nothing in solo play...
  d.eco.set_visible_water(engine::Rect2(SHARK_AT.x - 20.0, SHARK_AT.y - 10.0, 21.0, 20.0));
  EXPECT_EQ(d.eco.threat_at(SHARK_AT, 0.8, growth), nullptr);
  // ...while a crew hunt has no screen test.
  d.eco.online_players = {&d.shark};
  EXPECT_NE(d.eco.threat_at(SHARK_AT, 0.8, growth), nullptr);

  // Bad input hurts nothing.
  EXPECT_EQ(d.eco.threat_at({std::nan(""), 0.0}, 0.8, growth), nullptr);
  EXPECT_EQ(d.eco.threat_at(SHARK_AT, -1.0, growth), nullptr);
}
