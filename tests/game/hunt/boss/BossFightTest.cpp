// The host-side fight: engagement, the warning rule, the three attack cycles,
// orbs, retreat and reset.
#include <algorithm>
#include <limits>

#include "BossFixture.h"

namespace tavrik::bosstest {
namespace {

using engine::Vec2;

TEST_F(BossFixture, EngagementNeedsTheGuardianOnScreenAndASharkNearHome) {
  struct Case {
    const char* name;
    double distance;  // from the crab's home, straight along -x
    int view;         // 0 around the shark, 1 far away, 2 none (crew), 3/4 guardian 0.5/0.8 inside the right edge
    bool discovered;
    bool engaged;
  };
  const Case cases[] = {
      {"20 units: outside the damage view distance", 20.0, 0, false, false},
      {"16 units: discovered, too far to engage", 16.0, 0, true, false},
      {"15 units: engages", 15.0, 0, true, true},
      {"off screen: nothing", 10.0, 1, false, false},
      {"crew step: no screen test", 10.0, 2, true, true},
      {"within the 0.7 margin of the edge: not on screen", 10.0, 3, false, false},
      {"just inside the margin: engages", 10.0, 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boss_.initialize(shipped_coast());
    events_.clear();
    SharkController shark;
    shark.position = home(CRAB) + Vec2{-c.distance, 0.0};
    const Vec2 at = home(CRAB);
    const engine::Rect2 view = c.view == 0   ? view_around(shark.position)
                               : c.view == 1 ? view_around(shark.position + Vec2{-100.0, 0.0})
                               : c.view == 2 ? engine::Rect2{}
                                             : engine::Rect2::from_edges(at.x - 40.0, at.y - 15.0,
                                                                         at.x + (c.view == 3 ? 0.5 : 0.8), at.y + 15.0);
    step({{"solo", &shark}}, view);
    EXPECT_EQ(g(CRAB).discovered, c.discovered);
    EXPECT_EQ(g(CRAB).active, c.engaged);
    EXPECT_EQ(count("discovered"), c.discovered ? 1u : 0u);
    EXPECT_EQ(count("engaged"), c.engaged ? 1u : 0u);
    if (c.engaged) {
      EXPECT_EQ(g(CRAB).state, BossState::Windup);
      EXPECT_EQ(g(CRAB).participants, std::vector<std::string>{"solo"});
      // Discovery comes before engagement in the same step.
      EXPECT_EQ(events_.front().type, "discovered");
      EXPECT_EQ(events_.back().type, "engaged");
      EXPECT_EQ(events_.back().kind, "boss");
    }
  }
}

TEST_F(BossFixture, OnlyOneGuardianFightsAtATime) {
  SharkController a;
  SharkController b;
  a.position = home(CRAB) + Vec2{-8.0, 0.0};
  b.position = home(EEL) + Vec2{-8.0, 0.0};
  step({{"a", &a}, {"b", &b}});
  EXPECT_TRUE(g(CRAB).active);
  EXPECT_FALSE(g(EEL).active);
  EXPECT_TRUE(g(EEL).discovered);
  for (int i = 0; i < 120; ++i) step({{"a", &a}, {"b", &b}});
  EXPECT_EQ(g(EEL).state, BossState::Dormant);
  EXPECT_EQ(count("engaged"), 1u);
}

TEST_F(BossFixture, CrabChargesSlamsRecoversAndIsBittenDown) {
  SharkController shark;
  shark.position = home(CRAB) + Vec2{-10.0, 0.0};
  const engine::Rect2 view = view_around(shark.position);
  std::vector<BossState> seen;
  auto note = [&] {
    if (seen.empty() || seen.back() != g(CRAB).state) seen.push_back(g(CRAB).state);
    return g(CRAB).state == BossState::Recover;
  };
  step({{"solo", &shark}}, view);
  note();
  // The lane is aimed at the shark and is speed x charge duration long.
  EXPECT_NEAR(g(CRAB).heading, 0.0 + engine::PI, 1e-9);
  EXPECT_NEAR((g(CRAB).attack_end - g(CRAB).attack_from).length(), 12.0 * 1.15, 1e-6);
  EXPECT_NEAR(g(CRAB).attack_radius, 0.7 * 2.9, 1e-12);

  ASSERT_TRUE(run_until({{"solo", &shark}}, note, 8.0, [&] { return view; }));
  const std::vector<BossState> cycle = {BossState::Windup, BossState::Charge, BossState::SlamWindup, BossState::Slam,
                                        BossState::Recover};
  EXPECT_EQ(seen, cycle);
  EXPECT_TRUE(g(CRAB).vulnerable);
  EXPECT_DOUBLE_EQ(g(CRAB).attack_radius, 0.0);
  // The charge ran through the warned shark: one hit for the table damage.
  ASSERT_GE(count("damaged"), 1u);
  const BossEvent& hit =
      *std::find_if(events_.begin(), events_.end(), [](const BossEvent& e) { return e.type == "damaged"; });
  EXPECT_EQ(hit.owner, "solo");
  EXPECT_DOUBLE_EQ(hit.damage, 30.0);
  EXPECT_EQ(hit.name, "The Barnacle Baron");
  EXPECT_EQ(shark.last_damage, "The Barnacle Baron");

  // Bite the shell until it breaks; the third bite takes it to half health
  // and its "phase" event comes with the next step.
  int bites = 0;
  BossBiteResult result;
  while (!result.defeated && bites < 8) {
    ASSERT_EQ(g(CRAB).state, BossState::Recover);
    shark.position = g(CRAB).weakpoint + Vec2{-0.5, 0.0};
    shark.bite_time = 0.27;
    result = boss_.bite(g(CRAB).weakpoint, shark.bite_radius(), shark, "solo");
    ASSERT_TRUE(result.hit);
    EXPECT_DOUBLE_EQ(result.damage, 22.0);
    ++bites;
    const std::vector<BossEvent> next = step({{"solo", &shark}}, view);
    const bool phase_now = std::any_of(next.begin(), next.end(), [](const BossEvent& e) { return e.type == "phase"; });
    EXPECT_EQ(phase_now, bites == 3) << "bite " << bites;
    for (int i = 0; i < 18; ++i) step({{"solo", &shark}}, view);
  }
  EXPECT_EQ(bites, 5);
  EXPECT_EQ(result.id, "barnacle_baron");
  EXPECT_EQ(result.participants, std::vector<std::string>{"solo"});
  EXPECT_EQ(g(CRAB).state, BossState::Defeated);
  EXPECT_FALSE(g(CRAB).active);
  EXPECT_EQ(g(CRAB).phase, 2);
  EXPECT_EQ(count("defeated"), 0u);  // the caller acts on the bite result
  // Later events are written over the storage of the hit's: none of them
  // keeps its owner or damage.
  ASSERT_EQ(count("phase"), 1u);
  for (const BossEvent& e : events_) {
    if (e.type == "damaged") continue;
    EXPECT_EQ(e.owner, "") << e.type;
    EXPECT_EQ(e.damage, 0.0) << e.type;
    EXPECT_EQ(e.kind, "boss") << e.type;
    EXPECT_EQ(e.id, "barnacle_baron") << e.type;
  }
}

TEST_F(BossFixture, EelChargesTwiceEachTimeAimedAfresh) {
  SharkController shark;
  shark.position = home(EEL) + Vec2{-10.0, 0.0};
  auto keep_alive = [&] {
    shark.hurt_time = 0.0;
    shark.health = 100.0;
  };
  step({{"solo", &shark}});
  EXPECT_NEAR((g(EEL).attack_end - g(EEL).attack_from).length(), 17.0 * 1.15, 1e-6);
  ASSERT_TRUE(run_until(
      {{"solo", &shark}}, [&] { return g(EEL).state == BossState::Charge; }, 3.0, {}, keep_alive));
  EXPECT_EQ(g(EEL).charge_number, 1);
  // Swim above it before the second windup aims.
  shark.position = g(EEL).pos + Vec2{2.0, 9.0};
  ASSERT_TRUE(run_until(
      {{"solo", &shark}}, [&] { return g(EEL).state == BossState::Windup; }, 3.0, {},
      [&] {
        keep_alive();
        if (g(EEL).state == BossState::Charge) shark.position = g(EEL).pos + Vec2{2.0, 9.0};
      }));
  const Vec2 aim = shark.position - g(EEL).pos;
  EXPECT_NEAR(g(EEL).heading, aim.angle(), 1e-9);
  EXPECT_DOUBLE_EQ(g(EEL).duration, 1.05);
  ASSERT_TRUE(run_until(
      {{"solo", &shark}}, [&] { return g(EEL).state == BossState::Recover; }, 4.0, {}, keep_alive));
  EXPECT_EQ(g(EEL).charge_number, 2);

  // A boosting bite hits the exposed core 1.7 times as hard.
  int bites = 0;
  BossBiteResult result;
  while (!result.defeated && bites < 8) {
    ASSERT_EQ(g(EEL).state, BossState::Recover);
    shark.position = g(EEL).weakpoint;
    shark.boosting = true;
    shark.bite_time = 0.27;
    result = boss_.bite(g(EEL).weakpoint, shark.bite_radius(), shark, "solo");
    ASSERT_TRUE(result.hit);
    EXPECT_DOUBLE_EQ(result.damage, 22.0 * 1.7);
    ++bites;
    for (int i = 0; i < 17; ++i) step({{"solo", &shark}});
  }
  EXPECT_EQ(bites, 5);
  EXPECT_EQ(count("phase"), 1u);
  EXPECT_EQ(g(EEL).state, BossState::Defeated);
}

TEST_F(BossFixture, AnglerOrbsHitWarnedSharksAndPhaseTwoFiresFive) {
  SharkController shark;
  shark.position = home(ANGLER) + Vec2{-10.0, 0.0};
  shark.growth = 1600.0;  // a bite deals 30
  bool hold = true;
  auto keep_alive = [&] {
    shark.hurt_time = 0.0;
    shark.health = 100.0;
    if (hold) shark.position = home(ANGLER) + Vec2{-10.0, 0.0};
  };
  step({{"solo", &shark}});
  EXPECT_EQ(g(ANGLER).state, BossState::OrbWindup);
  ASSERT_TRUE(run_until(
      {{"solo", &shark}}, [&] { return g(ANGLER).state == BossState::Orbs; }, 2.0, {}, keep_alive));
  ASSERT_EQ(boss_.projectiles.size(), 3u);
  EXPECT_NEAR(boss_.projectiles[1].velocity.length(), 7.5, 1e-9);
  EXPECT_DOUBLE_EQ(boss_.projectiles[1].damage, 24.0);
  EXPECT_EQ(boss_.projectiles[1].owner_boss, "lantern_leviathan");
  // The middle orb flies at the shark and is spent on it.
  ASSERT_TRUE(run_until(
      {{"solo", &shark}}, [&] { return count("damaged") > 0; }, 2.0, {}, keep_alive));
  const BossEvent& hit = events_.back();
  EXPECT_EQ(hit.id, "lantern_leviathan");
  EXPECT_EQ(hit.name, "Lantern Leviathan");
  EXPECT_EQ(hit.owner, "solo");
  EXPECT_DOUBLE_EQ(hit.damage, 24.0);
  EXPECT_EQ(shark.last_damage, "Lantern Leviathan");
  EXPECT_EQ(boss_.projectiles.size(), 2u);

  ASSERT_TRUE(run_until(
      {{"solo", &shark}}, [&] { return g(ANGLER).state == BossState::Recover; }, 5.0, {}, keep_alive));
  EXPECT_TRUE(boss_.projectiles.empty());  // recovery clears the volley
  hold = false;
  for (int bite = 0; bite < 4; ++bite) {
    shark.position = g(ANGLER).weakpoint;
    shark.bite_time = 0.27;
    ASSERT_TRUE(boss_.bite(g(ANGLER).weakpoint, shark.bite_radius(), shark, "solo").hit);
    for (int i = 0; i < 17; ++i) step({{"solo", &shark}});
  }
  EXPECT_EQ(g(ANGLER).phase, 2);
  EXPECT_DOUBLE_EQ(g(ANGLER).health, 80.0);
  // Keep well clear of the mouth so no orb is spent at once.
  ASSERT_TRUE(run_until(
      {{"solo", &shark}}, [&] { return g(ANGLER).state == BossState::Orbs; }, 6.0, {},
      [&] {
        keep_alive();
        shark.position = g(ANGLER).pos + Vec2{12.0, 0.0};
      }));
  EXPECT_EQ(boss_.projectiles.size(), 5u);
}

// An orb hurts only sharks its guardian had warned when it fired, and a shark
// still in its hurt time absorbs it without damage or event.
TEST_F(BossFixture, OrbsSpareUnwarnedSharksAndVanishOnHurtOnes) {
  SharkController a;  // warned; still hurt when the orb arrives
  SharkController b;  // far away during the windup, then in the orb's way
  a.position = home(ANGLER) + Vec2{-10.0, 0.0};
  b.position = home(ANGLER) + Vec2{30.0, 0.0};
  step({{"a", &a}, {"b", &b}});
  ASSERT_TRUE(run_until(
      {{"a", &a}, {"b", &b}}, [&] { return g(ANGLER).state == BossState::Orbs; }, 2.0));
  ASSERT_EQ(boss_.projectiles.size(), 3u);
  const BossOrb middle = boss_.projectiles[1];
  b.position = middle.pos + middle.velocity * 0.3;
  a.hurt_time = 5.0;
  ASSERT_TRUE(run_until(
      {{"a", &a}, {"b", &b}}, [&] { return boss_.projectiles.size() < 3; }, 2.0));
  EXPECT_EQ(count("damaged"), 0u);
  EXPECT_DOUBLE_EQ(a.health, 100.0);
  EXPECT_DOUBLE_EQ(b.health, 100.0);
  EXPECT_GT(boss_.projectiles[0].pos.distance_to(a.position), 3.0);  // the side orbs fly on
}

// A shark that only sees the slam's windup in its last 0.44 s is not warned
// and the slam does not hurt it; seen with 0.5 s left, it is hurt.
TEST_F(BossFixture, SlamHurtsOnlySharksWarnedWhileEnoughWindupRemained) {
  struct Case {
    double shown_below;  // the guardian comes on screen once less than this remains
    bool hurt;
  };
  for (const Case c : {Case{0.44, false}, Case{0.50, true}}) {
    SCOPED_TRACE(c.shown_below);
    boss_.initialize(shipped_coast());
    events_.clear();
    SharkController shark;
    shark.position = home(CRAB) + Vec2{-10.0, 0.0};
    const engine::Rect2 on = view_around(shark.position);
    const engine::Rect2 off = view_around(shark.position + Vec2{-200.0, 0.0});
    step({{"solo", &shark}}, on);
    ASSERT_TRUE(run_until(
        {{"solo", &shark}}, [&] { return g(CRAB).state == BossState::Charge; }, 3.0, [&] { return on; }));
    double health_at_slam = 0.0;
    auto view = [&] {
      const BossStatus& s = g(CRAB);
      if (s.state == BossState::Charge) return off;
      if (s.state == BossState::SlamWindup && s.timer - DT > c.shown_below) return off;
      return on;
    };
    auto before = [&] {
      if (g(CRAB).state == BossState::SlamWindup && health_at_slam == 0.0) {
        // Stand in the ring, fresh, just before the slam lands.
        shark.position = g(CRAB).pos + Vec2{-1.5, 0.0};
        shark.hurt_time = 0.0;
        shark.health = 100.0;
        health_at_slam = 100.0;
      }
    };
    ASSERT_TRUE(run_until(
        {{"solo", &shark}}, [&] { return g(CRAB).state == BossState::Recover; }, 4.0, view, before));
    EXPECT_EQ(shark.health < 100.0, c.hurt);
  }
}

// A charge passes through a shark that reached the lane only in the windup's
// last 0.44 s (crew step: distance and line alone decide the warning).
TEST_F(BossFixture, ChargeSparesASharkThatSawTheWindupTooLate) {
  for (const double arrive_below : {0.44, 0.50}) {
    SCOPED_TRACE(arrive_below);
    boss_.initialize(shipped_coast());
    SharkController a;  // aimed at; keeps the fight going
    SharkController b;  // more than 18 units away until it swims into the lane
    a.position = home(EEL) + Vec2{-6.0, 0.0};
    b.position = home(EEL) + Vec2{25.0, 0.0};
    step({{"a", &a}, {"b", &b}});
    ASSERT_TRUE(g(EEL).active);
    auto before = [&] {
      const BossStatus& s = g(EEL);
      if (s.state == BossState::Windup && s.timer - DT < arrive_below) {
        b.position = s.pos + (s.attack_end - s.pos) * 0.5;
      }
    };
    ASSERT_TRUE(run_until(
        {{"a", &a}, {"b", &b}}, [&] { return g(EEL).state == BossState::Charge; }, 3.0, {}, before));
    ASSERT_TRUE(run_until(
        {{"a", &a}, {"b", &b}}, [&] { return g(EEL).state != BossState::Charge; }, 3.0));
    EXPECT_DOUBLE_EQ(a.health, 65.0);  // warned from the start: the table damage
    EXPECT_DOUBLE_EQ(b.health, arrive_below < 0.45 ? 100.0 : 65.0);
  }
}

TEST_F(BossFixture, FightFreezesWhileNobodyIsNearAndResetsAfterASecond) {
  SharkController shark;
  shark.position = home(CRAB) + Vec2{-10.0, 0.0};
  step({{"solo", &shark}});
  for (int i = 0; i < 30; ++i) step({{"solo", &shark}});
  const double timer = g(CRAB).timer;
  const BossState state = g(CRAB).state;

  shark.position = home(CRAB) + Vec2{-40.0, 0.0};  // beyond arena + 5
  for (int i = 0; i < 50; ++i) step({{"solo", &shark}});
  EXPECT_DOUBLE_EQ(g(CRAB).timer, timer);
  EXPECT_EQ(g(CRAB).state, state);
  EXPECT_TRUE(g(CRAB).active);

  shark.position = home(CRAB) + Vec2{-10.0, 0.0};  // back within the second: the fight resumes
  step({{"solo", &shark}});
  EXPECT_NEAR(g(CRAB).timer, timer - DT, 1e-9);
  EXPECT_DOUBLE_EQ(boss_.guardians[CRAB].retreat_time, 0.0);

  boss_.guardians[CRAB].status.health = 40.0;
  boss_.guardians[CRAB].status.phase = 2;
  shark.health = 0.0;  // the only shark dies
  for (int i = 0; i < 59; ++i) step({{"solo", &shark}});
  EXPECT_EQ(count("retreated"), 0u);
  step({{"solo", &shark}});
  step({{"solo", &shark}});
  EXPECT_EQ(count("retreated"), 1u);
  const BossStatus& s = g(CRAB);
  EXPECT_EQ(s.state, BossState::Dormant);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.pos, s.home);
  EXPECT_DOUBLE_EQ(s.health, s.max_health);
  EXPECT_EQ(s.phase, 1);
  EXPECT_TRUE(s.participants.empty());
  EXPECT_TRUE(s.discovered);  // kept through the reset
  EXPECT_EQ(boss_.guardians.size(), 3u);
}

TEST_F(BossFixture, BadStepsAndRestoredDefeatsDoNothing) {
  SharkController shark;
  shark.position = home(CRAB) + Vec2{-8.0, 0.0};
  for (double dt : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(boss_.update(dt, {{"solo", &shark}}).empty());
    EXPECT_FALSE(g(CRAB).discovered);
  }
  EXPECT_DOUBLE_EQ(boss_.clock, 0.0);
  step({{"solo", &shark}}, {}, 5.0);
  EXPECT_DOUBLE_EQ(boss_.clock, 0.1);  // capped

  boss_.initialize(shipped_coast(), {"barnacle_baron", "no_such_boss"});
  EXPECT_EQ(g(CRAB).state, BossState::Defeated);
  EXPECT_DOUBLE_EQ(g(CRAB).health, 0.0);
  EXPECT_TRUE(g(CRAB).discovered);
  EXPECT_EQ(g(EEL).state, BossState::Dormant);
  events_.clear();
  step({{"solo", &shark}});
  EXPECT_TRUE(events_.empty());
}

// A shark sitting exactly on the guardian gives zero-length offsets and lanes
// everywhere; nothing may turn into NaN.
TEST_F(BossFixture, SharkOnTheGuardianNeverProducesNaN) {
  for (size_t kind : {CRAB, EEL, ANGLER}) {
    SCOPED_TRACE(kind);
    boss_.initialize(shipped_coast());
    SharkController shark;
    shark.position = home(kind);
    bool finite = true;
    run_until(
        {{"solo", &shark}},
        [&] {
          for (const BossStatus& s : boss_.statuses()) finite = finite && all_finite(s);
          for (const BossOrb& o : boss_.projectiles) finite = finite && o.pos.is_finite() && o.velocity.is_finite();
          return !finite;
        },
        16.0, {},
        [&] {
          shark.position = g(kind).state == BossState::Recover ? g(kind).weakpoint : g(kind).pos;
          shark.health = 100.0;
          shark.hurt_time = 0.0;
          shark.bite_time = 0.0;
          if (g(kind).state == BossState::Recover) boss_.bite(shark.position, shark.bite_radius(), shark, "solo");
        });
    EXPECT_TRUE(finite);
    EXPECT_TRUE(g(kind).active || g(kind).state == BossState::Defeated);
  }
}

}  // namespace
}  // namespace tavrik::bosstest
