// Bites on the weak point: reach, refusals, the throttle, damage, phase 2,
// defeat with its credit, and the nearest status.
#include <algorithm>
#include <limits>

#include "BossFixture.h"

namespace tavrik::bosstest {
namespace {

using engine::Vec2;

// A single guardian goes from dormant to recovering, and the test then separates the two
// questions: can_bite looks at the mouth's place and radius, while bite also judges the shark
// behind it.
TEST_F(BossFixture, BitesLandOnlyOnTheWeakPointOfARecoveringGuardian) {
  SharkController shark;
  EXPECT_FALSE(boss_.can_bite(g(CRAB).weakpoint, 1.0));  // dormant
  fight_to_recovery(CRAB, shark);
  const Vec2 wp = g(CRAB).weakpoint;
  EXPECT_EQ(wp, (g(CRAB).pos + Vec2{0.0, 0.48 * 2.9}));  // the top of the shell
  shark.position = wp + Vec2{-1.0, 0.0};
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // With a radius of 1.0 a mouth 1.8 away reaches and one 2.0 away does not, so the weak point
  // adds between 0.8 and 1.0 to the mouth's own radius.
  EXPECT_TRUE(boss_.can_bite(wp + Vec2{1.8, 0.0}, 1.0));
  EXPECT_FALSE(boss_.can_bite(wp + Vec2{2.0, 0.0}, 1.0));
  // Comparisons with NaN are false, so a plain "too far" test would let such a mouth through; the
  // refusal has to be explicit.
  EXPECT_FALSE(boss_.can_bite({nan, wp.y}, 1.0));
  EXPECT_FALSE(boss_.can_bite(wp, nan));
  EXPECT_FALSE(boss_.can_bite(wp, 0.0));

  struct Case {
    const char* name;
    Vec2 mouth;
    double radius;
    double health;
    Vec2 shark_at;
  };
  // Each row spoils one condition of a bite that would otherwise land: mouth and shark at the weak
  // point, radius 1, health 100.
  const Case refused[] = {
      {"mouth beyond the weak point's reach", wp + Vec2{0.0, 2.2}, 1.0, 100.0, wp},
      {"mouth far from its own shark", wp, 1.0, 100.0, wp + Vec2{-5.0, 0.0}},
      {"dead shark", wp, 1.0, 0.0, wp},
      {"radius not finite", wp, nan, 100.0, wp},
      {"radius zero", wp, 0.0, 100.0, wp},
      {"mouth not finite", {nan, nan}, 1.0, 100.0, wp},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    shark.health = c.health;
    shark.position = c.shark_at;
    // Set below the full 100, so that energy gained from a bite would show.
    const double energy = shark.energy = 50.0;
    EXPECT_FALSE(boss_.bite(c.mouth, c.radius, shark, "solo").hit);
    EXPECT_DOUBLE_EQ(g(CRAB).health, 100.0);
    EXPECT_DOUBLE_EQ(shark.energy, energy);
    // A refused bite starts no throttle, so it does not delay the owner's next one.
    EXPECT_TRUE(boss_.guardians[CRAB].bite_after.empty());
  }
  // "solo" is listed from the fight itself; the refused bites neither add it again nor remove it.
  EXPECT_EQ(g(CRAB).participants, std::vector<std::string>{"solo"});
}

// Time passes for the guardian through step alone, so bites made between two waits fall at the
// same moment of its clock.
TEST_F(BossFixture, EachOwnerBitesOncePerThrottleOfTheGuardianClock) {
  SharkController shark;
  SharkController other;
  fight_to_recovery(CRAB, shark);
  const Vec2 wp = g(CRAB).weakpoint;
  shark.position = other.position = wp;
  // Sets bite_time by hand because the throttle's length follows it: with 0.27 the owner is
  // refused after 0.2 s and accepted after 0.3 s, while with 0 the minimum applies.
  auto bite = [&](SharkController& s, std::string_view owner, double bite_time) {
    s.bite_time = bite_time;
    return boss_.bite(wp, s.bite_radius(), s, owner).hit;
  };
  auto wait = [&](int steps) {
    for (int i = 0; i < steps; ++i) step({{"solo", &shark}, {"p2", &other}});
  };
  EXPECT_TRUE(bite(shark, "solo", 0.27));
  EXPECT_FALSE(bite(shark, "solo", 0.27));  // the shark started a bite, but the weak point refuses it
  EXPECT_DOUBLE_EQ(g(CRAB).health, 78.0);
  EXPECT_TRUE(bite(other, "p2", 0.0));  // another owner has its own clock
  wait(12);                             // 0.2 s
  EXPECT_FALSE(bite(shark, "solo", 0.27));
  EXPECT_TRUE(bite(other, "p2", 0.0));  // 0.12 s at the least
  wait(6);                              // 0.3 s
  EXPECT_TRUE(bite(shark, "solo", 0.27));
  // Four bites landed, two from each owner: 78, 56, 34, 12. The third takes the guardian below
  // half health, and the fourth still lands.
  EXPECT_DOUBLE_EQ(g(CRAB).health, 100.0 - 4 * 22.0);
  EXPECT_EQ(g(CRAB).participants, (std::vector<std::string>{"solo", "p2"}));
}

TEST_F(BossFixture, BiteDamageFollowsGrowthBoostAndFeast) {
  SharkController shark;
  fight_to_recovery(CRAB, shark);
  struct Case {
    double growth;
    bool boosting;
    double frenzy;
    double damage;
  };
  // Growth adds to the base of 22 like a square root, 4 at 400 and 8 at 1600, and then stops:
  // 90000 still gives 30. Boost and feast multiply the result, so the last row is 30 x 1.2 x 1.15
  // = 41.4.
  const Case cases[] = {
      {0.0, false, 0.0, 22.0},
      {400.0, false, 0.0, 26.0},
      {1600.0, false, 0.0, 30.0},
      {90000.0, false, 0.0, 30.0},
      {0.0, true, 0.0, 22.0 * 1.2},
      {0.0, false, 3.0, 22.0 * 1.15},
      {1600.0, true, 3.0, 30.0 * 1.2 * 1.15},
  };
  int owner = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.growth);
    // Refilled for each row, since the first four bites alone add up to 108 and would defeat the
    // guardian.
    boss_.guardians[CRAB].status.health = 100.0;
    shark.growth = c.growth;
    shark.boosting = c.boosting;
    shark.frenzy_time = c.frenzy;
    // One below full, to show that the energy from a bite stops at 100.
    shark.energy = 99.0;
    shark.position = g(CRAB).weakpoint;
    // A new owner name for each row, because no step runs between the bites and the throttle would
    // refuse a repeated owner.
    const BossBiteResult r = boss_.bite(g(CRAB).weakpoint, shark.bite_radius(), shark, "p" + std::to_string(owner++));
    ASSERT_TRUE(r.hit);
    EXPECT_NEAR(r.damage, c.damage, 1e-9);
    EXPECT_NEAR(g(CRAB).health, 100.0 - c.damage, 1e-9);
    EXPECT_DOUBLE_EQ(shark.energy, 100.0);
  }
}

TEST_F(BossFixture, HalfHealthStartsPhaseTwoUnlessTheBiteDefeats) {
  struct Case {
    double health_before;
    int phase;
    bool defeated;
    bool phase_event;
  };
  // 72 - 22 is exactly 50, so half health itself already starts phase 2; 90 - 22 = 68 does not.
  // From 20 the bite defeats, health stops at 0, and the phase stays 1 with no phase event.
  for (const Case c : {Case{72.0, 2, false, true}, Case{90.0, 1, false, false}, Case{20.0, 1, true, false}}) {
    SCOPED_TRACE(c.health_before);
    // The same encounters object serves all three cases, so it starts afresh each time.
    boss_.initialize(shipped_coast());
    events_.clear();
    SharkController shark;
    fight_to_recovery(CRAB, shark);
    // Drops what the fight itself reported, leaving the list empty for the check after the bite.
    events_.clear();
    boss_.guardians[CRAB].status.health = c.health_before;
    shark.position = g(CRAB).weakpoint;
    const BossBiteResult r = boss_.bite(g(CRAB).weakpoint, shark.bite_radius(), shark, "solo");
    ASSERT_TRUE(r.hit);
    EXPECT_EQ(r.phase, c.phase);
    EXPECT_EQ(r.defeated, c.defeated);
    EXPECT_DOUBLE_EQ(g(CRAB).health, std::max(0.0, c.health_before - 22.0));
    EXPECT_TRUE(events_.empty());  // a bite's event waits for the next step
    step({{"solo", &shark}});
    EXPECT_EQ(count("phase"), c.phase_event ? 1u : 0u);
    if (c.phase_event) {
      EXPECT_EQ(events_.front().type, "phase");
      EXPECT_EQ(events_.front().phase, 2);
      EXPECT_EQ(events_.front().id, "barnacle_baron");
    }
    step({{"solo", &shark}});
    EXPECT_EQ(count("phase"), c.phase_event ? 1u : 0u);  // delivered once
  }
}

// Three sharks join the fight, then one swims off and one dies, so that the defeat can credit the
// biter alone.
TEST_F(BossFixture, DefeatCreditsOnlyLivingParticipantsNearTheArena) {
  SharkController a;
  SharkController b;
  SharkController c;
  a.position = home(CRAB) + Vec2{-10.0, 0.0};
  b.position = home(CRAB) + Vec2{11.0, 2.0};  // a is the nearest and engages
  c.position = home(CRAB) + Vec2{12.0, -3.0};
  // Restores all three during the fight, so that none drops out before the test removes it.
  auto unhurt = [&] {
    for (SharkController* s : {&a, &b, &c}) {
      s->health = 100.0;
      s->hurt_time = 1.0;
    }
  };
  ASSERT_TRUE(run_until(
      {{"a", &a}, {"b", &b}, {"c", &c}}, [&] { return g(CRAB).state == BossState::Recover; }, 10.0, {}, unhurt));
  EXPECT_EQ(g(CRAB).participants, (std::vector<std::string>{"a", "b", "c"}));

  c.position = home(CRAB) + Vec2{29.0, 0.0};  // beyond arena + 8
  // This step lets the encounter take in c's new place while b is still alive.
  step({{"a", &a}, {"b", &b}, {"c", &c}});
  // The credit must therefore go by b's health at the moment of the bite, not by what the last
  // step saw.
  b.health = 0.0;  // dies after the step
  // Less than the 22 of a plain bite, so the next one defeats.
  boss_.guardians[CRAB].status.health = 10.0;
  a.position = g(CRAB).weakpoint;
  const BossBiteResult r = boss_.bite(g(CRAB).weakpoint, a.bite_radius(), a, "a");
  ASSERT_TRUE(r.defeated);
  EXPECT_EQ(r.participants, std::vector<std::string>{"a"});
  // The guardian's own list is cut down too, not just the one in the result.
  EXPECT_EQ(g(CRAB).participants, std::vector<std::string>{"a"});
  EXPECT_FALSE(g(CRAB).vulnerable);
  EXPECT_DOUBLE_EQ(g(CRAB).telegraph, 0.0);
  EXPECT_FALSE(boss_.can_bite(g(CRAB).weakpoint, 1.0));
}

// Goes through the order of choice: an active guardian first, then the nearest one not defeated,
// and nothing when all three are defeated.
TEST_F(BossFixture, NearestStatusPrefersTheActiveGuardianAndSkipsDefeated) {
  const Vec2 near_eel = home(EEL) + Vec2{1.0, 0.0};
  ASSERT_TRUE(boss_.nearest_status(near_eel));
  EXPECT_EQ(boss_.nearest_status(near_eel)->id, "ironjaw_dredger");
  EXPECT_EQ(boss_.nearest_status({0.0, 0.0})->id, "barnacle_baron");

  SharkController shark;
  // Eight units from its home is close enough to wake the crab on the next step.
  shark.position = home(CRAB) + Vec2{-8.0, 0.0};
  step({{"solo", &shark}});
  ASSERT_TRUE(g(CRAB).active);
  EXPECT_EQ(boss_.nearest_status(near_eel)->id, "barnacle_baron");  // active, however far

  // The second argument names guardians already defeated. The query at the crab's own home then
  // passes over it for the one that remains.
  boss_.initialize(shipped_coast(), {"barnacle_baron", "ironjaw_dredger"});
  EXPECT_EQ(boss_.nearest_status(home(CRAB))->id, "lantern_leviathan");
  boss_.initialize(shipped_coast(), {"barnacle_baron", "ironjaw_dredger", "lantern_leviathan"});
  EXPECT_FALSE(boss_.nearest_status(home(CRAB)));
}

// Fights the eel alone, so the list mixes a guardian in recovery with others that never woke.
TEST_F(BossFixture, StatusesCarryTheCurrentWeakPointAndReuseStorage) {
  SharkController shark;
  fight_to_recovery(EEL, shark);
  // Larger than needed on purpose: statuses_into must cut a reused vector down to three and leave
  // no stale entries at the end.
  std::vector<BossStatus> out(5);
  boss_.statuses_into(out);
  ASSERT_EQ(out.size(), 3u);
  const BossStatus& eel = out[EEL];
  const Vec2 d{std::cos(eel.heading), std::sin(eel.heading)};
  // The eel's weak point lies 0.75 behind its position, against the heading, so it turns with the
  // body.
  EXPECT_NEAR((eel.weakpoint - (eel.pos - d * (0.25 * 3.0))).length(), 0.0, 1e-12);
  EXPECT_EQ(eel.participants, std::vector<std::string>{"solo"});
  // The offset works out to 0.912 to the left and 2.66 up, and it is filled in for a guardian that
  // was not fought.
  EXPECT_EQ(out[ANGLER].weakpoint, (out[ANGLER].pos + Vec2{0.24 * 3.8 * -1.0, 0.7 * 3.8}));
  EXPECT_EQ(boss_.statuses().size(), 3u);
  EXPECT_EQ(to_json(out[CRAB])["state"], "dormant");
}

}  // namespace
}  // namespace tavrik::bosstest
