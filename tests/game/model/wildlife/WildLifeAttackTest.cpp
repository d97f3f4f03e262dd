/*
 * Drives hostile wildlife through windup, charge or shot, and recovery against sharks placed by
 * hand. An attacker goes in as entry 0 of the actor list, step() advances the world, and the tests
 * read back the actor's state and timer, the live shots and the sharks' health. Sharks are passed
 * by pointer, so damage lands on the test's own objects. Events cover a single step, because the
 * next step overwrites them, so a test that counts hits collects them inside its loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "WildFixture.h"

namespace tavrik::wildtest {
namespace {

using engine::Rect2;
using engine::Vec2;

constexpr double DT = 1.0 / 60.0;

class WildAttack : public WildFixture {
 protected:
  // The cooldown is zeroed so that the actor may attack on the first step. Use the returned
  // reference straight away, since placing another actor may move the list's storage.
  WildlifeActor& attacker(std::string_view kind, Vec2 at) {
    WildlifeActor& a = place("attacker", kind, at);
    a.cooldown = 0.0;
    return a;
  }
  const WildlifeActor& actor() const { return wild_.actors.at(0); }
};

// A second shark that comes into sight late in the windup is not hurt; the
// target, in sight for the whole windup, always is.
struct LateArrival {
  // A value above the 1.05-second windup, such as 1.1, brings B in at the first check after the
  // windup has begun.
  double arrives_with_left;  // windup seconds left when shark B comes into sight
  bool b_hurt;
};

class WildTelegraph : public WildAttack, public ::testing::WithParamInterface<LateArrival> {};

TEST_P(WildTelegraph, ChargeHurtsOnlySharksSeenLongEnough) {
  SharkController a, b;
  a.position = {108, -50};
  b.position = {300, -50};
  attacker("reef_shark", {100, -50});
  bool moved_b = false;
  std::vector<std::string> hurt;
  for (int i = 0; i < 200; ++i) {
    if (!moved_b && actor().state == ActorState::Windup && actor().timer <= GetParam().arrives_with_left) {
      // Half a unit off A's spot, B lies in the path of the same charge, so the time it was in
      // sight decides whether it is hurt.
      b.position = {108, -50.5};
      moved_b = true;
    }
    step(DT, {{"a", &a}, {"b", &b}});
    // Collected before the break below, or the events of the step that ends the charge would be
    // lost.
    for (const WildlifeEvent& e : last_events_) hurt.push_back(e.owner);
    if (actor().state == ActorState::Recover) break;
  }
  ASSERT_TRUE(moved_b);
  EXPECT_LT(a.health, 100.0);
  EXPECT_NEAR(100.0 - a.health, 29 + 3 * WildLifeContent::danger_at({108, -50}), 0.2);
  EXPECT_EQ(a.last_damage, "Reef hunter");
  EXPECT_EQ(b.health < 100.0, GetParam().b_hurt);
  EXPECT_EQ(std::count(hurt.begin(), hurt.end(), "a"), 1);
  EXPECT_EQ(std::count(hurt.begin(), hurt.end(), "b"), GetParam().b_hurt ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, WildTelegraph,
                         ::testing::Values(LateArrival{1.1, true}, LateArrival{0.6, true}, LateArrival{0.3, false}));

TEST_F(WildAttack, WindupStartsInRangeAndLocksTheLane) {
  SharkController a;
  a.position = {114, -50};  // 14 units: beyond the lunge range, so it chases
  attacker("reef_shark", {100, -50});
  step(DT, {{"solo", &a}});
  EXPECT_EQ(actor().state, ActorState::Cruise);
  EXPECT_NEAR(actor().velocity.x, 6.7 * 0.75, 1e-9);
  a.position = {110, -50};
  step(DT, {{"solo", &a}});
  ASSERT_EQ(actor().state, ActorState::Windup);
  EXPECT_EQ(actor().target, "solo");
  EXPECT_EQ(actor().velocity, Vec2());
  EXPECT_EQ(actor().attack_from, actor().pos);
  Vec2 locked;
  while (actor().state == ActorState::Windup) {
    // The target moves before each step, so attack_end must equal this step's position while more
    // than 0.5 seconds remain. From then on the lane stays frozen at the last followed point,
    // which leaves a shark half a second to dodge.
    a.position.y += 0.02;
    step(DT, {{"solo", &a}});
    if (actor().state != ActorState::Windup) break;
    if (actor().timer > 0.5) {
      EXPECT_EQ(actor().attack_end, a.position);
      locked = a.position;
    } else {
      EXPECT_EQ(actor().attack_end, locked);
    }
  }
  EXPECT_EQ(actor().state, ActorState::Charge);
  EXPECT_NEAR(actor().velocity.length(), 6.7 * 2.2 + 3, 1e-9);
}

TEST_F(WildAttack, LeavingTheScreenCallsTheAttackOff) {
  SharkController a;
  a.position = {108, -50};
  attacker("reef_shark", {100, -50});
  const Rect2 view = Rect2::from_edges(80, -70, 140, -30);
  step(DT, {{"solo", &a}}, view);
  ASSERT_EQ(actor().state, ActorState::Windup);
  for (int i = 0; i < 10; ++i) step(DT, {{"solo", &a}}, view);
  ASSERT_EQ(actor().state, ActorState::Windup);
  // The view moves on: 100 is now within 0.5 of its left edge.
  const Rect2 moved = Rect2::from_edges(99.6, -70, 160, -30);
  step(DT, {{"solo", &a}}, moved);
  EXPECT_EQ(actor().state, ActorState::Recover);
  EXPECT_DOUBLE_EQ(actor().timer, 1.3);
  // The cooldown outlasts the 1.3-second recovery, so the 2.0 sets the earliest next windup, as
  // the wait below measures.
  EXPECT_DOUBLE_EQ(actor().cooldown, 2.0);
  EXPECT_DOUBLE_EQ(actor().telegraph, 0.0);
  EXPECT_EQ(actor().velocity, Vec2());
  double waited = 0.0;
  while (actor().state != ActorState::Windup && waited < 5.0) {
    step(DT, {{"solo", &a}}, view);
    waited += DT;
  }
  EXPECT_EQ(actor().state, ActorState::Windup);
  EXPECT_GE(waited, 2.0 - 1e-9);
  EXPECT_LT(waited, 2.0 + 2 * DT);
  EXPECT_DOUBLE_EQ(a.health, 100.0);
}

TEST_F(WildAttack, TelegraphRisesOverTheWindup) {
  SharkController a;
  a.position = {108, -50};
  attacker("reef_shark", {100, -50});
  step(DT, {{"solo", &a}});
  // The first step just enters the windup; the telegraph and the time in sight start to count with
  // the next one. 31 steps give 31 / 60 / 1.05, about 0.49.
  for (int i = 0; i < 31; ++i) step(DT, {{"solo", &a}});
  EXPECT_NEAR(actor().telegraph, 31 * DT / 1.05, 1e-9);
  EXPECT_NEAR(actor().seen.get("solo"), 31 * DT, 1e-9);
}

TEST_F(WildAttack, ChargeIntoAWallEndsAtOnce) {
  SharkController a;
  a.position = {238.0, -20};
  attacker("barracuda", {226.0, -20});
  double charge_timer = 0.0;
  for (int i = 0; i < 100 && actor().state != ActorState::Charge; ++i) step(0.05, {{"solo", &a}});
  ASSERT_EQ(actor().state, ActorState::Charge);
  a.position = {238.0, -40};  // out of the lane: only the wall stops it
  for (int i = 0; i < 20 && actor().state == ActorState::Charge; ++i) {
    // Keeps the timer from before the step that ends the charge. If more than that step's 0.05
    // seconds was left, running out of time cannot have ended it.
    charge_timer = actor().timer;
    step(0.05, {{"solo", &a}});
  }
  EXPECT_EQ(actor().state, ActorState::Recover);
  EXPECT_GT(charge_timer - 0.05, 0.0);  // it had charge time left
  EXPECT_DOUBLE_EQ(actor().timer, 2.2);
  EXPECT_LT(actor().pos.x, 240.0 - 0.9 * 0.7 + 1e-9);
}

TEST_F(WildAttack, DamageValues) {
  // The danger tier is 2 at x 2500, so the damage is 29 + 3 * 2 = 35.
  EXPECT_DOUBLE_EQ(WildLife::damage_value(*WildLifeContent::find_species("reef_shark"), {2500, -20}), 35.0);
  EXPECT_DOUBLE_EQ(WildLife::damage_value(*WildLifeContent::find_species("orca"), {6000, -230}), 54.0);
}

struct ShotCase {
  const char* kind;
  Vec2 at;
  const char* shot;
  double feast_share;  // of the damage a feasting shark takes
};

class WildShots : public WildAttack, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(WildShots, ShotHitsTheTargetWithItsWeight) {
  const ShotCase& c = GetParam();
  SharkController a;
  a.position = c.at + Vec2{8, 0};
  // Longer than the 240 steps, 4 seconds, so the hit is taken while feasting. Ink then costs 0.35
  // of its damage value, an orb or harpoon 0.7.
  a.frenzy_time = 10.0;
  attacker(c.kind, c.at);
  bool fired = false;
  for (int i = 0; i < 240 && a.health == 100.0; ++i) {
    step(DT, {{"solo", &a}});
    if (!wild_.projectiles.empty()) {
      fired = true;
      EXPECT_EQ(attack_text(wild_.projectiles[0].kind), c.shot);
      EXPECT_EQ(wild_.projectiles[0].id, 1);
    }
  }
  ASSERT_TRUE(fired);
  const double damage = WildLife::damage_value(*WildLifeContent::find_species(c.kind), c.at);
  EXPECT_NEAR(100.0 - a.health, damage * c.feast_share, 1e-9);
  EXPECT_TRUE(wild_.projectiles.empty());
  EXPECT_EQ(actor().state, ActorState::Recover);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WildShots,
                         ::testing::Values(ShotCase{"squid", {100, -50}, "ink", 0.35},
                                           ShotCase{"ufo", {100, 150}, "orb", 0.7},
                                           ShotCase{"fishing_boat", {150, 0.25}, "harpoon", 0.7}));

TEST_F(WildAttack, LateSharkIsNotHitByTheShotAndTheShotFliesOn) {
  SharkController a, b;
  a.position = {115, -50};
  b.position = {400, -50};
  attacker("squid", {100, -50});
  for (int i = 0; i < 200 && wild_.projectiles.empty(); ++i) {
    // B enters with under 0.2 seconds left, 6 units out and so between the squid and A at 15. The
    // shot has to pass B's place to reach A.
    if (actor().state == ActorState::Windup && actor().timer < 0.2) b.position = {106, -50};
    step(DT, {{"a", &a}, {"b", &b}});
  }
  ASSERT_EQ(wild_.projectiles.size(), 1u);
  EXPECT_LT(wild_.projectiles[0].seen.get("b"), 0.45);
  for (int i = 0; i < 60; ++i) step(DT, {{"a", &a}, {"b", &b}});
  EXPECT_DOUBLE_EQ(b.health, 100.0);
  EXPECT_LT(a.health, 100.0);
}

TEST_F(WildAttack, ShotOutsideTheViewHurtsNobody) {
  SharkController a;
  a.position = {118, -50};
  attacker("squid", {100, -50});
  const Rect2 view = Rect2::from_edges(90, -70, 110, -30);
  for (int i = 0; i < 300; ++i) step(DT, {{"solo", &a}}, view);
  // The counter proves that a shot was fired even if none is left in flight by the end.
  EXPECT_GT(wild_._projectile_sequence, 0);
  EXPECT_DOUBLE_EQ(a.health, 100.0);
}

TEST_F(WildAttack, RefusedDamageGivesNoEventAndKeepsTheCause) {
  SharkController a;
  a.position = {108, -50};
  a.hurt_time = 100.0;  // still protected from an earlier hit
  a.last_damage = "Earlier";
  attacker("reef_shark", {100, -50});
  int events = 0;
  for (int i = 0; i < 120; ++i) {
    step(DT, {{"solo", &a}});
    events += static_cast<int>(last_events_.size());
  }
  EXPECT_EQ(events, 0);
  EXPECT_EQ(a.last_damage, "Earlier");
  EXPECT_DOUBLE_EQ(a.health, 100.0);
}

// With no distance between attacker and target, normalising the lane would divide zero by zero,
// and the NaN would spread to positions and headings. A lunge and a shot are both covered.
TEST_F(WildAttack, TargetOnTheAttackerNeverMakesNaN) {
  SharkController a;
  a.position = {100, -50};
  attacker("reef_shark", {100, -50});
  attacker("squid", {100, -50}).id = "squid";
  for (int i = 0; i < 200; ++i) {
    step(DT, {{"solo", &a}});
    for (const WildlifeActor& w : wild_.actors) {
      ASSERT_TRUE(w.pos.is_finite());
      ASSERT_TRUE(w.velocity.is_finite());
      ASSERT_TRUE(std::isfinite(w.heading));
    }
    for (const WildlifeShot& s : wild_.projectiles) {
      ASSERT_TRUE(s.velocity.is_finite());
      EXPECT_EQ(s.velocity, Vec2(0, 14));  // straight up when the lane has no length
    }
  }
  EXPECT_GT(wild_._projectile_sequence, 0);
}

TEST_F(WildAttack, ProjectileLimit) {
  SharkController a;
  a.position = {115, -50};
  WildlifeActor& squid = attacker("squid", {100, -50});
  // Set by hand at the end of its windup, with the target seen long enough, the squid is due to
  // fire on the next step.
  squid.state = ActorState::Windup;
  squid.timer = 0.0;
  squid.target = "solo";
  squid.attack_end = a.position;
  squid.seen.set("solo", 1.0);
  for (int i = 0; i < 24; ++i) {
    WildlifeShot& s = wild_.projectiles.emplace_back();
    // Far from the shark and long-lived, the 24 fillers outlast the step; one that ended would
    // free a place for the squid's shot.
    s.pos = {900, -50};
    s.life = 100;
  }
  step(DT, {{"solo", &a}});
  EXPECT_EQ(wild_.projectiles.size(), 24u);
  EXPECT_EQ(actor().state, ActorState::Recover);
  EXPECT_DOUBLE_EQ(actor().timer, 2.8);
}

}  // namespace
}  // namespace tavrik::wildtest
